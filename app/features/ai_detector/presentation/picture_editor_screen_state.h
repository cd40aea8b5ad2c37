#pragma once
// The region editor of one training picture: a box or a free outline drawn
// over the picture, with its colour, opacity and thickness. Opened with
// `open(arguments)` from the route's screen arguments:
//   imageBytes, initialPoints ([{x, y}] or points), originalSize ({width,
//   height} or a size), shape, color (a colour or its text), opacity,
//   strokeWidth, label, type, editingId (text; absent or null for none).
// It closes (closeRequested) with nothing, {"updated": true} once the region
// of the stored picture `editingId` reached the server, or {"pending": D},
// a draft for the opener to keep.
//
// Points are kept in the picture's pixels once it is decoded (initial points
// given in `originalSize` are scaled to them); a pointer position in the
// drawing area maps onto the picture shown whole and centred there.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/faces/picture_item.h"

namespace casoru {

class NavigatorState;

class PictureEditorScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY openedChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY openedChanged)
    Q_PROPERTY(bool shapeLocked READ shapeLocked NOTIFY openedChanged)
    Q_PROPERTY(QVariantList shapeOptions READ shapeOptions NOTIFY openedChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY openedChanged)
    Q_PROPERTY(QString shape READ shape WRITE setShape NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(QString colorHex READ colorHex NOTIFY styleChanged)
    Q_PROPERTY(double fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY styleChanged)
    Q_PROPERTY(double thickness READ thickness WRITE setThickness NOTIFY styleChanged)
    Q_PROPERTY(QVariantList points READ pointsVariant NOTIFY pointsChanged)
    // Empty while the size the points refer to is unknown.
    Q_PROPERTY(QSizeF imageSize READ imageSizeOrEmpty NOTIFY imageSizeChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)

public:
    explicit PictureEditorScreenState(QObject* parent = nullptr);
    ~PictureEditorScreenState() override;

    Q_INVOKABLE void open(const QVariantMap& arguments);

    // Pushes the editor as a page of navigator with these arguments and
    // answers what it closed with (an invalid value when it closed with
    // nothing or the page went without closing).
    static QCoro::Task<QVariant> openAsPage(NavigatorState& navigator, QVariantMap arguments);
    // The same on the application's root navigator; nothing without one.
    static QCoro::Task<QVariant> openOnRoot(QVariantMap arguments);

    QString title() const;
    bool canSave() const { return editingId_ && !editingId_->isEmpty(); }
    bool shapeLocked() const;
    QVariantList shapeOptions() const;
    QUrl imageSource() const { return imageSource_; }
    QString shape() const { return shape_; }
    void setShape(const QString& shape);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QString colorHex() const;
    double fillOpacity() const { return opacity_; }
    void setFillOpacity(double opacity);
    double thickness() const { return thickness_; }
    void setThickness(double thickness);
    QVariantList pointsVariant() const;
    QList<Point> points() const { return points_; }
    std::optional<QSizeF> imageSize() const { return imageSize_; }
    QSizeF imageSizeOrEmpty() const { return imageSize_.value_or(QSizeF()); }
    QSizeF areaSize() const { return areaSize_; }
    bool saving() const { return saving_; }
    void setSaving(bool saving);
    static QVariantList swatches();

    // The drawing area's size at its last layout.
    Q_INVOKABLE void setAreaSize(double width, double height);
    // Pointer input in drawing-area coordinates: a tap, the start of a drag
    // (where the pointer went down) and each move of it.
    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void dragStart(double x, double y);
    Q_INVOKABLE void dragUpdate(double x, double y);

    // "Save": the region to the server for a stored picture, else a draft.
    Q_INVOKABLE void save();
    QCoro::Task<> runSave();
    // "Save as Draft".
    Q_INVOKABLE void saveDraft();
    // "Cancel".
    Q_INVOKABLE void cancel();

    bool closed() const { return closed_; }
    QVariant result() const { return result_; }

    // A drawing-area position in picture coordinates.
    QPointF toOriginal(QPointF position) const;
    static QList<Point> scalePoints(const QList<Point>& points, std::optional<QSizeF> from, QSizeF to);

signals:
    void openedChanged();
    void shapeChanged();
    void styleChanged();
    void pointsChanged();
    void imageSizeChanged();
    void savingChanged();
    // The view pops the page with result (null: no result).
    void closeRequested(const QVariant& result);

private:
    void resolveImageSize();
    void setPoints(QList<Point> points);
    void setImageSize(std::optional<QSizeF> size);
    void adoptAreaAsImageSize();
    void close(const QVariant& result);
    QVariantMap pendingDraft() const;
    QCoro::Task<> saveBody();

    QByteArray imageBytes_;
    QUrl imageSource_;
    QList<Point> initialPoints_;
    std::optional<QSizeF> originalSize_;
    QString givenShape_;
    QString label_;
    QString type_;
    std::optional<QString> editingId_;

    QList<Point> points_;
    std::optional<QSizeF> imageSize_;
    QString shape_ = QStringLiteral("region");
    QColor color_ = QColor::fromRgba(0xFF4CAF50);
    double opacity_ = 0.3;
    double thickness_ = 6;
    QSizeF areaSize_;
    bool saving_ = false;
    bool closed_ = false;
    QVariant result_;
};

}  // namespace casoru
