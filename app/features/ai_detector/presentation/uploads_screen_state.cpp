/*
 * Keeps the labels, the stored pictures, the pending drafts and one drawing canvas, and moves
 * regions between them, the editor, the local store and the server. start() restores the local
 * state, merges in the server's labels and loads the pictures of the selected label and type.
 * Editor results and canvas drawings both end as entries of drafts_, which uploadPending() sends
 * and then drops. Invokable methods start the coroutines through spawnGuarded. The screen can be
 * destroyed while one waits, so after a co_await the coroutines test a QPointer to it before they
 * touch members again.
 */
#include "app/features/ai_detector/presentation/uploads_screen_state.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/ai_detector/presentation/picture_editor_screen_state.h"
#include "app/features/ai_detector/presentation/picture_view.h"
#include "app/features/cameras/presentation/camera_capture_screen_state.h"
#include "app/observability/message_service.h"
#include "app/platform/image_picker.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/safe_image_fetch.h"

namespace casoru {

namespace uploads_screen {

// The alpha byte comes first, so FF makes the colour opaque; fromRgba keeps that byte.
constexpr QRgb kCanvasGreen = 0xFF4CAF50;
constexpr int kPickQuality = 95;
constexpr int kPickMaxSide = 4096;

// A session without a user id gives an empty text, not an error, and the callers pass it on to the
// service as it is.
QCoro::Task<QString> userId()
{
    const SessionRecord session = co_await AuthStorage::read();
    const QString id = session.userId.value_or(QString());
    co_return id;
}

// A stored box comes back as its outline (four corners, the first again at
// the end), while the box painter spans its first and last point: the
// outline's opposite corners are what it draws.
QList<Point> storedBoxCorners(const QList<Point>& points)
{
    // One or two points are already what the painter spans, so they keep their order and are not
    // sorted into lowest and highest.
    if (points.size() <= 2)
        return points;
    // The outline (10,20) (50,20) (50,80) (10,80) (10,20) becomes (10,20) and (50,80). Its own
    // first and last points are equal and would draw a box of no size.
    Point lo = points.front();
    Point hi = points.front();
    for (const Point& p : points) {
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
    }
    return {lo, hi};
}

// The keys that draft tiles, pending rows and the "pending" part of a stored tile have in common;
// the callers add the rest.
QVariantMap draftRegion(const PictureDraft& d)
{
    return {{QStringLiteral("points"), PictureView::pointsVariant(d.points)},
            {QStringLiteral("shape"), d.shape},
            {QStringLiteral("color"), QVariant::fromValue(PictureDrafts::fromHex(d.colorHex))},
            {QStringLiteral("opacity"), d.opacity}};
}

void uploadsLog(const QString& text)
{
    debugPrint(QStringLiteral("[Uploads] ") + text);
}

}  // namespace uploads_screen

namespace us = uploads_screen;

UploadsScreenState::UploadsScreenState(QObject* parent) : QObject(parent) {}

UploadsScreenState::~UploadsScreenState() = default;

void UploadsScreenState::start()
{
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->bootstrap();
        },
        QStringLiteral("uploads.bootstrap"));
}

QCoro::Task<> UploadsScreenState::bootstrap()
{
    QPointer self(this);
    // The stored labels go in before loadLabels() runs, because it merges the server's answer into
    // labels_. They also show while the server is still being asked.
    if (std::optional<QList<LabelType>> stored = store_.loadLabels())
        labels_ = *stored;
    if (std::optional<LabelType> last = store_.loadSelection())
        selection_ = *last;
    // One signal serves both the labels and the selection, since labels() marks the selected
    // entry.
    emit labelsChanged();
    co_await loadLabels();
    if (!self)
        co_return;
    if (!selection_.label.isEmpty())
        co_await fetchPictures();
    if (!self)
        co_return;
    loadCanvasDraft();
    drafts_ = store_.loadPending();
    emit pendingChanged();
    emit picturesChanged();
}

void UploadsScreenState::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    emit loadingChanged();
}

QCoro::Task<> UploadsScreenState::loadLabels()
{
    QPointer self(this);
    setLoading(true);
    try {
        const QString uid = co_await us::userId();
        const QList<LabelType> server = co_await PicturesService::getLabelsTypes(uid);
        if (!self)
            co_return;
        // Starts from labels_ as it is after the waits, so a label added meanwhile survives. With
        // A and B here and B and C from the server, the list becomes A, B, C; nothing is removed.
        QList<LabelType> merged = labels_;
        for (const LabelType& l : server) {
            if (!merged.contains(l))
                merged.append(l);
        }
        labels_ = merged;
        emit labelsChanged();
        store_.persistLabels(labels_);
    } catch (const std::exception& e) {
        // Only logged: the labels already held stay usable, and the caller goes on as after a
        // success.
        us::uploadsLog(QStringLiteral("labels not loaded: ") + QString::fromUtf8(e.what()));
    }
    if (self)
        setLoading(false);
}

