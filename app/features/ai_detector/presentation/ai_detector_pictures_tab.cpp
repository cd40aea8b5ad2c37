// The Pictures tab of the AI detector screen: label cards with their server
// pictures and pending drafts, the actions on pictures and labels, adding
// pictures and the three uploads. Members of AiDetectorScreenState.

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QSizeF>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/ai_detector/presentation/ai_detector_screen_state.h"
#include "app/features/ai_detector/presentation/picture_editor_screen_state.h"
#include "app/features/ai_detector/presentation/picture_view.h"
#include "app/features/cameras/presentation/camera_capture_screen_state.h"
#include "app/observability/message_service.h"
#include "app/platform/image_picker.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/safe_image_fetch.h"
#include "app/shared/utils/completion.h"

namespace casoru {

namespace ai_detector_pictures {

constexpr double kEditorStroke = 6;
constexpr int kPickQuality = 95;
// Limits both the width and the height asked of the library picker.
constexpr int kPickMaxSide = 4096;
// Side of the square that a server picture's points are taken to lie on when the picture has no
// usable size of its own.
constexpr double kDefaultBasis = 224;
const char* const kDefaultColourText = "#00FF00";

// Read afresh from the stored session for each action, so a request carries the id stored at that
// moment. Without one the id is empty, and it is passed on like that.
QCoro::Task<QString> userId()
{
    const SessionRecord session = co_await AuthStorage::read();
    const QString id = session.userId.value_or(QString());
    co_return id;
}

void log(const QString& text)
{
    debugPrint(QStringLiteral("[AiDetector] ") + text);
}

QString failureText(const std::exception_ptr& error)
{
    return QStringLiteral("Upload failed: ") + describeException(error);
}

// An editor hand-back's points: none when absent, nothing when a point is
// not an object with numeric "x" and "y".
std::optional<QList<Point>> pointsOf(const QVariantMap& pending)
{
    // Absent points give an empty list, which still makes a valid draft; unreadable ones give
    // nullopt, on which the callers discard the whole hand-back.
    QList<Point> out;
    const QVariant list = pending.value(QStringLiteral("points"));
    if (!list.isValid() || list.isNull())
        return out;
    if (list.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& v : list.toList()) {
        const QVariantMap p = v.toMap();
        const QVariant x = p.value(QStringLiteral("x"));
        const QVariant y = p.value(QStringLiteral("y"));
        if (!PictureView::isNumber(x) || !PictureView::isNumber(y))
            return std::nullopt;
        out.append({x.toDouble(), y.toDouble()});
    }
    return out;
}

// Falls back when the value is not a string. An empty string counts as an answer and is returned
// as it is.
QString textOr(const QVariantMap& m, const char* key, const QString& fallback)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

// What a draft takes from its card or picture where the editor's hand-back
// is silent.
struct DraftFallback {
    QByteArray bytes;
    QString label;
    QString type;
    QString colorHex = QString::fromLatin1(kDefaultColourText);
    // Together with the colour above this serves a newly added picture, whose caller fills in just
    // bytes, label and type; the editor is opened with the same opacity of 0.3.
    double opacity = 0.3;
    std::optional<QString> editingId;
};

// The draft an editor's {"pending": D} makes; nothing when D lacks a
// numeric drawing size or its points do not read.
std::optional<PictureDraft> draftFrom(const QVariant& pendingValue, const DraftFallback& fb)
{
    if (pendingValue.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap d = pendingValue.toMap();
    const QVariant width = d.value(QStringLiteral("drawWidth"));
    const QVariant height = d.value(QStringLiteral("drawHeight"));
    if (!PictureView::isNumber(width) || !PictureView::isNumber(height))
        return std::nullopt;
    // The points mean nothing without the size they were drawn on, so both have to read before a
    // draft is built.
    const std::optional<QList<Point>> points = pointsOf(d);
    if (!points)
        return std::nullopt;
    PictureDraft out;
    const QVariant bytes = d.value(QStringLiteral("bytes"));
    // The editor's own bytes win when there are some; otherwise the picture it was opened with is
    // kept.
    out.bytes =
        bytes.typeId() == QMetaType::QByteArray && !bytes.toByteArray().isEmpty() ? bytes.toByteArray() : fb.bytes;
    out.label = textOr(d, "label", fb.label);
    out.type = textOr(d, "type", fb.type);
    out.points = *points;
    out.drawWidth = width.toDouble();
    out.drawHeight = height.toDouble();
    // The default shape comes from the fallback's type, not from a type the editor handed back.
    out.shape = textOr(d, "shape", PictureView::shapeFor(fb.type));
    out.colorHex = textOr(d, "colorHex", fb.colorHex);
    const QVariant opacity = d.value(QStringLiteral("opacity"));
    out.opacity = PictureView::isNumber(opacity) ? opacity.toDouble() : fb.opacity;
    // An empty "editingId" from the editor overrides the fallback's id and leaves the draft
    // without one, which makes it a new picture for sendDrafts.
    const QString editing = textOr(d, "editingId", fb.editingId.value_or(QString()));
    if (!editing.isEmpty())
        out.editingId = editing;
    // Neither source had image data, so there is nothing to show or upload. The id of a finished
    // draft is still unset here; fileDraftFirst gives it one.
    if (out.bytes.isEmpty())
        return std::nullopt;
    return out;
}

// The drawing size goes out as the image size, because the points are measured on it; cardOf uses
// the same size as the basis of a draft's region.
PendingUpload uploadOf(const PictureDraft& d)
{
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
    return item;
}

// Both sides must be present and above zero. A picture with a width of 640 and no height gets 224
// by 224, not 640 by 224.
QSizeF basisOf(const PictureItem& p)
{
    if (p.imageWidth && p.imageHeight && *p.imageWidth > 0 && *p.imageHeight > 0)
        return {*p.imageWidth, *p.imageHeight};
    return {kDefaultBasis, kDefaultBasis};
}

// Bundles the outline with the size its points refer to, so that drafts and server pictures reach
// the view in one form although their sizes come from different fields.
QVariantMap regionOf(const QList<Point>& points, const QString& shape, const QString& colorHex, double opacity,
                     QSizeF basis)
{
    return {{QStringLiteral("points"), PictureView::pointsVariant(points)},
            {QStringLiteral("shape"), shape},
            {QStringLiteral("color"), QVariant::fromValue(PictureDrafts::fromHex(colorHex))},
            {QStringLiteral("opacity"), opacity},
            {QStringLiteral("basis"), basis}};
}

}  // namespace ai_detector_pictures

namespace adp = ai_detector_pictures;

// --- the view's state ----------------------------------------------------------

QVariantList AiDetectorScreenState::typeItems()
{
    // The "value" is what setNewLabelType takes and what ends up as a label's type; the "text" is
    // for display.
    return {QVariantMap{{"value", "face"}, {"text", "Face"}}, QVariantMap{{"value", "object"}, {"text", "Object"}}};
}

void AiDetectorScreenState::setNewLabelText(const QString& text)
{
    // Returning on equal text keeps a two-way binding from signalling back and forth.
    if (text == newLabelText_)
        return;
    newLabelText_ = text;
    emit newLabelChanged();
}

void AiDetectorScreenState::setNewLabelType(const QString& type)
{
    // A choice without value is a face label.
    const QString t = type.isEmpty() ? QStringLiteral("face") : type;
    // Compared after the default is applied, so an empty choice while "face" is set signals
    // nothing.
    if (t == newLabelType_)
        return;
    newLabelType_ = t;
    emit newLabelChanged();
}

void AiDetectorScreenState::changed()
{
    // Merges a burst of changes into one signal: the first call queues it, and further calls
    // before it runs return here. Rebuilding the cards is costly, as it encodes their pictures
    // again.
    if (changePending_)
        return;
    changePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a change made by a handler queues another signal
            // instead of being lost. With this object as the context, Qt drops the queued call if
            // the screen is destroyed first.
            changePending_ = false;
            emit picturesTabChanged();
        },
        Qt::QueuedConnection);
}

