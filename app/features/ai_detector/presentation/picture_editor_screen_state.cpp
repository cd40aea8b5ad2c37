/*
 * Holds the state of a page on which a region is drawn over a picture, and hands the outcome back
 * to whoever opened the page. openAsPage() pushes the page and waits, while open() fills the state
 * from the argument map and queues the search for the picture's real size. Pointer positions pass
 * through toOriginal(), so points_ is kept in picture coordinates measured against imageSize_.
 * Saving either sends the region to the server or packs a draft, and both ways end in close(),
 * whose result travels back through the route. While saving_ or closed_ is set, drawing input is
 * ignored.
 */
#include "app/features/ai_detector/presentation/picture_editor_screen_state.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/observability/message_service.h"
#include "app/services/faces/picture_drafts.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/completion.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace picture_editor_screen_state {

// Takes a Qt point or a map with "x" and "y". A missing or non-numeric coordinate in a map makes
// the whole point unreadable instead of turning into 0.
std::optional<Point> readPoint(const QVariant& v)
{
    if (v.typeId() == QMetaType::QPointF || v.typeId() == QMetaType::QPoint) {
        const QPointF p = v.toPointF();
        return Point{p.x(), p.y()};
    }
    const QVariantMap m = v.toMap();
    bool okX = false;
    bool okY = false;
    const double x = m.value(QStringLiteral("x")).toDouble(&okX);
    const double y = m.value(QStringLiteral("y")).toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return Point{x, y};
}

// Checks only that both sides are finite numbers. A zero or negative size still comes back as a
// value, so code that divides by it asks usable() first.
std::optional<QSizeF> readSize(const QVariant& v)
{
    QSizeF size;
    if (v.typeId() == QMetaType::QSizeF || v.typeId() == QMetaType::QSize) {
        size = v.toSizeF();
    } else if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        bool okW = false;
        bool okH = false;
        size =
            QSizeF(m.value(QStringLiteral("width")).toDouble(&okW), m.value(QStringLiteral("height")).toDouble(&okH));
        if (!okW || !okH)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return std::nullopt;
    return size;
}

// Guards the divisions in scalePoints() and toOriginal(): both a missing size and one without area
// fail here.
bool usable(const std::optional<QSizeF>& size)
{
    return size && size->width() > 0 && size->height() > 0;
}

bool isFace(const QString& type)
{
    return type.compare(QLatin1String("face"), Qt::CaseInsensitive) == 0;
}

// Missing values, text that is no number, NaN and infinity all give the fallback, so the clamp in
// open() gets a finite number.
double number(const QVariant& v, double fallback)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

// The region of a stored picture to the server; throws when it does not get there.
QCoro::Task<bool> sendRegion(QString pictureId, QList<Point> points, QString colour, QString shape, QString type,
                             double imageHeight, double imageWidth, double opacity)
{
    // The parameters are taken by value because the coroutine is suspended here and still needs
    // them afterwards. Without a signed-in user the id goes out as empty text.
    const SessionRecord session = co_await AuthStorage::read();
    auto update = PicturesService::updateBoundingBox(session.userId.value_or(QString()), pictureId, points, colour,
                                                     shape, type, imageHeight, imageWidth, opacity);
    co_await update;
    co_return true;
}

}  // namespace picture_editor_screen_state

namespace pes = picture_editor_screen_state;

PictureEditorScreenState::PictureEditorScreenState(QObject* parent) : QObject(parent) {}

PictureEditorScreenState::~PictureEditorScreenState() = default;

QCoro::Task<QVariant> PictureEditorScreenState::openAsPage(NavigatorState& navigator, QVariantMap arguments)
{
    Route* route = navigator.pushScreen(QStringLiteral("PictureEditorScreen"), arguments);
    if (!route)
        co_return QVariant();
    // Shared between this coroutine and the handlers below, which can outlive it. The destroyed
    // handler still runs after a normal finish, so finish() can be called a second time on the
    // same object.
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<Completion>();
    QObject::connect(route, &Route::finished, route, [result, done](const QVariant& r) {
        *result = r;
        // The result has to be stored before this call, since the waiting coroutine reads it as
        // soon as it is released.
        done->finish();
    });
    // A page that goes without finishing (the navigator torn down) answers nothing.
    QObject::connect(route, &QObject::destroyed, done.get(), [done] { done->finish(); });
    co_await waitFor(done);
    const QVariant out = *result;
    co_return out;
}