QCoro::Task<> UploadsScreenState::fetchPictures()
{
    if (!hasSelection())
        co_return;
    QPointer self(this);
    // Copied because the selection can change while the requests below are waiting.
    const LabelType asked = selection_;
    // Each fetch takes the next number, and only the holder of the latest may write the result. If
    // label A is asked as 4 and label B as 5, A's late answer finds 5 and is dropped, and it does
    // not end the loading state that now belongs to B.
    const int generation = ++picturesGeneration_;
    picturesLoading_ = true;
    emit picturesChanged();
    try {
        const QString uid = co_await us::userId();
        QList<PictureItem> list = co_await PicturesService::getByLabelAndType(uid, asked.label, asked.type);
        if (!self)
            co_return;
        if (generation == picturesGeneration_) {
            pictures_ = list;
            picturesLoading_ = false;
            emit picturesChanged();
            // Runs as a task of its own, so the list shows at once and callers waiting for
            // fetchPictures() are not held up by the thumbnails.
            spawnGuarded(
                [self, list, generation]() -> QCoro::Task<> {
                    if (self)
                        co_await self->fetchAddresses(list, generation);
                },
                QStringLiteral("uploads.thumbnails"));
        }
    } catch (const std::exception&) {
        if (!self)
            co_return;
        if (generation == picturesGeneration_) {
            // Emptied so that the pictures of the earlier selection do not stay under the new one.
            // The failure of an overtaken request changes nothing and shows no message.
            pictures_.clear();
            MessageService::show(QStringLiteral("Failed to load pictures"));
        }
    }
    if (self && generation == picturesGeneration_) {
        picturesLoading_ = false;
        emit picturesChanged();
    }
}

// Pictures answered by their address only, fetched one after another by the
// safe rule, so their thumbnails show and the editor can open on them.
QCoro::Task<> UploadsScreenState::fetchAddresses(QList<PictureItem> pictures, int generation)
{
    QPointer self(this);
    for (const PictureItem& p : pictures) {
        // Tested before each picture: once a newer fetch has begun, this pass ends after the
        // download it is waiting for, and the newer one starts its own.
        if (!self || generation != picturesGeneration_)
            co_return;
        // Downloads only what has neither inline bytes nor an earlier download. fetched_ is keyed
        // by picture id, so reloading the same list does not fetch its pictures again.
        if (!PictureView::inlineBytes(p.imageBase64).isEmpty() || p.imageUrl.isEmpty() || fetched_.contains(p.id))
            continue;
        try {
            const FetchedImage image = co_await SafeImageFetch::fetch(QUrl(p.imageUrl));
            if (!self)
                co_return;
            // An answer that is refused or empty is not recorded, so a later pass tries that
            // picture again.
            if (image.ok() && !image.bytes.isEmpty()) {
                fetched_.insert(p.id, image.bytes);
                emit picturesChanged();
            }
        } catch (const std::exception& e) {
            // One failed picture stays without a thumbnail and the loop goes on to the next.
            us::uploadsLog(QStringLiteral("picture not fetched: ") + QString::fromUtf8(e.what()));
        }
    }
}

QByteArray UploadsScreenState::bytesOf(const PictureItem& picture) const
{
    const QByteArray own = PictureView::inlineBytes(picture.imageBase64);
    // Inline bytes win over downloaded ones. The result is empty while neither is there, and
    // dataUrl() turns that into an empty source.
    return own.isEmpty() ? fetched_.value(picture.id) : own;
}

QVariantList UploadsScreenState::labels() const
{
    QVariantList out;
    for (const LabelType& l : labels_) {
        out.append(QVariantMap{{QStringLiteral("label"), l.label},
                               {QStringLiteral("type"), l.type},
                               {QStringLiteral("text"), l.label + QStringLiteral(" (") + l.type + QStringLiteral(")")},
                               {QStringLiteral("selected"), l == selection_}});
    }
    return out;
}

void UploadsScreenState::setNewLabelType(const QString& type)
{
    // Anything but exactly "object" counts as "face", so the type of a new label is one of these
    // two.
    const QString t = type == QLatin1String("object") ? QStringLiteral("object") : QStringLiteral("face");
    if (t == newLabelType_)
        return;
    newLabelType_ = t;
    emit newLabelTypeChanged();
}