bool AiDetectorScreenState::hasPendingDrafts() const
{
    // Looks into the lists, because removeDrafts can leave an empty list behind under its key.
    return std::any_of(drafts_.cbegin(), drafts_.cend(), [](const QList<PictureDraft>& l) { return !l.isEmpty(); });
}

bool AiDetectorScreenState::typeChangeable(const QString& key) const
{
    // Pictures that have not been loaded also read as an empty list here, so the type of a card
    // that was never opened counts as changeable.
    return pictures_.value(key).isEmpty();
}

QByteArray AiDetectorScreenState::shownBytes(const PictureItem& picture) const
{
    // Data sent along with the picture wins; otherwise whatever fetchAddresses has stored under
    // the picture's id, which is empty until that fetch succeeds.
    const QByteArray own = PictureView::inlineBytes(picture.imageBase64);
    return own.isEmpty() ? fetched_.value(picture.id) : own;
}

// A label card: key, label, type, title, expanded, loading, uploading,
// drafts [{id, source, region, badge, isUpdate, uploading}] and pictures
// [{id, hasImage, source, region, deleting}] (the first kShownPictures).
QVariantMap AiDetectorScreenState::cardOf(const LabelType& label) const
{
    const QString key = keyFor(label);
    QVariantList drafts;
    for (const PictureDraft& d : drafts_.value(key)) {
        // A draft with an editingId changes the region of a picture the server already has;
        // sendDrafts splits on the same test.
        const bool update = d.editingId && !d.editingId->isEmpty();
        drafts.append(QVariantMap{
            {QStringLiteral("id"), d.id},
            {QStringLiteral("source"), PictureView::dataUrl(d.bytes)},
            {QStringLiteral("region"),
             adp::regionOf(d.points, d.shape, d.colorHex, d.opacity, QSizeF(d.drawWidth, d.drawHeight))},
            {QStringLiteral("badge"), update ? QStringLiteral("Pending Update") : QStringLiteral("Pending")},
            {QStringLiteral("isUpdate"), update},
            {QStringLiteral("uploading"), uploadingDrafts_.contains(d.id)}});
    }
    QVariantList pictures;
    const QList<PictureItem> loaded = pictures_.value(key);
    // Pictures past the limit stay in pictures_, so they still count for typeChangeable, but they
    // get no thumbnail.
    for (qsizetype i = 0; i < loaded.size() && i < kShownPictures; ++i) {
        const PictureItem& p = loaded.at(i);
        const QByteArray bytes = shownBytes(p);
        // True as soon as an address is known, even while the bytes are still to come, so the view
        // can tell a picture that is on its way from one without an image.
        const bool hasImage = !bytes.isEmpty() || !p.imageUrl.isEmpty();
        pictures.append(QVariantMap{
            {QStringLiteral("id"), p.id},
            {QStringLiteral("hasImage"), hasImage},
            {QStringLiteral("source"), PictureView::dataUrl(bytes)},
            {QStringLiteral("region"), adp::regionOf(p.points, p.shape, p.colorHex, p.opacity, adp::basisOf(p))},
            {QStringLiteral("deleting"), deletingPictures_.contains(p.id)}});
    }
    return {{QStringLiteral("key"), key},
            {QStringLiteral("label"), label.label},
            {QStringLiteral("type"), label.type},
            {QStringLiteral("title"), label.label.isEmpty() ? QStringLiteral("(empty label)") : label.label},
            {QStringLiteral("expanded"), expanded_.contains(key)},
            {QStringLiteral("loading"), loadingPictures_.contains(key)},
            {QStringLiteral("uploading"), uploadingLabels_.contains(key)},
            {QStringLiteral("drafts"), drafts},
            {QStringLiteral("pictures"), pictures}};
}