// Without a root navigator the answer is an invalid QVariant, the same one cancel() gives, so a
// caller can treat both as "nothing chosen".
QCoro::Task<QVariant> PictureEditorScreenState::openOnRoot(QVariantMap arguments)
{
    NavigatorState* navigator = NavigatorState::root();
    if (!navigator)
        co_return QVariant();
    const QVariant result = co_await openAsPage(*navigator, std::move(arguments));
    co_return result;
}

void PictureEditorScreenState::open(const QVariantMap& a)
{
    imageBytes_ = a.value(QStringLiteral("imageBytes")).toByteArray();
    initialPoints_.clear();
    // Unreadable entries are skipped and the others keep their order.
    for (const QVariant& v : a.value(QStringLiteral("initialPoints")).toList()) {
        if (std::optional<Point> p = pes::readPoint(v))
            initialPoints_.append(*p);
    }
    originalSize_ = pes::readSize(a.value(QStringLiteral("originalSize")));
    givenShape_ = a.value(QStringLiteral("shape")).toString();
    label_ = a.value(QStringLiteral("label")).toString();
    type_ = a.value(QStringLiteral("type")).toString();
    const QVariant editing = a.value(QStringLiteral("editingId"));
    // Only text counts as an id; a null or a number opens the page as a new picture.
    editingId_ = editing.typeId() == QMetaType::QString ? std::optional<QString>(editing.toString()) : std::nullopt;

    const QVariant colour = a.value(QStringLiteral("color"));
    // Without a colour argument color_ keeps the value it had.
    if (colour.typeId() == QMetaType::QColor)
        color_ = colour.value<QColor>();
    else if (colour.isValid() && !colour.isNull())
        color_ = PictureDrafts::fromHex(colour.toString());
    // A missing opacity becomes 0.3; a given 1.0 is lowered to 0.9 and a 0 raised to 0.1.
    opacity_ = std::clamp(pes::number(a.value(QStringLiteral("opacity")), 0.3), 0.1, 0.9);
    thickness_ = pes::number(a.value(QStringLiteral("strokeWidth")), 6);
    // A face is forced to a box whatever shape was given. For other types only the exact text
    // "box" gives a box, and a missing or unknown shape becomes a region.
    shape_ = pes::isFace(type_)
        ? QStringLiteral("box")
        : (givenShape_ == QLatin1String("box") ? QStringLiteral("box") : QStringLiteral("region"));
    points_ = initialPoints_;
    // The given size is what the initial points were measured against; resolveImageSize() scales
    // from it.
    imageSize_ = originalSize_;

    imageSource_.clear();
    if (!imageBytes_.isEmpty()) {
        QBuffer buffer(&imageBytes_);
        buffer.open(QIODevice::ReadOnly);
        // The format is read from the bytes themselves, so PNG data yields
        // "data:image/png;base64,...".
        const QByteArray format = QImageReader::imageFormat(&buffer);
        imageSource_ = QUrl(QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(format)) +
                            QString::fromLatin1(imageBytes_.toBase64()));
    }
    // The signals come after all fields are set, so a handler that reads several of them sees one
    // consistent state.
    emit openedChanged();
    emit shapeChanged();
    emit styleChanged();
    emit pointsChanged();
    emit imageSizeChanged();

    // The picture's own size is found after the page shows.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<PictureEditorScreenState>(this)] {
            if (self)
                self->resolveImageSize();
        },
        Qt::QueuedConnection);
}