void UploadsScreenState::setSelection(const LabelType& selection)
{
    // Changes the selection in memory only; storing it and fetching its pictures is left to the
    // caller. The pictures are signalled too because pictureTiles() picks its drafts by the
    // selection.
    selection_ = selection;
    emit labelsChanged();
    emit picturesChanged();
}

void UploadsScreenState::selectLabel(const QString& label, const QString& type)
{
    setSelection({label, type});
    store_.persistSelection(selection_);
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->fetchPictures();
        },
        QStringLiteral("uploads.pictures"));
}

void UploadsScreenState::setNewLabelText(const QString& text)
{
    if (text == newLabelText_)
        return;
    newLabelText_ = text;
    emit newLabelTypeChanged();
}

void UploadsScreenState::submitLabel()
{
    addLabel(newLabelText_);
}

void UploadsScreenState::addLabel(const QString& text)
{
    const QString label = text.trimmed();
    if (label.isEmpty())
        return;
    // The input is emptied only once the text has proved usable, so a blank entry leaves it as
    // typed.
    setNewLabelText(QString());
    const LabelType added{label, newLabelType_};
    // A label and type already in the list are not added twice but still become the selection.
    // Nothing is sent to the server here; the label lives in the local store.
    if (!labels_.contains(added))
        labels_.append(added);
    store_.persistLabels(labels_);
    selectLabel(added.label, added.type);
}

void UploadsScreenState::renameLabel(const QString& newLabel)
{
    spawnGuarded(
        [self = QPointer(this), newLabel]() -> QCoro::Task<> {
            if (self)
                co_await self->rename(newLabel);
        },
        QStringLiteral("uploads.rename"));
}

// Takes the text by value: the coroutine outlives the call that started it, and a reference could
// dangle after the first wait.
QCoro::Task<> UploadsScreenState::rename(QString newLabel)
{
    const QString label = newLabel.trimmed();
    if (label.isEmpty() || label == selection_.label || !hasSelection())
        co_return;
    QPointer self(this);
    // The request must name the label the rename was asked for, even if another one is selected
    // before it is sent.
    const LabelType old = selection_;
    try {
        const QString uid = co_await us::userId();
        co_await PicturesService::updateLabel(uid, old.type, old.label, label);
        if (!self)
            co_return;
        co_await loadLabels();
        if (!self)
            co_return;
        // The list only grows: a label the server no longer knows keeps its chip.
        const LabelType renamed{label, old.type};
        // The server's list usually brings the new name through the merge. This covers the case
        // where it does not, also when loadLabels() failed, since that method keeps its errors to
        // itself.
        if (!labels_.contains(renamed)) {
            labels_.append(renamed);
            store_.persistLabels(labels_);
        }
        setSelection(renamed);
        store_.persistSelection(selection_);
        // Reports its own failure without throwing, so the messages here speak of the rename and
        // not of the reload.
        co_await fetchPictures();
        if (!self)
            co_return;
        MessageService::show(QStringLiteral("Updated"));
    } catch (const std::exception&) {
        if (self)
            MessageService::show(QStringLiteral("Update failed"));
    }
}

QVariantList UploadsScreenState::pictureTiles() const
{
    QVariantList out;
    // Without stored pictures the grid is empty, drafts included; pending() still lists those.
    if (pictures_.isEmpty())
        return out;
    for (const PictureDraft& d : drafts_) {
        // A draft that redraws a stored picture gets no tile of its own; it is attached to that
        // picture's tile further down.
        if (d.editingId || d.label != selection_.label || d.type != selection_.type)
            continue;
        QVariantMap tile = us::draftRegion(d);
        tile.insert(QStringLiteral("kind"), QStringLiteral("draft"));
        tile.insert(QStringLiteral("id"), d.id);
        tile.insert(QStringLiteral("source"), PictureView::dataUrl(d.bytes));
        // The size the draft's points refer to, which the view needs to place them on a tile of
        // another size.
        tile.insert(QStringLiteral("basis"), QSizeF(d.drawWidth, d.drawHeight));
        out.append(tile);
    }
    for (const PictureItem& p : pictures_) {
        const QByteArray bytes = bytesOf(p);
        // True as soon as there is something to open. An address is enough even before its bytes
        // are here, because redrawStored() fetches them when needed.
        const bool editable = !PictureView::inlineBytes(p.imageBase64).isEmpty() || !p.imageUrl.isEmpty();
        QVariantMap tile{
            {QStringLiteral("kind"), QStringLiteral("stored")},
            {QStringLiteral("id"), p.id},
            {QStringLiteral("source"), PictureView::dataUrl(bytes)},
            {QStringLiteral("editable"), editable},
            {QStringLiteral("points"),
             PictureView::pointsVariant(p.shape == QLatin1String("box") ? us::storedBoxCorners(p.points) : p.points)},
            {QStringLiteral("shape"), p.shape},
            {QStringLiteral("color"), QVariant::fromValue(PictureDrafts::fromHex(p.colorHex))},
            {QStringLiteral("opacity"), p.opacity},
            {QStringLiteral("hasPending"), false}};
        for (const PictureDraft& d : drafts_) {
            // The stored region stays in the tile and the draft goes beside it under "pending".
            // Should several drafts name this picture, the last one shows.
            if (d.editingId && *d.editingId == p.id) {
                tile.insert(QStringLiteral("hasPending"), true);
                tile.insert(QStringLiteral("pending"), us::draftRegion(d));
                // A draft without bytes of its own is shown over the stored picture's bytes.
                tile.insert(QStringLiteral("pendingSource"), PictureView::dataUrl(d.bytes.isEmpty() ? bytes : d.bytes));
            }
        }
        out.append(tile);
    }
    return out;
}