// Builds the whole list again on each read, in the order of labels_.
QVariantList AiDetectorScreenState::pictureCards() const
{
    QVariantList out;
    for (const LabelType& l : labels_)
        out.append(cardOf(l));
    return out;
}

// --- questions to the view -------------------------------------------------------

QCoro::Task<bool> AiDetectorScreenState::confirm(QString title, QString text, QString confirmLabel)
{
    // Taken before the first wait, since the screen may be destroyed while the question is open;
    // after the wait, members are touched only once this pointer has been checked.
    QPointer self(this);
    // Closes a question that is still open with "no". Otherwise its waiter would be left behind
    // when confirmDone_ is replaced below, and would never resume.
    answerConfirm(false);
    auto done = std::make_shared<Completion>();
    confirmDone_ = done;
    // Set, like confirmDone_, before the signal goes out, so a view that answers from within its
    // handler finds the question in place and its answer is not overwritten.
    confirmAnswer_ = false;
    emit confirmRequested(title, text, confirmLabel);
    co_await waitFor(done);
    if (!self)
        co_return false;
    const bool yes = confirmAnswer_;
    co_return yes;
}

void AiDetectorScreenState::answerConfirm(bool confirmed)
{
    // A second answer, such as a dialog closing after its button was pressed, finds no question
    // and does nothing.
    if (!confirmDone_)
        return;
    // The question is taken out and the answer stored before finish(), because the waiter it
    // releases reads confirmAnswer_ and may ask something new.
    const std::shared_ptr<Completion> done = std::exchange(confirmDone_, nullptr);
    confirmAnswer_ = confirmed;
    done->finish();
}

QCoro::Task<QString> AiDetectorScreenState::askSource()
{
    QPointer self(this);
    // The same pattern as confirm: an earlier open question ends as "cancel" so that its waiter is
    // released.
    answerSource(QStringLiteral("cancel"));
    auto done = std::make_shared<Completion>();
    sourceDone_ = done;
    sourceAnswer_ = QStringLiteral("cancel");
    emit sourceRequested();
    co_await waitFor(done);
    if (!self)
        co_return QStringLiteral("cancel");
    const QString choice = sourceAnswer_;
    co_return choice;
}

void AiDetectorScreenState::answerSource(const QString& choice)
{
    // Answers without an open question are ignored. The value is not checked here; addPictureNow
    // accepts just "gallery" and "camera".
    if (!sourceDone_)
        return;
    const std::shared_ptr<Completion> done = std::exchange(sourceDone_, nullptr);
    sourceAnswer_ = choice;
    done->finish();
}

// --- labels and their pictures ---------------------------------------------------

void AiDetectorScreenState::createEmptyLabel()
{
    const QString text = newLabelText_.trimmed();
    if (text.isEmpty()) {
        MessageService::show(QStringLiteral("Enter a label"));
        return;
    }
    const LabelType label{text, newLabelType_};
    // The same text with the same type is not added twice; its existing card is simply expanded.
    // The same text with the other type is a label of its own.
    if (!labels_.contains(label))
        setLabels(QList<LabelType>{label} + labels_);
    // Nothing is sent to the server at this point: the label exists in labels_ alone until a
    // picture is uploaded under it.
    expanded_.insert(keyFor(label));
    changed();
    MessageService::show(QStringLiteral("Empty label created"));
    setNewLabelText(QString());
}

void AiDetectorScreenState::toggleExpand(const QString& key)
{
    // remove() tells whether the key was there, so one call both collapses an open card and
    // detects a closed one.
    if (!expanded_.remove(key))
        expanded_.insert(key);
    changed();
    // Tests for the key, not for a filled list: a label that was loaded and has no pictures is not
    // asked for again.
    if (!pictures_.contains(key) && !loadingPictures_.contains(key))
        spawnGuarded(loadPicturesFor(labelInfoFromKey(key)), QStringLiteral("ai_detector.pictures"));
}

QCoro::Task<> AiDetectorScreenState::loadPicturesFor(LabelType label)
{
    QPointer self(this);
    const QString key = keyFor(label);
    // Marked before the first wait, so that toggling the card meanwhile does not start a second
    // load.
    loadingPictures_.insert(key);
    changed();
    QList<PictureItem> list;
    try {
        const QString uid = co_await adp::userId();
        // The answer replaces the whole list. Deleting, editing and uploading call this method
        // afterwards to show the server's state instead of patching the list themselves.
        list = co_await PicturesService::getByLabelAndType(uid, label.label, label.type);
    } catch (...) {
        adp::log(QStringLiteral("pictures not loaded: ") + describeException(std::current_exception()));
        // A failure ends as an empty list and not as an exception, so callers that reload after a
        // finished action carry on and show their own message.
        list.clear();
    }
    if (!self)
        co_return;
    pictures_.insert(key, list);
    loadingPictures_.remove(key);
    changed();
    // Started on its own, so whoever waits for this load does not also wait for the thumbnails.
    spawnGuarded(fetchAddresses(key), QStringLiteral("ai_detector.thumbnails"));
}

