#pragma once
// What the assistant is doing at the moment, for the glow along the
// window's edges: idle shows nothing; the later states glow stronger in
// their order.
//
//   VekAiActivityController::instance().setActivity(VekAiActivity::listening);

#include <QColor>
#include <QObject>
// A singleton with a create function needs the engine declared.
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace casoru {

enum class VekAiActivity { idle, listening, thinking, speaking };

class VekAiActivityController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activity READ activityPosition NOTIFY activityChanged)
    Q_PROPERTY(qreal intensity READ intensity NOTIFY activityChanged)
public:
    static VekAiActivityController& instance();
    // Made by the application's root; not default-made, so that QML asks
    // the singleton's create() for this one.
    explicit VekAiActivityController(QObject* parent);

    VekAiActivity activity() const { return activity_; }
    int activityPosition() const { return static_cast<int>(activity_); }
    void setActivity(VekAiActivity activity);
    qreal intensity() const { return intensityFor(activityPosition()); }

    // The glow's strength for a state by its position: 0, 0.55, 0.7, then 0.9.
    static qreal intensityFor(int position);
    // Its colour: the primary colour for idle and the first state, halfway
    // to the secondary for the second, the tertiary (here the secondary,
    // which this colour scheme stands in for it with) from the third on.
    static QColor colorFor(int position, const QColor& primary, const QColor& secondary);
    Q_INVOKABLE QColor glowColor(int position, const QColor& primary, const QColor& secondary) const
    {
        return colorFor(position, primary, secondary);
    }

signals:
    void activityChanged();

private:
    VekAiActivity activity_ = VekAiActivity::idle;
};

struct VekAiActivitySingleton {
    Q_GADGET
    QML_FOREIGN(casoru::VekAiActivityController)
    QML_NAMED_ELEMENT(VekAiActivity)
    QML_SINGLETON
public:
    static VekAiActivityController* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