// Asks the header for the size first, which is cheap, and decodes the whole picture only when the
// header gives none. The points are then moved to the real pixel size.
void PictureEditorScreenState::resolveImageSize()
{
    QSizeF decoded;
    {
        QBuffer buffer(&imageBytes_);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize header = reader.size();
        if (header.isValid() && header.width() > 0 && header.height() > 0) {
            decoded = QSizeF(header);
        } else {
            const QImage image = reader.read();
            if (!image.isNull())
                decoded = QSizeF(image.size());
        }
    }
    if (!decoded.isEmpty()) {
        // The user may have drawn before this queued call ran; those points win over the initial
        // ones.
        const QList<Point> from = points_.isEmpty() ? initialPoints_ : points_;
        // Copied before setImageSize() replaces imageSize_. Read afterwards it would equal the
        // decoded size, and no point would move.
        const std::optional<QSizeF> basis = imageSize_ ? imageSize_ : originalSize_;
        setPoints(scalePoints(from, basis, decoded));
        setImageSize(decoded);
        return;
    }
    // Undecodable bytes leave the size from opening in force. If there was none, imageSize_ stays
    // empty until drawing adopts the view's area.
    if (!imageSize_)
        setImageSize(originalSize_);
    if (points_.isEmpty())
        setPoints(initialPoints_);
}

// Scales each axis on its own: from 400x300 to 800x600 the point (100, 50) becomes (200, 100).
// Without a usable source size there is no ratio, and the points come back unchanged.
QList<Point> PictureEditorScreenState::scalePoints(const QList<Point>& points, std::optional<QSizeF> from, QSizeF to)
{
    if (!pes::usable(from))
        return points;
    const double rx = to.width() / from->width();
    const double ry = to.height() / from->height();
    // Ratios this close to 1 are rounding noise; even at x = 4000 the shift would stay below 0.4
    // pixels.
    if (std::abs(rx - 1) < 0.0001 && std::abs(ry - 1) < 0.0001)
        return points;
    QList<Point> out;
    out.reserve(points.size());
    for (const Point& p : points)
        out.append(Point{p.x * rx, p.y * ry});
    return out;
}

// Assumes the view shows the whole picture, centred and with its proportions kept. An 800x400
// picture in a 400x400 area has scale 0.5 and 100 free units above and below, so (200, 150) maps
// to (400, 100). A position in the free strip is clamped to the nearest edge: y = 20 gives -160,
// hence 0.
QPointF PictureEditorScreenState::toOriginal(QPointF position) const
{
    // Written as !(x > 0) so that NaN is caught as well. Until both sizes are known the position
    // passes through in view coordinates.
    if (!pes::usable(imageSize_) || !(areaSize_.width() > 0) || !(areaSize_.height() > 0))
        return position;
    const double w = imageSize_->width();
    const double h = imageSize_->height();
    const double s = std::min(areaSize_.width() / w, areaSize_.height() / h);
    const double x = (position.x() - (areaSize_.width() - w * s) / 2) / s;
    const double y = (position.y() - (areaSize_.height() - h * s) / 2) / s;
    return QPointF(std::clamp(x, 0.0, w), std::clamp(y, 0.0, h));
}

QString PictureEditorScreenState::title() const
{
    return editingId_ ? QStringLiteral("Edit Region") : QStringLiteral("New Picture");
}

bool PictureEditorScreenState::shapeLocked() const
{
    return pes::isFace(type_);
}

QVariantList PictureEditorScreenState::shapeOptions() const
{
    const QVariantMap box{{"value", "box"}, {"label", "Box"}};
    if (shapeLocked())
        return {box};
    return {QVariantMap{{"value", "region"}, {"label", "Region"}}, box};
}

// Unknown names are ignored, and so is any change for a face. The points already drawn stay; in
// box mode the next press or drag start replaces them.
void PictureEditorScreenState::setShape(const QString& shape)
{
    if (shapeLocked() || shape == shape_ || (shape != QLatin1String("box") && shape != QLatin1String("region")))
        return;
    shape_ = shape;
    emit shapeChanged();
}

void PictureEditorScreenState::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    emit styleChanged();
}