// The shown pictures answered by their address only, fetched one after
// another by the safe rule, so their thumbnails show.
QCoro::Task<> AiDetectorScreenState::fetchAddresses(QString key)
{
    QPointer self(this);
    // A copy, because a reload can replace the list in pictures_ during one of the waits below.
    const QList<PictureItem> list = pictures_.value(key).mid(0, kShownPictures);
    for (const PictureItem& p : list) {
        if (!self)
            co_return;
        // Skips pictures without an address, those with inline data, and those already fetched or
        // being fetched. The last test matters when two loads of a label overlap: both runs share
        // fetching_.
        if (p.imageUrl.isEmpty() || !PictureView::inlineBytes(p.imageBase64).isEmpty() || fetched_.contains(p.id) ||
            fetching_.contains(p.id))
            continue;
        fetching_.insert(p.id);
        try {
            const FetchedImage image = co_await SafeImageFetch::fetch(QUrl(p.imageUrl));
            if (!self)
                co_return;
            if (image.ok() && !image.bytes.isEmpty()) {
                // Kept under the picture's id, so a later reload of the label finds the bytes and
                // does not fetch them again.
                fetched_.insert(p.id, image.bytes);
                changed();
            }
        } catch (...) {
            adp::log(QStringLiteral("picture not fetched: ") + describeException(std::current_exception()));
        }
        // The mark goes after a failure as well; as fetched_ then has no entry, the next load of
        // the label tries this picture again.
        if (self)
            fetching_.remove(p.id);
    }
}

void AiDetectorScreenState::deletePicture(const QString& key, const QString& pictureId)
{
    // One question and one request per picture: a second press while the first is still pending
    // does nothing.
    if (deletingPictures_.contains(pictureId))
        return;
    // "Deleting…" from the press on, through the question.
    deletingPictures_.insert(pictureId);
    changed();
    spawnGuarded(
        [self = QPointer(this), key, pictureId]() -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->deletePictureNow(key, pictureId);
            // Runs after a "no", a failure and a success alike, since deletePictureNow handles its
            // service errors itself. Without it the picture would stay marked as being deleted.
            if (self) {
                self->deletingPictures_.remove(pictureId);
                self->changed();
            }
        },
        QStringLiteral("ai_detector.deletePicture"));
}

QCoro::Task<> AiDetectorScreenState::deletePictureNow(QString key, QString pictureId)
{
    QPointer self(this);
    const bool yes =
        co_await confirm(QStringLiteral("Delete Picture"),
                         QStringLiteral("Are you sure you want to delete this picture?"), QStringLiteral("Delete"));
    // The pointer has to be tested first: confirm also returns false when the screen has gone.
    if (!self || !yes)
        co_return;
    try {
        const QString uid = co_await adp::userId();
        co_await PicturesService::deletePicture(uid, pictureId);
        if (!self)
            co_return;
        // The pictures are read again from the server, which also lets one beyond the display
        // limit move up into view.
        co_await loadPicturesFor(labelInfoFromKey(key));
        MessageService::show(QStringLiteral("Deleted"));
    } catch (...) {
        MessageService::show(QStringLiteral("Delete failed"));
    }
}

// The public slot returns at once and the work runs as a spawned task. It holds a QPointer, not a
// plain this, as the screen may be gone when the task gets its turn. The other slots with a "Now"
// partner do the same.
void AiDetectorScreenState::editPicture(const QString& key, const QString& pictureId)
{
    spawnGuarded(
        [self = QPointer(this), key, pictureId]() -> QCoro::Task<> {
            if (self)
                co_await self->editPictureNow(key, pictureId);
        },
        QStringLiteral("ai_detector.editPicture"));
}