QVariantList UploadsScreenState::pending() const
{
    QVariantList out;
    // Unlike the grid this takes the drafts of every label, new pictures and redrawn ones alike.
    for (const PictureDraft& d : drafts_) {
        QVariantMap row = us::draftRegion(d);
        row.insert(QStringLiteral("id"), d.id);
        row.insert(QStringLiteral("source"), PictureView::dataUrl(d.bytes));
        row.insert(QStringLiteral("caption"), d.label + QStringLiteral(" (") + d.type + QStringLiteral(")"));
        row.insert(QStringLiteral("basis"), QSizeF(d.drawWidth, d.drawHeight));
        out.append(row);
    }
    return out;
}

// --- the editor --------------------------------------------------------------

std::optional<PictureDraft> UploadsScreenState::draftFromEditor(const QVariant& pending)
{
    const QVariantMap m = pending.toMap();
    const QVariant label = m.value(QStringLiteral("label"));
    const QVariant type = m.value(QStringLiteral("type"));
    // A missing key gives an invalid value and fails these tests like one of a wrong type. The
    // hand-back is then refused whole, so no draft is made with a size or an opacity that silently
    // became 0.
    if (label.typeId() != QMetaType::QString || type.typeId() != QMetaType::QString ||
        !PictureView::isNumber(m.value(QStringLiteral("drawWidth"))) ||
        !PictureView::isNumber(m.value(QStringLiteral("drawHeight"))) ||
        !PictureView::isNumber(m.value(QStringLiteral("opacity"))))
        return std::nullopt;
    PictureDraft d;
    // The draft's own id, separate from editingId: removal and the upload's bookkeeping go by this
    // one.
    d.id = store_.newId();
    d.bytes = m.value(QStringLiteral("bytes")).toByteArray();
    d.label = label.toString();
    d.type = type.toString();
    for (const QVariant& v : m.value(QStringLiteral("points")).toList()) {
        const QVariantMap p = v.toMap();
        bool okX = false;
        bool okY = false;
        const double x = p.value(QStringLiteral("x")).toDouble(&okX);
        const double y = p.value(QStringLiteral("y")).toDouble(&okY);
        // A point with a missing, non-numeric or infinite coordinate is left out alone; the others
        // keep their order, and the draft may end up with no points.
        if (okX && okY && std::isfinite(x) && std::isfinite(y))
            d.points.append({x, y});
    }
    d.drawWidth = m.value(QStringLiteral("drawWidth")).toDouble();
    d.drawHeight = m.value(QStringLiteral("drawHeight")).toDouble();
    const QVariant shape = m.value(QStringLiteral("shape"));
    d.shape = shape.typeId() == QMetaType::QString ? shape.toString() : QStringLiteral("region");
    const QVariant colour = m.value(QStringLiteral("colorHex"));
    // Reading the text and writing it again brings the colour into the one form toHex() writes,
    // however the editor spelled it.
    d.colorHex = PictureDrafts::toHex(
        PictureDrafts::fromHex(colour.typeId() == QMetaType::QString ? colour.toString() : QStringLiteral("#00FF00")));
    d.opacity = m.value(QStringLiteral("opacity")).toDouble();
    const QVariant editing = m.value(QStringLiteral("editingId"));
    // An empty id counts as none. The difference matters in uploadPending(), where a draft with an
    // id updates a stored region and one without is sent as a new picture.
    if (editing.typeId() == QMetaType::QString && !editing.toString().isEmpty())
        d.editingId = editing.toString();
    return d;
}