QString PictureEditorScreenState::colorHex() const
{
    return PictureDrafts::toHex(color_);
}

void PictureEditorScreenState::setFillOpacity(double opacity)
{
    // Clamped before the comparison, so pushing a control past the limit while already at 0.9
    // emits nothing.
    opacity = std::clamp(opacity, 0.1, 0.9);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    emit styleChanged();
}

void PictureEditorScreenState::setThickness(double thickness)
{
    thickness = std::clamp(thickness, 2.0, 30.0);
    if (thickness == thickness_)
        return;
    thickness_ = thickness;
    emit styleChanged();
}

QVariantList PictureEditorScreenState::pointsVariant() const
{
    QVariantList out;
    out.reserve(points_.size());
    for (const Point& p : points_)
        out.append(QPointF(p.x, p.y));
    return out;
}

QVariantList PictureEditorScreenState::swatches()
{
    // Green, red, blue and orange, shade 500.
    QVariantList out;
    for (const QRgb argb : {0xFF4CAF50u, 0xFFF44336u, 0xFF2196F3u, 0xFFFF9800u})
        out.append(QVariant::fromValue(QColor::fromRgba(argb)));
    return out;
}

void PictureEditorScreenState::setSaving(bool saving)
{
    if (saving == saving_)
        return;
    saving_ = saving;
    emit savingChanged();
}

// Notifies without comparing, unlike the other setters.
void PictureEditorScreenState::setPoints(QList<Point> points)
{
    points_ = std::move(points);
    emit pointsChanged();
}

void PictureEditorScreenState::setImageSize(std::optional<QSizeF> size)
{
    if (size == imageSize_)
        return;
    imageSize_ = size;
    emit imageSizeChanged();
}

// Without a picture size the points are plain view coordinates, so the area becomes the size they
// are measured against. That gives resolveImageSize() a basis to scale from later.
void PictureEditorScreenState::adoptAreaAsImageSize()
{
    if (!imageSize_)
        setImageSize(areaSize_);
}

// Affects only how later positions are converted. Points already drawn are in picture coordinates
// and need no change when the view is resized.
void PictureEditorScreenState::setAreaSize(double width, double height)
{
    areaSize_ = QSizeF(width, height);
}

void PictureEditorScreenState::press(double x, double y)
{
    if (saving_ || closed_)
        return;
    const QPointF p = toOriginal(QPointF(x, y));
    if (shape_ == QLatin1String("box")) {
        // Two equal corners make an empty box; dragUpdate() moves the last one while the first
        // stays fixed.
        setPoints({Point{p.x(), p.y()}, Point{p.x(), p.y()}});
        return;
    }
    adoptAreaAsImageSize();
    QList<Point> next = points_;
    next.append(Point{p.x(), p.y()});
    setPoints(std::move(next));
}

// Starts over in both shapes: a drag discards the points collected by earlier presses.
void PictureEditorScreenState::dragStart(double x, double y)
{
    if (saving_ || closed_)
        return;
    const QPointF p = toOriginal(QPointF(x, y));
    adoptAreaAsImageSize();
    QList<Point> next{Point{p.x(), p.y()}};
    if (shape_ == QLatin1String("box"))
        next.append(Point{p.x(), p.y()});
    setPoints(std::move(next));
}

// A box keeps two points, in the order drawn: dragging from (50, 40) to (10, 10) leaves the larger
// corner first. A region grows by one point per move.
void PictureEditorScreenState::dragUpdate(double x, double y)
{
    if (saving_ || closed_)
        return;
    const QPointF p = toOriginal(QPointF(x, y));
    QList<Point> next = points_;
    if (shape_ == QLatin1String("box")) {
        // Without a started box there is no corner to move, and last() must not be called on an
        // empty list.
        if (next.isEmpty())
            return;
        next.last() = Point{p.x(), p.y()};
    } else {
        next.append(Point{p.x(), p.y()});
    }
    setPoints(std::move(next));
}