QCoro::Task<> AiDetectorScreenState::editPictureNow(QString key, QString pictureId)
{
    const QList<PictureItem> list = pictures_.value(key);
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const PictureItem& p) { return p.id == pictureId; });
    if (it == list.cend())
        co_return;
    // List and picture are copies, since pictures_ may be replaced during the fetch or while the
    // editor is open.
    const PictureItem picture = *it;
    QPointer self(this);
    QByteArray bytes = PictureView::inlineBytes(picture.imageBase64);
    // The address is used only when there is no inline text at all. Inline text that does not
    // decode falls through to the empty check further down and opens nothing.
    if (bytes.isEmpty() && picture.imageBase64.trimmed().isEmpty()) {
        if (picture.imageUrl.isEmpty())
            co_return;
        // Only by the safe rule; a picture that does not come opens nothing.
        try {
            const FetchedImage image = co_await SafeImageFetch::fetch(QUrl(picture.imageUrl));
            if (!self || !image.ok() || image.bytes.isEmpty())
                co_return;
            bytes = image.bytes;
        } catch (...) {
            adp::log(QStringLiteral("picture not fetched: ") + describeException(std::current_exception()));
            co_return;
        }
    }
    if (bytes.isEmpty())
        co_return;
    // The stored points go along with the size they are based on. The shape follows from the
    // picture's type, and the editingId ties the edit to this server picture.
    const QVariantMap arguments{
        {QStringLiteral("imageBytes"), bytes},
        {QStringLiteral("initialPoints"), PictureView::pointsVariant(picture.points)},
        {QStringLiteral("originalSize"), adp::basisOf(picture)},
        {QStringLiteral("shape"), PictureView::shapeFor(picture.type)},
        {QStringLiteral("color"), QVariant::fromValue(PictureDrafts::fromHex(picture.colorHex))},
        {QStringLiteral("opacity"), picture.opacity},
        {QStringLiteral("strokeWidth"), adp::kEditorStroke},
        {QStringLiteral("label"), picture.label},
        {QStringLiteral("type"), picture.type},
        {QStringLiteral("editingId"), picture.id}};
    const QVariant answer = co_await PictureEditorScreenState::openOnRoot(arguments);
    const QVariantMap result = answer.toMap();
    if (!self)
        co_return;
    // The editor answers in one of two ways: "updated" leads to a reload, "pending" to a local
    // draft. An answer with neither, such as an empty one, changes nothing.
    if (result.value(QStringLiteral("updated")).toBool()) {
        co_await loadPicturesFor(labelInfoFromKey(key));
        if (self)
            MessageService::show(QStringLiteral("Region updated"));
        co_return;
    }
    if (!result.contains(QStringLiteral("pending")))
        co_return;
    adp::DraftFallback fb;
    fb.bytes = bytes;
    fb.label = picture.label;
    fb.type = picture.type;
    fb.colorHex = picture.colorHex;
    fb.opacity = picture.opacity;
    // Makes the later upload send a region update for this picture instead of a second copy of it.
    fb.editingId = picture.id;
    std::optional<PictureDraft> draft = adp::draftFrom(result.value(QStringLiteral("pending")), fb);
    if (!draft)
        co_return;
    // Filed in memory first and then stored, because persistPendingDrafts writes what drafts_
    // holds.
    fileDraftFirst(key, *draft);
    persistPendingDrafts();
    MessageService::show(QStringLiteral("Saved update as draft"));
}

void AiDetectorScreenState::requestLabelUpdate(const QString& key)
{
    const LabelType info = labelInfoFromKey(key);
    // The last argument tells the view that the type is locked. updateLabelAndTypeNow applies the
    // same rule again, so a type chosen in spite of the lock has no effect.
    emit labelUpdateRequested(key, info.label, info.type, !typeChangeable(key));
}

void AiDetectorScreenState::updateLabelAndType(const QString& key, const QString& newLabel, const QString& newType)
{
    spawnGuarded(
        [self = QPointer(this), key, newLabel, newType]() -> QCoro::Task<> {
            if (self)
                co_await self->updateLabelAndTypeNow(key, newLabel, newType);
        },
        QStringLiteral("ai_detector.updateLabel"));
}

QCoro::Task<> AiDetectorScreenState::updateLabelAndTypeNow(QString key, QString newLabel, QString newType)
{
    QPointer self(this);
    const LabelType old = labelInfoFromKey(key);
    // Once a picture of the label is loaded its type stays; a choice
    // without value keeps it too.
    const QString type = !typeChangeable(key) || newType.isEmpty() ? old.type : newType;
    // The old label and type identify the pictures to change; the new label is trimmed. On a
    // failure the method ends before the reload, and the cards stay as they are.
    try {
        const QString uid = co_await adp::userId();
        co_await PicturesService::updateLabelAndType(uid, old.label, old.type, newLabel.trimmed(), type);
    } catch (...) {
        MessageService::show(QStringLiteral("Update failed"));
        co_return;
    }
    MessageService::show(QStringLiteral("Label updated"));
    // The message above needs no screen, but the reload does, hence the check between the two.
    if (self)
        co_await loadPictureLabels();
}

void AiDetectorScreenState::deleteLabel(const QString& key)
{
    spawnGuarded(
        [self = QPointer(this), key]() -> QCoro::Task<> {
            if (self)
                co_await self->deleteLabelNow(key);
        },
        QStringLiteral("ai_detector.deleteLabel"));
}

QCoro::Task<> AiDetectorScreenState::deleteLabelNow(QString key)
{
    QPointer self(this);
    const LabelType label = labelInfoFromKey(key);
    // Passing both texts to one arg() call fills them in a single pass, so a label that itself
    // contains "%2" is shown as typed.
    const QString text = QStringLiteral("Delete all pictures for label \"%1\" (%2)?").arg(label.label, label.type);
    const bool yes = co_await confirm(QStringLiteral("Delete Label"), text, QStringLiteral("Delete"));
    if (!self || !yes)
        co_return;
    try {
        const QString uid = co_await adp::userId();
        // The server goes first: if it fails, the local pictures and drafts are left untouched.
        co_await PicturesService::deleteByLabelAndType(uid, label.label, label.type);
    } catch (...) {
        MessageService::show(QStringLiteral("Delete failed"));
        co_return;
    }
    MessageService::show(QStringLiteral("Deleted"));
    if (!self)
        co_return;
    // The label has to leave the store, the pictures, the drafts and the key order together. A key
    // left in one of them would keep a trace of the deleted label.
    store_.purgeLabel(label);
    pictures_.remove(key);
    drafts_.remove(key);
    draftKeys_.removeAll(key);
    changed();
    // Rewrites the stored drafts without those of this label, so they do not return with the next
    // loadPendingDrafts.
    persistPendingDrafts();
    co_await loadPictureLabels();
}

// --- drafts ------------------------------------------------------------------------

