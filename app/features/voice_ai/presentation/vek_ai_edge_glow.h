#pragma once
// The assistant's soft glow along the window's edges: a rounded outline,
// blurred, in one colour. The blur of a stroke this wide is far too costly
// for every frame, so the glow is rendered once into a texture and drawn
// from it; it is rendered again only when its colour, intensity or size
// change. The item takes no input.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace casoru {

// The glow's measures on a canvas, in logical pixels.
struct EdgeGlowGeometry {
    qreal thickness = 0;  // larger of 10 and 4.5 % of the shorter side
    qreal stroke = 0;     // thickness × intensity
    qreal inset = 0;      // 0.4 × stroke, on every side
    qreal radius = 0;     // 12 % of the shorter side
    qreal sigma = 0;      // of the blur: 0.9 × stroke

    static EdgeGlowGeometry of(qreal width, qreal height, qreal intensity);
};

class VekAiEdgeGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal intensity READ intensity WRITE setIntensity NOTIFY intensityChanged)
    // How many times the glow was rendered.
    Q_PROPERTY(int renderCount READ renderCount NOTIFY rendered)
public:
    explicit VekAiEdgeGlow(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal intensity() const { return intensity_; }
    void setIntensity(qreal intensity);
    int renderCount() const { return renderCount_; }

    // The glow at a size, alone (what the item shows, at the scale it is
    // rendered at; `scale` reads that scale).
    static QImage render(const QColor& color, qreal intensity, QSizeF size, qreal* scale = nullptr);

signals:
    void colorChanged();
    void intensityChanged();
    void rendered();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void invalidate();

    QColor color_;
    qreal intensity_ = 0;
    QImage image_;
    QColor imageColor_;
    qreal imageIntensity_ = -1;
    QSizeF imageSize_;
    int renderCount_ = 0;
    bool textureStale_ = false;
};

}  // namespace casoru