QVariantMap PictureEditorScreenState::pendingDraft() const
{
    QVariantList points;
    for (const Point& p : points_)
        points.append(QVariantMap{{"x", p.x}, {"y", p.y}});
    // A box made by a press alone does not adopt the area, so imageSize_ can still be empty here;
    // its points are then in view coordinates and the area is their matching size.
    const QSizeF size = imageSize_.value_or(areaSize_);
    QVariantMap d{{"bytes", imageBytes_}, {"label", label_},           {"type", type_},
                  {"points", points},     {"drawWidth", size.width()}, {"drawHeight", size.height()},
                  {"shape", shape_},      {"colorHex", colorHex()},    {"opacity", opacity_}};
    // Empty text is left out too, although title() goes by the presence of an id alone.
    if (editingId_ && !editingId_->isEmpty())
        d.insert(QStringLiteral("editingId"), *editingId_);
    return d;
}

// The first result wins. The opener tells the outcomes apart by it: "pending" carries a draft,
// "updated" means the server has the region, and an invalid value means cancelled.
void PictureEditorScreenState::close(const QVariant& result)
{
    if (closed_)
        return;
    // Set before the signal, so a handler that calls close() again changes nothing.
    closed_ = true;
    result_ = result;
    emit closeRequested(result);
}

void PictureEditorScreenState::saveDraft()
{
    if (saving_ || closed_)
        return;
    if (points_.isEmpty()) {
        MessageService::show(QStringLiteral("Draw a region first"));
        return;
    }
    close(QVariantMap{{"pending", pendingDraft()}});
}

// Refused during a send, whose own outcome then decides whether the page closes.
void PictureEditorScreenState::cancel()
{
    if (saving_)
        return;
    close(QVariant());
}

void PictureEditorScreenState::save()
{
    spawnGuarded(
        [self = QPointer<PictureEditorScreenState>(this)]() -> QCoro::Task<> {
            // The page may be gone by the time this runs, so self is checked before use and not
            // touched after the wait.
            if (!self)
                co_return;
            auto run = self->runSave();
            co_await run;
        },
        QStringLiteral("pictureEditor.save"));
}

QCoro::Task<> PictureEditorScreenState::runSave()
{
    if (closed_)
        co_return;
    if (points_.isEmpty()) {
        MessageService::show(QStringLiteral("Draw a region first"));
        co_return;
    }
    // Where a direct save is not possible, the picture goes back to the opener as a draft.
    if (!canSave()) {
        saveDraft();
        co_return;
    }
    // Gives the action access to saving_ through setSaving(), so the view is notified and drawing
    // and cancel() are blocked while it is set.
    const BusyFlag<PictureEditorScreenState> flag{[](const PictureEditorScreenState& s) { return s.saving(); },
                                                  [](PictureEditorScreenState& s, bool v) { s.setSaving(v); }};
    auto run = runScreenAction<PictureEditorScreenState>(
        this, flag, [](QPointer<PictureEditorScreenState> self) { return self->saveBody(); });
    co_await run;
}

QCoro::Task<> PictureEditorScreenState::saveBody()
{
    const QPointer<PictureEditorScreenState> self(this);
    const QSizeF size = imageSize_.value_or(areaSize_);
    // The points and style are copied into the task's parameters, so the send does not depend on
    // this object staying alive. A thrown error becomes the false given as fallback.
    auto send =
        orFallback(picture_editor_screen_state::sendRegion(editingId_.value_or(QString()), points_, colorHex(), shape_,
                                                           type_, size.height(), size.width(), opacity_),
                   false);
    const bool sent = co_await send;
    // The page can be destroyed during the send; from here on members may be used only if it still
    // exists.
    if (!self)
        co_return;
    // After a failure the page stays open with its points, so the user can save again.
    if (!sent) {
        MessageService::show(QStringLiteral("Update failed"));
        co_return;
    }
    // Calls close() directly, which works while saving_ is still set; cancel() would refuse.
    close(QVariantMap{{"updated", true}});
}

}  // namespace casoru