void AiDetectorScreenState::loadPendingDrafts()
{
    const QList<PictureDraft> read = store_.loadPending();
    if (store_.unreadableCount() > 0)
        adp::log(QStringLiteral("%1 stored draft(s) not readable here; kept as stored").arg(store_.unreadableCount()));
    // With nothing to read, the drafts and labels in memory are left as they are.
    if (read.isEmpty())
        return;
    QStringList keys;
    QHash<QString, QList<PictureDraft>> byKey;
    for (const PictureDraft& d : read) {
        const QString key = keyFor({d.label, d.type});
        // QHash has no order of its own, so the keys are listed separately in the order they first
        // appear; draftKeys_ keeps that order for storing and uploading.
        if (!byKey.contains(key))
            keys.append(key);
        byKey[key].append(d);
    }
    draftKeys_ = keys;
    drafts_ = byKey;
    QList<LabelType> labels = labels_;
    for (const QString& key : keys) {
        const LabelType info = labelInfoFromKey(key);
        // A draft may belong to a label that labels_ lacks, for instance one created here and not
        // uploaded yet. It needs a card, or its draft could not be reached. As each is put in
        // front, keys A and B end up as B, A and then the rest.
        if (!info.label.isEmpty() && !info.type.isEmpty() && !labels.contains(info))
            labels.prepend(info);
    }
    if (labels != labels_)
        setLabels(labels);
    syncTrainLabelSelections(labels_);
    changed();
}

void AiDetectorScreenState::persistPendingDrafts()
{
    QList<PictureDraft> all;
    // Writes the drafts of all labels as one set, going by draftKeys_. A list whose key is missing
    // there would not be stored, which is why fileDraftFirst registers the key.
    for (const QString& key : draftKeys_)
        all += drafts_.value(key);
    // A failed write is logged and nothing more; the drafts stay usable in memory.
    if (!store_.persistPending(all))
        adp::log(QStringLiteral("drafts not stored"));
}

void AiDetectorScreenState::fileDraftFirst(const QString& key, const PictureDraft& draft)
{
    PictureDraft d = draft;
    // An id is needed from here on: editing, removing and uploading all find a draft by it.
    if (d.id.isEmpty())
        d.id = store_.newId();
    if (!draftKeys_.contains(key))
        draftKeys_.append(key);
    // The newest draft comes first on the card. Storing is left to the caller.
    drafts_[key].prepend(d);
    changed();
}

void AiDetectorScreenState::removeDrafts(const QString& key, const QSet<QString>& ids)
{
    const auto it = drafts_.find(key);
    if (it == drafts_.end())
        return;
    // Leaves the key with a possibly empty list and does not store the result; callers follow up
    // with persistPendingDrafts.
    it->removeIf([&ids](const PictureDraft& d) { return ids.contains(d.id); });
    changed();
}

void AiDetectorScreenState::addPicture(const QString& key)
{
    spawnGuarded(
        [self = QPointer(this), key]() -> QCoro::Task<> {
            if (self)
                co_await self->addPictureNow(key);
        },
        QStringLiteral("ai_detector.addPicture"));
}

QCoro::Task<> AiDetectorScreenState::addPictureNow(QString key)
{
    QPointer self(this);
    const LabelType card = labelInfoFromKey(key);
    const QString source = co_await askSource();
    // Any other answer, "cancel" included, ends here without a message.
    if (!self || (source != QLatin1String("gallery") && source != QLatin1String("camera")))
        co_return;
    // One handler covers picking, the picture check and reading the draft, so the exceptions
    // thrown below all end in the same message.
    try {
        QByteArray bytes;
        if (source == QLatin1String("camera")) {
            std::optional<QByteArray> png;
            if (NavigatorState* navigator = NavigatorState::root())
                png = co_await CameraCaptureScreenState::takePicture(*navigator);
            if (!self)
                co_return;
            // No root navigator, no capture and an empty capture all end here.
            if (!png || png->isEmpty()) {
                MessageService::show(QStringLiteral("Camera not available"));
                co_return;
            }
            bytes = *png;
        } else {
            const std::optional<PickedImage> picked = co_await ImagePicker::instance().pickFromLibrary(
                adp::kPickMaxSide, adp::kPickMaxSide, adp::kPickQuality);
            // Leaving the picker without a choice is no error and shows nothing.
            if (!self || !picked)
                co_return;
            bytes = picked->bytes;
        }
        // Only a picture goes on: anything else would make a draft nobody can draw on or train with.
        if (QImage::fromData(bytes).isNull())
            throw std::runtime_error("the chosen file is not a picture");
        // There are no points yet, so no original size is passed, and there is no editingId
        // because the server does not know this picture.
        const QVariantMap arguments{{QStringLiteral("imageBytes"), bytes},
                                    {QStringLiteral("initialPoints"), QVariantList()},
                                    {QStringLiteral("shape"), PictureView::shapeFor(card.type)},
                                    {QStringLiteral("color"), QVariant::fromValue(PictureDrafts::fromHex(QString()))},
                                    {QStringLiteral("opacity"), 0.3},
                                    {QStringLiteral("strokeWidth"), adp::kEditorStroke},
                                    {QStringLiteral("label"), card.label},
                                    {QStringLiteral("type"), card.type}};
        const QVariant answer = co_await PictureEditorScreenState::openOnRoot(arguments);
        const QVariantMap result = answer.toMap();
        // Leaving the editor without a draft discards the picked picture silently.
        if (!self || !result.contains(QStringLiteral("pending")))
            co_return;
        adp::DraftFallback fb;
        fb.bytes = bytes;
        fb.label = card.label;
        fb.type = card.type;
        std::optional<PictureDraft> draft = adp::draftFrom(result.value(QStringLiteral("pending")), fb);
        if (!draft)
            throw std::runtime_error("the editor's draft does not read");
        // With an id set, sendDrafts would send just a region update and the picture's bytes would
        // never be uploaded.
        draft->editingId.reset();
        fileDraftFirst(key, *draft);
        persistPendingDrafts();
        MessageService::show(QStringLiteral("Saved as draft"));
    } catch (...) {
        adp::log(QStringLiteral("add picture: ") + describeException(std::current_exception()));
        MessageService::show(QStringLiteral("Add picture failed"));
    }
}