void UploadsScreenState::editStoredPicture(const QString& pictureId)
{
    spawnGuarded(
        [self = QPointer(this), pictureId]() -> QCoro::Task<> {
            if (self)
                co_await self->redrawStored(pictureId);
        },
        QStringLiteral("uploads.redraw"));
}

QCoro::Task<> UploadsScreenState::redrawStored(QString pictureId)
{
    const auto it =
        std::find_if(pictures_.cbegin(), pictures_.cend(), [&](const PictureItem& p) { return p.id == pictureId; });
    if (it == pictures_.cend())
        co_return;
    // Copied before the first wait: a fetch finishing meanwhile replaces pictures_, which would
    // leave the iterator dangling.
    const PictureItem picture = *it;
    QPointer self(this);
    QByteArray bytes = bytesOf(picture);
    if (bytes.isEmpty()) {
        if (picture.imageUrl.isEmpty())
            co_return;
        // Only by the safe rule: an address it refuses opens nothing.
        try {
            const FetchedImage image = co_await SafeImageFetch::fetch(QUrl(picture.imageUrl));
            if (!self || !image.ok() || image.bytes.isEmpty())
                co_return;
            bytes = image.bytes;
        } catch (const std::exception& e) {
            us::uploadsLog(QStringLiteral("picture not fetched: ") + QString::fromUtf8(e.what()));
            co_return;
        }
    }
    // The stored points are handed over as measured on a 224 by 224 picture, and the editor scales
    // them to the decoded size. In a picture of 448 by 672 pixels the point (112, 56) becomes
    // (224, 168).
    const QVariantMap arguments{{QStringLiteral("imageBytes"), bytes},
                                {QStringLiteral("initialPoints"), PictureView::pointsVariant(picture.points)},
                                {QStringLiteral("originalSize"), QSizeF(224, 224)},
                                {QStringLiteral("shape"), PictureView::shapeFor(picture.type)},
                                {QStringLiteral("color"), QVariant::fromValue(QColor::fromRgba(us::kCanvasGreen))},
                                {QStringLiteral("opacity"), 0.3},
                                {QStringLiteral("strokeWidth"), 6.0},
                                {QStringLiteral("label"), picture.label},
                                {QStringLiteral("type"), picture.type},
                                {QStringLiteral("editingId"), picture.id}};
    const QVariant result = co_await PictureEditorScreenState::openOnRoot(arguments);
    if (!self)
        co_return;
    const QVariantMap map = result.toMap();
    // Without this key the editor was cancelled or has already sent the region itself, and there
    // is no draft to keep.
    if (!map.contains(QStringLiteral("pending")))
        co_return;
    std::optional<PictureDraft> draft = draftFromEditor(map.value(QStringLiteral("pending")));
    if (!draft)
        co_return;
    // A redraw replaces earlier drafts of the same picture. They go only after the new one has
    // been accepted, so a refused hand-back leaves them in place.
    drafts_.removeIf([&](const PictureDraft& d) { return d.editingId && *d.editingId == picture.id; });
    drafts_.append(*draft);
    persistPending();
    MessageService::show(QStringLiteral("Saved as draft"));
}

void UploadsScreenState::addPhoto(const QString& source)
{
    spawnGuarded(
        [self = QPointer(this), source]() -> QCoro::Task<> {
            if (self)
                co_await self->selectPhoto(source);
        },
        QStringLiteral("uploads.photo"));
}

QCoro::Task<> UploadsScreenState::selectPhoto(QString source)
{
    QPointer self(this);
    QByteArray bytes;
    try {
        // Only the exact text "camera" opens the camera; any other source goes to the picture
        // library.
        if (source == QLatin1String("camera")) {
            NavigatorState* navigator = NavigatorState::root();
            if (!navigator)
                co_return;
            std::optional<QByteArray> png = co_await CameraCaptureScreenState::takePicture(*navigator);
            if (!png)
                co_return;
            bytes = *png;
        } else {
            std::optional<PickedImage> picked =
                co_await ImagePicker::instance().pickFromLibrary(us::kPickMaxSide, us::kPickMaxSide, us::kPickQuality);
            // Backing out of the picker, like backing out of the camera, ends quietly; only an
            // exception brings up a message.
            if (!picked)
                co_return;
            bytes = picked->bytes;
        }
    } catch (const std::exception&) {
        if (self)
            MessageService::show(QStringLiteral("Image selection failed"));
        co_return;
    }
    if (!self || bytes.isEmpty())
        co_return;
    co_await openEditorForNew(bytes);
}

