/*
 * Holds the assistant's current state and derives the glow's strength and colour from its position
 * in the enum. One controller from the service registry serves C++ callers and QML alike, so a
 * setActivity() from either side of the app reaches the bound glow through activityChanged().
 */
#include "app/features/voice_ai/domain/vek_ai_activity.h"

#include <QQmlEngine>

#include "app/core/service_registry.h"

namespace casoru {

VekAiActivityController& VekAiActivityController::instance()
{
    return ServiceRegistry::current().get<VekAiActivityController>();
}

VekAiActivityController::VekAiActivityController(QObject* parent) : QObject(parent) {}

void VekAiActivityController::setActivity(VekAiActivity activity)
{
    if (activity_ == activity)
        return;
    activity_ = activity;
    emit activityChanged();
}

qreal VekAiActivityController::intensityFor(int position)
{
    if (position <= 0)
        return 0;
    if (position == 1)
        return 0.55;
    if (position == 2)
        return 0.7;
    return 0.9;
}

QColor VekAiActivityController::colorFor(int position, const QColor& primary, const QColor& secondary)
{
    if (position <= 1)
        return primary;
    if (position == 2) {
        const auto mid = [](float a, float b) { return (a + b) / 2; };
        // Each channel is averaged, alpha included: red 0.2 and 0.6 give 0.4.
        return QColor::fromRgbF(mid(primary.redF(), secondary.redF()), mid(primary.greenF(), secondary.greenF()),
                                mid(primary.blueF(), secondary.blueF()), mid(primary.alphaF(), secondary.alphaF()));
    }
    return secondary;
}

VekAiActivityController* VekAiActivitySingleton::create(QQmlEngine*, QJSEngine*)
{
    VekAiActivityController* controller = &VekAiActivityController::instance();
    // Without this the QML engine would take ownership of the singleton and delete it, though the
    // registry still hands it out.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

}  // namespace casoru