void AiDetectorScreenState::editDraft(const QString& key, const QString& draftId)
{
    spawnGuarded(
        [self = QPointer(this), key, draftId]() -> QCoro::Task<> {
            if (self)
                co_await self->editDraftNow(key, draftId);
        },
        QStringLiteral("ai_detector.editDraft"));
}

QCoro::Task<> AiDetectorScreenState::editDraftNow(QString key, QString draftId)
{
    const QList<PictureDraft> list = drafts_.value(key);
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const PictureDraft& d) { return d.id == draftId; });
    if (it == list.cend())
        co_return;
    // Copied before the editor opens, because the list in drafts_ may change or lose this draft
    // during the wait.
    const PictureDraft draft = *it;
    QPointer self(this);
    // Here the draft's own shape and drawing size are passed on, so the editor continues from what
    // was last drawn; editPictureNow derives the shape from the type instead.
    QVariantMap arguments{{QStringLiteral("imageBytes"), draft.bytes},
                          {QStringLiteral("initialPoints"), PictureView::pointsVariant(draft.points)},
                          {QStringLiteral("originalSize"), QSizeF(draft.drawWidth, draft.drawHeight)},
                          {QStringLiteral("shape"), draft.shape},
                          {QStringLiteral("color"), QVariant::fromValue(PictureDrafts::fromHex(draft.colorHex))},
                          {QStringLiteral("opacity"), draft.opacity},
                          {QStringLiteral("strokeWidth"), adp::kEditorStroke},
                          {QStringLiteral("label"), draft.label},
                          {QStringLiteral("type"), draft.type}};
    if (draft.editingId)
        arguments.insert(QStringLiteral("editingId"), *draft.editingId);
    const QVariant answer = co_await PictureEditorScreenState::openOnRoot(arguments);
    const QVariantMap result = answer.toMap();
    if (!self)
        co_return;
    const QVariant pendingValue = result.value(QStringLiteral("pending"));
    if (pendingValue.typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap d = pendingValue.toMap();
    const std::optional<QList<Point>> points = adp::pointsOf(d);
    const QVariant width = d.value(QStringLiteral("drawWidth"));
    const QVariant height = d.value(QStringLiteral("drawHeight"));
    // The same conditions as in draftFrom. If one fails, the draft keeps its earlier region as a
    // whole and is not changed halfway.
    if (!points || !PictureView::isNumber(width) || !PictureView::isNumber(height))
        co_return;
    // The draft may have gone meanwhile (removed, uploaded): then nothing.
    auto current = drafts_.find(key);
    if (current == drafts_.end())
        co_return;
    const auto at =
        std::find_if(current->begin(), current->end(), [&](const PictureDraft& x) { return x.id == draftId; });
    if (at == current->end())
        co_return;
    // Nothing is awaited between the lookup and these writes, so the iterator stays valid. The
    // region, colour and opacity change, while id, bytes, label, type and editingId stay.
    at->points = *points;
    at->drawWidth = width.toDouble();
    at->drawHeight = height.toDouble();
    at->shape = adp::textOr(d, "shape", at->shape);
    at->colorHex = adp::textOr(d, "colorHex", at->colorHex);
    if (PictureView::isNumber(d.value(QStringLiteral("opacity"))))
        at->opacity = d.value(QStringLiteral("opacity")).toDouble();
    changed();
    persistPendingDrafts();
    MessageService::show(QStringLiteral("Draft updated"));
}

void AiDetectorScreenState::removeDraft(const QString& key, const QString& draftId)
{
    // This draft only: two drafts never share an id.
    removeDrafts(key, {draftId});
    // Stored at once; otherwise the removed draft would come back with the next loadPendingDrafts.
    persistPendingDrafts();
}

// Sends the region updates one by one and then the new pictures in a single upload. A failure
// leaves by exception and skips whatever was still to be sent; the callers remove drafts only
// after a normal return, so after a failure they are all kept.
QCoro::Task<> AiDetectorScreenState::sendDrafts(QString userId, QList<PictureDraft> drafts)
{
    for (const PictureDraft& d : drafts) {
        if (d.editingId && !d.editingId->isEmpty())
            co_await PicturesService::updateBoundingBox(userId, *d.editingId, d.points, d.colorHex, d.shape, d.type,
                                                        d.drawHeight, d.drawWidth, d.opacity);
    }
    QList<PendingUpload> uploads;
    for (const PictureDraft& d : drafts) {
        if (!d.editingId || d.editingId->isEmpty())
            uploads.append(adp::uploadOf(d));
    }
    // A batch made up of updates alone sends no upload request.
    if (!uploads.isEmpty())
        co_await PicturesService::upload(userId, uploads);
}

void AiDetectorScreenState::uploadDraft(const QString& key, const QString& draftId)
{
    spawnGuarded(
        [self = QPointer(this), key, draftId]() -> QCoro::Task<> {
            if (self)
                co_await self->uploadDraftNow(key, draftId);
        },
        QStringLiteral("ai_detector.uploadDraft"));
}