QCoro::Task<> UploadsScreenState::openEditorForNew(QByteArray bytes)
{
    // Tested after the picture was chosen, because the draft is filed under the label and type
    // selected at this moment.
    if (!hasSelection()) {
        MessageService::show(QStringLiteral("Select a label/type first"));
        co_return;
    }
    QPointer self(this);
    // There is no editingId, so the editor hands back a draft and does not write to the server.
    // The label and type travel with the arguments and come back in the draft, so changing the
    // selection while the editor is open does not move it. Colour, opacity and thickness start
    // from the canvas settings.
    const QVariantMap arguments{{QStringLiteral("imageBytes"), bytes},
                                {QStringLiteral("initialPoints"), QVariantList()},
                                {QStringLiteral("shape"), PictureView::shapeFor(selection_.type)},
                                {QStringLiteral("color"), QVariant::fromValue(canvas_.color)},
                                {QStringLiteral("opacity"), canvas_.opacity},
                                {QStringLiteral("strokeWidth"), canvas_.strokeWidth},
                                {QStringLiteral("label"), selection_.label},
                                {QStringLiteral("type"), selection_.type}};
    const QVariant result = co_await PictureEditorScreenState::openOnRoot(arguments);
    if (!self)
        co_return;
    const QVariantMap map = result.toMap();
    if (!map.contains(QStringLiteral("pending")))
        co_return;
    // Appended without replacing anything: each new picture is a draft of its own, even under the
    // same label.
    if (std::optional<PictureDraft> draft = draftFromEditor(map.value(QStringLiteral("pending")))) {
        drafts_.append(*draft);
        persistPending();
    }
}

void UploadsScreenState::deletePicture(const QString& pictureId)
{
    spawnGuarded(
        [self = QPointer(this), pictureId]() -> QCoro::Task<> {
            if (self)
                co_await self->deleteOne(pictureId);
        },
        QStringLiteral("uploads.delete"));
}

QCoro::Task<> UploadsScreenState::deleteOne(QString pictureId)
{
    QPointer self(this);
    try {
        const QString uid = co_await us::userId();
        co_await PicturesService::deletePicture(uid, pictureId);
    } catch (const std::exception&) {
        if (self)
            MessageService::show(QStringLiteral("Delete failed"));
        co_return;
    }
    // The list is asked for again rather than edited here, so it shows what the server still
    // holds.
    if (self)
        co_await fetchPictures();
}

void UploadsScreenState::deleteSelection()
{
    if (!hasSelection())
        return;
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->deleteAll();
        },
        QStringLiteral("uploads.deleteAll"));
}

QCoro::Task<> UploadsScreenState::deleteAll()
{
    QPointer self(this);
    // The deletion must hit the label and type that were selected when it was asked for, whatever
    // is selected once the user id has been read. The reload afterwards follows the current
    // selection.
    const LabelType asked = selection_;
    try {
        const QString uid = co_await us::userId();
        co_await PicturesService::deleteByLabelAndType(uid, asked.label, asked.type);
    } catch (const std::exception&) {
        if (self)
            MessageService::show(QStringLiteral("Bulk delete failed"));
        co_return;
    }
    if (self)
        co_await fetchPictures();
}

// --- the canvas --------------------------------------------------------------

QVariantList UploadsScreenState::canvasPoints() const
{
    return PictureView::pointsVariant(canvas_.points);
}

void UploadsScreenState::setCanvasImage(const QByteArray& bytes)
{
    // The bytes and the address made from them have to change together, so the canvas picture is
    // set through here. No signal is sent: callers finish their other canvas changes and then emit
    // canvasChanged once.
    canvas_.image = bytes;
    canvasSource_ = PictureView::dataUrl(bytes);
}

void UploadsScreenState::setDrawMode(const QString& mode)
{
    // Other texts are ignored, so the mode stays one that the pointer methods and the draft's
    // shape know.
    if (mode != QLatin1String("box") && mode != QLatin1String("region"))
        return;
    canvas_.drawMode = mode;
    emit canvasChanged();
}

void UploadsScreenState::setColor(const QColor& color)
{
    canvas_.color = color;
    emit canvasChanged();
}

void UploadsScreenState::setFillOpacity(double opacity)
{
    // std::clamp would let a NaN through, so it is stopped here.
    if (!std::isfinite(opacity))
        return;
    // Rounded to one decimal first and limited afterwards: 0.26 gives 0.3, 0.97 goes to 1.0 and
    // then 0.9, and 0.02 goes to 0 and then 0.1.
    canvas_.opacity = std::clamp(std::round(opacity * 10) / 10, 0.1, 0.9);
    emit canvasChanged();
}

void UploadsScreenState::setStrokeWidth(double width)
{
    if (!std::isfinite(width))
        return;
    // Whole steps from 2 to 30: 2.5 gives 3, 0.4 goes to 0 and then 2, and 41 gives 30.
    canvas_.strokeWidth = std::clamp(std::round(width), 2.0, 30.0);
    emit canvasChanged();
}

