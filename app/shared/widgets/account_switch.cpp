#include "app/shared/widgets/account_switch.h"

#include <functional>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/crash_reporter.h"
#include "app/services/call_history_store.h"
#include "app/services/call_manager.h"
#include "app/services/caller_name_cache.h"
#include "app/services/camera_frame_service.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/services/unread_service.h"

namespace casoru {

namespace {

std::function<void(const QString&)>& observer()
{
    static std::function<void(const QString&)> o;
    return o;
}

using Step = AccountTeardown::Step;

QCoro::Task<> done()
{
    co_return;
}

std::vector<Step> serviceStepsBefore()
{
    return {
        {QStringLiteral("SignalRService.disconnectAll"), [] { return SignalRService::disconnectAll(); }},
        {QStringLiteral("CameraFrameService.disconnect"), [] { return CameraFrameService::instance().disconnect(); }},
        {QStringLiteral("MqttService.disconnect"),
         [] {
             // Completes at once; nobody waits for it.
             spawnGuarded(MqttService::instance().disconnect(), QStringLiteral("switch.mqtt"));
             return done();
         }},
        {QStringLiteral("CallManager.reconnectForAccountSwitch"),
         [] { return CallManager::instance().reconnectForAccountSwitch(); }},
        {QStringLiteral("DMSSignalRService.disconnect"), [] { return DMSSignalRService::instance().disconnect(); }},
    };
}

std::vector<Step> serviceStepsAfter()
{
    return {
        {QStringLiteral("CallerNameCache.clear"),
         [] {
             CallerNameCache::clear();
             return done();
         }},
        {QStringLiteral("CallHistoryStore.reset"),
         [] {
             CallHistoryStore::instance().reset();
             return done();
         }},
        {QStringLiteral("UnreadService.reset"),
         [] {
             UnreadService::instance().reset();
             return done();
         }},
    };
}

struct Teardown {
    std::vector<Step> steps;
    QStringList names;
    std::function<void()> restartFeatures;

    void build(std::vector<Step> featureSteps)
    {
        steps = serviceStepsBefore();
        for (Step& step : featureSteps)
            steps.push_back(std::move(step));
        for (Step& step : serviceStepsAfter())
            steps.push_back(std::move(step));
        names.clear();
        for (const Step& step : steps)
            names << step.name;
    }
};

Teardown& teardown()
{
    static Teardown t = [] {
        Teardown fresh;
        fresh.build({});
        return fresh;
    }();
    return t;
}

}  // namespace

const QStringList& AccountTeardown::stepNames()
{
    return teardown().names;
}

void AccountTeardown::setFeatureSteps(std::vector<Step> steps, std::function<void()> restartFeatures)
{
    teardown().build(std::move(steps));
    teardown().restartFeatures = std::move(restartFeatures);
}

void AccountTeardown::setStepObserverForTests(std::function<void(const QString&)> o)
{
    observer() = std::move(o);
}

QCoro::Task<> AccountTeardown::run()
{
    // A copy: a step may not change the table under the loop.
    const std::vector<Step> steps = teardown().steps;
    for (const Step& step : steps) {
        try {
            if (observer())
                observer()(step.name);
            co_await step.run();
        } catch (...) {
            debugPrint(QStringLiteral("[AccountSwitch] teardown step %1 failed: %2")
                           .arg(step.name, describeException(std::current_exception())));
        }
    }
}

AccountTeardown::Snapshot AccountTeardown::snapshot()
{
    Snapshot s;
    s.mqttWanted = MqttService::instance().isWanted();
    s.cameraFeedConnected = CameraFrameService::instance().isConnected();
    return s;
}

void AccountTeardown::restart(const Snapshot& before)
{
    debugPrint(QStringLiteral("[AccountSwitch] switch failed; restarting the realtime services"));
    spawnGuarded(CallManager::instance().initialize(), QStringLiteral("switch.restore.calls"));
    RealtimeWarmup::warm();
    if (before.mqttWanted)
        spawnGuarded(MqttService::instance().connect(), QStringLiteral("switch.restore.mqtt"));
    if (before.cameraFeedConnected)
        spawnGuarded(CameraFrameService::instance().ensureConnected(), QStringLiteral("switch.restore.frames"));
    if (teardown().restartFeatures)
        teardown().restartFeatures();
    spawnGuarded(CallerNameCache::warmUp(), QStringLiteral("switch.restore.callers"));
}

void authNavigationBreadcrumb(const QString& message, const nlohmann::ordered_json& data)
{
    Breadcrumb crumb;
    crumb.timestamp = Clock::instance().now();
    crumb.message = message;
    crumb.category = QStringLiteral("auth");
    crumb.type = QStringLiteral("navigation");
    crumb.level = ReportLevel::info;
    crumb.data = data;
    CrashReporter::instance().addBreadcrumb(std::move(crumb));
}

}  // namespace casoru