QCoro::Task<> AiDetectorScreenState::uploadDraftNow(QString key, QString draftId)
{
    const QList<PictureDraft> list = drafts_.value(key);
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const PictureDraft& d) { return d.id == draftId; });
    // Ends when the draft has gone since the press or is already being sent, so a double press
    // uploads it once.
    if (it == list.cend() || uploadingDrafts_.contains(draftId))
        co_return;
    const PictureDraft draft = *it;
    const bool update = draft.editingId && !draft.editingId->isEmpty();
    QPointer self(this);
    // The mark is set before the first wait and lets cardOf show this draft as uploading.
    uploadingDrafts_.insert(draftId);
    changed();
    try {
        const QString uid = co_await adp::userId();
        const QList<PictureDraft> one{draft};
        co_await sendDrafts(uid, one);
        if (self) {
            // Removed and stored before the reload, which waits again: the sent draft is then
            // already out of the store if the screen closes during it.
            removeDrafts(key, {draftId});
            persistPendingDrafts();
            co_await loadPicturesFor(labelInfoFromKey(key));
        }
        // Shown even if the screen has gone meanwhile, since the upload itself succeeded.
        MessageService::show(update ? QStringLiteral("Updated") : QStringLiteral("Uploaded"));
    } catch (...) {
        MessageService::show(adp::failureText(std::current_exception()));
    }
    // Reached after success and failure alike, so the draft can be sent again after an error.
    if (self) {
        uploadingDrafts_.remove(draftId);
        changed();
    }
}

void AiDetectorScreenState::uploadAllPendingForLabel(const QString& key)
{
    spawnGuarded(
        [self = QPointer(this), key]() -> QCoro::Task<> {
            if (self)
                co_await self->uploadAllPendingForLabelNow(key);
        },
        QStringLiteral("ai_detector.uploadLabel"));
}

QCoro::Task<> AiDetectorScreenState::uploadAllPendingForLabelNow(QString key)
{
    // Fixes what is sent: the removal after the upload goes by the ids in this copy.
    const QList<PictureDraft> copy = drafts_.value(key);
    if (copy.isEmpty() || uploadingLabels_.contains(key))
        co_return;
    QPointer self(this);
    uploadingLabels_.insert(key);
    changed();
    try {
        const QString uid = co_await adp::userId();
        co_await sendDrafts(uid, copy);
        if (self) {
            // Drafts added meanwhile stay.
            QSet<QString> sent;
            for (const PictureDraft& d : copy)
                sent.insert(d.id);
            removeDrafts(key, sent);
            persistPendingDrafts();
            co_await loadPicturesFor(labelInfoFromKey(key));
        }
        MessageService::show(QStringLiteral("Uploaded all pending"));
    } catch (...) {
        MessageService::show(adp::failureText(std::current_exception()));
    }
    if (self) {
        // Cleared on both paths; a mark left behind would block later uploads of this label.
        uploadingLabels_.remove(key);
        changed();
    }
}

void AiDetectorScreenState::uploadAllPendingForAll()
{
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->uploadAllPendingForAllNow();
        },
        QStringLiteral("ai_detector.uploadAll"));
}

QCoro::Task<> AiDetectorScreenState::uploadAllPendingForAllNow()
{
    if (uploadingAll_)
        co_return;
    QStringList keys;
    QList<PictureDraft> batch;
    // Remembers the ids sent per label, so drafts added during the upload survive the removal at
    // the end.
    QHash<QString, QSet<QString>> sentByKey;
    for (const QString& key : draftKeys_) {
        const QList<PictureDraft> list = drafts_.value(key);
        if (list.isEmpty())
            continue;
        keys.append(key);
        for (const PictureDraft& d : list)
            sentByKey[key].insert(d.id);
    }
    // Nothing is pending anywhere, so no request is made and no message appears.
    if (keys.isEmpty())
        co_return;
    // Region updates key by key, then every new picture in one upload.
    for (const QString& key : keys) {
        // With A holding new1 and upd1, and B holding upd2 and new2, the batch becomes upd1, upd2,
        // new1, new2. There is no wait since the ids were collected, so drafts_ still matches
        // sentByKey.
        for (const PictureDraft& d : drafts_.value(key)) {
            if (d.editingId && !d.editingId->isEmpty())
                batch.append(d);
        }
    }
    for (const QString& key : keys) {
        for (const PictureDraft& d : drafts_.value(key)) {
            if (!d.editingId || d.editingId->isEmpty())
                batch.append(d);
        }
    }
    QPointer self(this);
    uploadingAll_ = true;
    changed();
    try {
        const QString uid = co_await adp::userId();
        co_await sendDrafts(uid, batch);
        if (self) {
            // All sent drafts leave memory and the store before the first reload waits.
            for (const QString& key : keys)
                removeDrafts(key, sentByKey.value(key));
            persistPendingDrafts();
            for (const QString& key : keys) {
                // Checked again in each pass because every reload waits. The key has to split into
                // exactly a label and a type: "cat|||object" gives two parts and is reloaded,
                // while a label that contains the separator gives more and is skipped.
                if (!self || key.split(QStringLiteral("|||")).size() != 2)
                    continue;
                co_await loadPicturesFor(labelInfoFromKey(key));
            }
        }
        MessageService::show(QStringLiteral("Uploaded all pending"));
    } catch (...) {
        MessageService::show(adp::failureText(std::current_exception()));
    }
    // Releases the guard at the top after success and failure alike, provided the screen is still
    // there.
    if (self) {
        uploadingAll_ = false;
        changed();
    }
}

}  // namespace casoru