QVariantList UploadsScreenState::swatches()
{
    QVariantList out;
    for (const QRgb argb : {0xFF4CAF50u, 0xFFF44336u, 0xFF2196F3u, 0xFFFF9800u})
        out.append(QVariant::fromValue(QColor::fromRgba(argb)));
    return out;
}

void UploadsScreenState::setAreaSize(double width, double height)
{
    areaSize_ = QSizeF(width, height);
}

void UploadsScreenState::press(double x, double y)
{
    const Point p{x, y};
    // A tap in box mode puts both corners on one spot and drops the earlier box. In region mode it
    // adds a point, so an outline can be built tap by tap.
    if (canvas_.drawMode == QLatin1String("box"))
        canvas_.points = {p, p};
    else
        canvas_.points.append(p);
    emit canvasChanged();
}

void UploadsScreenState::dragStart(double x, double y)
{
    if (!canvas_.basis)
        canvas_.basis = areaSize_;
    const Point p{x, y};
    // A drag starts the drawing over in both modes, where a tap in region mode would continue it.
    if (canvas_.drawMode == QLatin1String("box"))
        canvas_.points = {p, p};
    else
        canvas_.points = {p};
    emit canvasChanged();
}

void UploadsScreenState::dragUpdate(double x, double y)
{
    const Point p{x, y};
    if (canvas_.drawMode == QLatin1String("box")) {
        // Only the second corner follows the pointer; the first stays where the drag began. With
        // no points there is no corner to move, and last() must not be called on an empty list.
        if (!canvas_.points.isEmpty())
            canvas_.points.last() = p;
    } else {
        canvas_.points.append(p);
    }
    emit canvasChanged();
}

void UploadsScreenState::dragEnd()
{
    // Stored once at the end of the stroke, not on each move, which may come many times a second.
    saveCanvasDraft();
}

void UploadsScreenState::saveCanvasDraft()
{
    // A copy takes the label and type, because the live canvas follows selection_ and has these
    // fields filled in only for storing. loadCanvasDraft() uses them to bring the selection back.
    CanvasDraft draft = canvas_;
    draft.label = selection_.label;
    draft.type = selection_.type;
    store_.saveCanvasDraft(draft, areaSize_);
}

void UploadsScreenState::loadCanvasDraft()
{
    std::optional<CanvasDraft> restored = store_.loadCanvasDraft(canvas_);
    // A drawing without its picture is nothing to go on with.
    if (!restored || restored->image.isEmpty())
        return;
    canvas_ = *restored;
    // The copied canvas brings the bytes but not canvasSource_, which is made from them here.
    setCanvasImage(restored->image);
    selection_ = {restored->label, restored->type};
    emit labelsChanged();
    emit canvasChanged();
}

void UploadsScreenState::addToList()
{
    // All of these are needed before anything changes, so a refused call leaves the drawing as it
    // was.
    if (canvas_.image.isEmpty() || canvas_.points.isEmpty() || !hasSelection()) {
        MessageService::show(QStringLiteral("Pick image, draw region, select label/type"));
        return;
    }
    PictureDraft d;
    d.id = store_.newId();
    d.bytes = canvas_.image;
    d.label = selection_.label;
    d.type = selection_.type;
    d.points = canvas_.points;
    d.drawWidth = areaSize_.width();
    d.drawHeight = areaSize_.height();
    d.shape = canvas_.drawMode;
    d.colorHex = PictureDrafts::toHex(canvas_.color);
    d.opacity = canvas_.opacity;
    drafts_.append(d);
    // Picture, points and basis go, while mode, colour, opacity and thickness stay for the next
    // drawing.
    setCanvasImage({});
    canvas_.points.clear();
    canvas_.basis.reset();
    emit canvasChanged();
    // Otherwise the next start would restore a drawing that is already in the list.
    store_.clearCanvasDraft();
    persistPending();
}

void UploadsScreenState::cancelCanvas()
{
    // Gives up the drawing and its stored copy; the style, the selection and the pending drafts
    // are not touched.
    setCanvasImage({});
    canvas_.points.clear();
    canvas_.basis.reset();
    canvas_.editingId.reset();
    emit canvasChanged();
    store_.clearCanvasDraft();
}

// --- pending drafts ------------------------------------------------------------

void UploadsScreenState::persistPending()
{
    // To be called after changing drafts_, so that the store and the view follow. The pictures are
    // signalled as well because their tiles show drafts.
    store_.persistPending(drafts_);
    emit pendingChanged();
    emit picturesChanged();
}

