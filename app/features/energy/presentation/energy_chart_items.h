#pragma once
// The painted parts of the energy charts: the donut ring, the ring badge of
// a live-power row and the stacked bar of a socket, and the palette object
// the chart controls read their colours from. Each draws from its inputs
// only and repaints only when a change alters the picture.
//
//   EnergyPalette { id: pal; ko: Ko }            // pal.colors[i], pal.track
//   EnergyDonutRing { segments: [...]; palette: pal.colors; trackColor: pal.track }
//   RingBadge { fraction: 0.5; color: pal.colors[0]; trackColor: pal.track }
//   EnergyStackedBar { active: 40; standby: 10; maximum: 80; ... }

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/design_system/casoru_theme_state.h"
#include "app/features/energy/presentation/energy_charts.h"

namespace casoru {

class EnergyPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::Ko* ko READ ko WRITE setKo NOTIFY changed)
    Q_PROPERTY(QVariantList colors READ colors NOTIFY changed)
    Q_PROPERTY(QColor track READ track NOTIFY changed)
    // The socket bars' active and standby colours: palette colours 0 and 3.
    Q_PROPERTY(QColor active READ active NOTIFY changed)
    Q_PROPERTY(QColor standby READ standby NOTIFY changed)
public:
    explicit EnergyPalette(QObject* parent = nullptr);

    Ko* ko() const { return ko_; }
    void setKo(Ko* ko);
    QVariantList colors() const;
    QColor track() const { return track_; }
    QColor active() const { return colors_.value(0); }
    QColor standby() const { return colors_.value(3); }

signals:
    void changed();

private:
    void refresh();

    QPointer<Ko> ko_;
    QList<QColor> colors_;
    QColor track_;
};

class EnergyDonutRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // [{label, value}]
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY changed)
    Q_PROPERTY(QVariantList palette READ palette WRITE setPalette NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
public:
    explicit EnergyDonutRing(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QVariantList segments() const { return segments_; }
    void setSegments(const QVariantList& segments);
    QVariantList palette() const;
    void setPalette(const QVariantList& palette);
    QColor trackColor() const { return track_; }
    void setTrackColor(const QColor& color);

    const QList<energy_chart::Arc>& arcs() const { return arcs_; }
    // Paintings asked for since the item was made.
    int repaints() const { return repaints_; }

signals:
    void changed();

private:
    void repaint();

    QVariantList segments_;
    QList<energy_chart::Arc> arcs_;
    QList<QColor> palette_;
    QColor track_;
    int repaints_ = 0;
};

class RingBadge : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
public:
    explicit RingBadge(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    // Limited to 0..1.
    qreal fraction() const { return fraction_; }
    void setFraction(qreal fraction);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor trackColor() const { return track_; }
    void setTrackColor(const QColor& color);

signals:
    void changed();

private:
    qreal fraction_ = 0;
    QColor color_;
    QColor track_;
};

class EnergyStackedBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(qreal standby READ standby WRITE setStandby NOTIFY changed)
    // The largest total of the chart: a bar of it fills the width.
    Q_PROPERTY(qreal maximum READ maximum WRITE setMaximum NOTIFY changed)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor NOTIFY changed)
    Q_PROPERTY(QColor standbyColor READ standbyColor WRITE setStandbyColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
public:
    explicit EnergyStackedBar(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    qreal active() const { return active_; }
    void setActive(qreal v);
    qreal standby() const { return standby_; }
    void setStandby(qreal v);
    qreal maximum() const { return maximum_; }
    void setMaximum(qreal v);
    QColor activeColor() const { return activeColor_; }
    void setActiveColor(const QColor& c);
    QColor standbyColor() const { return standbyColor_; }
    void setStandbyColor(const QColor& c);
    QColor trackColor() const { return track_; }
    void setTrackColor(const QColor& c);

signals:
    void changed();

private:
    qreal active_ = 0;
    qreal standby_ = 0;
    qreal maximum_ = 0;
    QColor activeColor_;
    QColor standbyColor_;
    QColor track_;
};

}  // namespace casoru
