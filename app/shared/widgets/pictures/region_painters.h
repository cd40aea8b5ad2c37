#pragma once
// The drawn region of a training picture, stacked over the picture: a box
// (BoxPainter) or an outline (PolylinePainter), its points given in the space
// of `basis` and fitted into the item the way the picture under it is.
//
//   BoxPainter {
//       anchors.fill: picture
//       variant: RegionPainter.Editor
//       points: st.points                 // list of points or {x, y} maps
//       color: st.color; fillOpacity: st.opacity; strokeWidth: st.thickness
//       basis: st.imageSize               // empty: the points are the item's own
//       fit: RegionPainter.Contain
//   }
//
// Each screen has its own look (`variant`): the uploads screen strokes in the
// region's colour, the AI detector screen and the editor outline the region
// in white and black so it shows on any picture. The AI detector look maps
// through its basis always, and draws nothing for a basis with an empty side.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPainter;

namespace casoru {

class RegionPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("use BoxPainter or PolylinePainter")
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(double fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY styleChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY styleChanged)
    Q_PROPERTY(QSizeF basis READ basis WRITE setBasis NOTIFY styleChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY styleChanged)
    Q_PROPERTY(Variant variant READ variant WRITE setVariant NOTIFY styleChanged)
    Q_PROPERTY(bool closed READ closed WRITE setClosed NOTIFY styleChanged)

public:
    // How the basis is fitted into the item; the other fit modes of a
    // picture (fit width, fit height, scale down, none) draw as Contain.
    enum Fit { Fill, Contain, Cover, FitWidth, FitHeight, ScaleDown, None };
    Q_ENUM(Fit)
    enum Variant { Uploads, AiDetector, Editor };
    Q_ENUM(Variant)

    explicit RegionPainter(QQuickItem* parent = nullptr);

    QVariantList points() const { return pointsVariant_; }
    void setPoints(const QVariantList& points);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double fillOpacity() const { return opacity_; }
    void setFillOpacity(double opacity);
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width);
    QSizeF basis() const { return basis_; }
    void setBasis(const QSizeF& basis);
    Fit fit() const { return fit_; }
    void setFit(Fit fit);
    Variant variant() const { return variant_; }
    void setVariant(Variant variant);
    bool closed() const { return closed_; }
    void setClosed(bool closed);

    const QList<QPointF>& pointList() const { return points_; }

    // The canvas position of a basis point: the mapping both painters share.
    // Nothing when the variant draws nothing for this basis.
    static std::optional<QPointF> map(QPointF point, QSizeF canvas, QSizeF basis, Fit fit, Variant variant);

    // Draws the region onto a canvas of the given size.
    virtual void paintRegion(QPainter& painter, QSizeF canvas) const;
    void paint(QPainter* painter) override;

signals:
    void pointsChanged();
    void styleChanged();

protected:
    // The mapped points, or nothing when this basis draws nothing.
    std::optional<QList<QPointF>> mapped(QSizeF canvas) const;
    static QColor withAlpha(QColor colour, double alpha);
    void restyle();

    QList<QPointF> points_;
    QVariantList pointsVariant_;
    QColor color_ = QColor::fromRgba(0xFF4CAF50);
    double opacity_ = 0.3;
    double strokeWidth_ = 2;
    QSizeF basis_;
    Fit fit_ = Contain;
    Variant variant_ = Editor;
    bool closed_ = true;
};

class BoxPainter : public casoru::RegionPainter {
    Q_OBJECT
    QML_ELEMENT
public:
    using RegionPainter::RegionPainter;
    void paintRegion(QPainter& painter, QSizeF canvas) const override;
};

class PolylinePainter : public casoru::RegionPainter {
    Q_OBJECT
    QML_ELEMENT
public:
    using RegionPainter::RegionPainter;
    void paintRegion(QPainter& painter, QSizeF canvas) const override;
};

}  // namespace casoru