void UploadsScreenState::removePending(const QString& id)
{
    if (id.isEmpty())
        return;
    drafts_.removeIf([&](const PictureDraft& d) { return d.id == id; });
    persistPending();
}

void UploadsScreenState::loadPendingIntoCanvas(const QString& id)
{
    const auto it = std::find_if(drafts_.cbegin(), drafts_.cend(), [&](const PictureDraft& d) { return d.id == id; });
    if (it == drafts_.cend())
        return;
    // The selection follows the draft, since saveCanvasDraft() and addToList() file the drawing
    // under whatever is selected.
    selection_ = {it->label, it->type};
    emit labelsChanged();
    emit picturesChanged();
    setCanvasImage(it->bytes);
    canvas_.points = it->points;
    // The basis is the size the draft's points refer to; a draft whose width or height is not
    // positive leaves it unset.
    canvas_.basis = it->drawWidth > 0 && it->drawHeight > 0
        ? std::optional<QSizeF>(QSizeF(it->drawWidth, it->drawHeight))
        : std::nullopt;
    canvas_.editingId.reset();
    emit canvasChanged();
    // Stored at once, so the loaded drawing survives a restart even if no stroke follows.
    saveCanvasDraft();
}

void UploadsScreenState::uploadAll()
{
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->uploadPending(false);
        },
        QStringLiteral("uploads.uploadAll"));
}

void UploadsScreenState::uploadThisLabel()
{
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->uploadPending(true);
        },
        QStringLiteral("uploads.uploadLabel"));
}

QCoro::Task<> UploadsScreenState::uploadPending(bool currentLabelOnly)
{
    // uploading_ keeps a second call from sending the same drafts again. There is no wait between
    // this test and setting the flag, so no other call can slip in between.
    if (drafts_.isEmpty() || uploading_)
        co_return;
    if (currentLabelOnly && !hasSelection())
        co_return;
    // Copies, because drafts_ may be changed by the user while the requests are waiting.
    QList<PictureDraft> batch;
    for (const PictureDraft& d : drafts_) {
        if (!currentLabelOnly || (d.label == selection_.label && d.type == selection_.type))
            batch.append(d);
    }
    if (batch.isEmpty())
        co_return;
    QPointer self(this);
    uploading_ = true;
    emit uploadingChanged();
    // Drafts the server has taken: they go from the list even when a later
    // one fails, so a retry does not send their pictures a second time.
    QSet<QString> sent;
    bool failed = false;
    try {
        const QString uid = co_await us::userId();
        // Redrawn stored pictures go first and send their region without the picture bytes. New
        // pictures follow in a second pass. An exception in either ends the whole run.
        for (const PictureDraft& d : batch) {
            if (!d.editingId)
                continue;
            // The height comes before the width in this call, the reverse of the order used
            // elsewhere here.
            co_await PicturesService::updateBoundingBox(uid, *d.editingId, d.points, d.colorHex, d.shape, d.type,
                                                        d.drawHeight, d.drawWidth, d.opacity);
            // Marked only after the request has returned, so a draft whose request threw stays in
            // the list.
            sent.insert(d.id);
        }
        for (const PictureDraft& d : batch) {
            if (d.editingId)
                continue;
            PendingUpload item;
            item.label = d.label;
            item.type = d.type;
            item.points = d.points;
            item.bytes = d.bytes;
            item.imageWidth = d.drawWidth;
            item.imageHeight = d.drawHeight;
            item.shape = d.shape;
            item.color = d.colorHex;
            item.opacity = d.opacity;
            // One request per picture, as one batch would send them, so each
            // one the server took is known.
            const QList<PendingUpload> one{item};
            co_await PicturesService::upload(uid, one);
            sent.insert(d.id);
        }
    } catch (const std::exception& e) {
        us::uploadsLog(QStringLiteral("upload failed: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (!self)
        co_return;
    // Reached after success and after failure alike, so a failed run does not block the next one.
    uploading_ = false;
    emit uploadingChanged();
    if (!sent.isEmpty()) {
        // Removes by id from the list as it is now, which keeps drafts added during the upload. If
        // the third of three requests fails, the first two drafts go and the third waits for a
        // retry.
        drafts_.removeIf([&](const PictureDraft& d) { return sent.contains(d.id); });
        persistPending();
    }
    if (failed) {
        MessageService::show(QStringLiteral("Upload failed"));
        co_return;
    }
    MessageService::show(currentLabelOnly ? QStringLiteral("Upload complete for current label")
                                          : QStringLiteral("Upload complete"));
    // Only after a full success: the pictures just sent are now the server's, and the reload
    // brings them in as stored ones.
    co_await fetchPictures();
}

}  // namespace casoru
