#include "app/splash.h"

#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/main.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/services/caller_name_cache.h"
#include "app/services/local_ai_runner_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/push_registration.h"

namespace casoru {

namespace {
namespace {
struct TestStepsSlot {
    std::optional<SplashSteps> value;
};
}  // namespace

std::optional<SplashSteps>& testSteps()
{
    return ServiceRegistry::current().state<TestStepsSlot>().value;
}
struct ChecksEnabled {
    bool value = true;
};

bool& checksEnabled()
{
    return ServiceRegistry::current().state<ChecksEnabled>().value;
}
}  // namespace

bool SplashState::hasStepsForTesting()
{
    return testSteps().has_value();
}

void SplashState::setChecksEnabledForTesting(bool enabled)
{
    checksEnabled() = enabled;
}

void SplashState::setRoute(QObject* route)
{
    if (route_ == route)
        return;
    route_ = route;
    emit routeChanged();
}

SplashSteps SplashSteps::defaults()
{
    SplashSteps s;
    s.readSession = []() -> QCoro::Task<SessionRecord> {
        co_await startupAccountChecksDone();
        co_return co_await AuthStorage::read();
    };
    s.registerPush = [](const QString& userId) {
        spawnGuarded(registerPushToken(userId), QStringLiteral("splash.push"));
    };
    s.openGrace = [] { ApiClient::beginColdStartGrace(); };
    s.endGrace = [] { ApiClient::endColdStartGrace(); };
    s.hasUsableSession = [] { return ApiClient::hasUsableSession(); };
    s.startLocalAiRunner = [] {
        spawnGuarded(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("splash.ai_runner"));
    };
    s.warmCallerNames = [] { spawnGuarded(CallerNameCache::warmUp(), QStringLiteral("splash.caller_names")); };
    s.initCallManager = [] { spawnGuarded(CallManager::instance().initialize(), QStringLiteral("splash.calls")); };
    s.warmRealtime = [] { RealtimeWarmup::warm(); };
    s.consumeStoredCallPayload = []() -> QCoro::Task<bool> {
        const auto payload = co_await CallPushBridge::consumeStoredPayload();
        co_return payload.has_value();
    };
    s.ensureCallConsoleVisible = [] { return CallPushBridge::ensureCallConsoleVisible(); };
    s.markAppReady = [] { AppLinkService::instance().markAppReady(); };
    s.replaceWith = [](QObject* splashRoute, const QString& route) {
        NavigatorState* nav = NavigatorState::root();
        if (!nav)
            return;
        // The first page after the splash is there at once: a fade from the
        // loading state would only keep the window drawing while it starts.
        RouteEntry first = nav->resolve(route);
        first.instant = true;
        if (auto* own = qobject_cast<Route*>(splashRoute))
            nav->replaceRoute(own, std::move(first));
        else
            nav->pushReplacement(std::move(first));
    };
    return s;
}

SplashState::SplashState(QObject* parent) : QObject(parent) {}

void SplashState::setStepsForTesting(std::optional<SplashSteps> steps)
{
    testSteps() = std::move(steps);
}

void SplashState::start()
{
    if (started_ || !checksEnabled())
        return;
    started_ = true;
    // Once the splash is on screen, not while its page is still being built:
    // the check may replace that page at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Failures are not caught here: they reach the error guard, and
            // the splash stays on screen.
            spawnGuarded(check(QPointer<SplashState>(this), testSteps().value_or(SplashSteps::defaults())),
                         QStringLiteral("splash.check"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> SplashState::check(QPointer<SplashState> self, SplashSteps steps)
{
    const SessionRecord session = co_await steps.readSession();
    const QString userId = session.userId.value_or(QString());
    if (!userId.isEmpty())
        steps.registerPush(userId);
    if (!self)
        co_return;

    const QString token = session.token.value_or(QString());
    if (!token.isEmpty()) {
        steps.openGrace();
        const bool usable = co_await steps.hasUsableSession();
        if (!self) {
            steps.endGrace();
            co_return;
        }
        if (usable) {
            steps.startLocalAiRunner();
            steps.warmCallerNames();
            steps.initCallManager();
            steps.warmRealtime();
            const bool storedCall = co_await steps.consumeStoredCallPayload();
            if (!self)
                co_return;
            steps.replaceWith(self->route(), QStringLiteral("/dashboard"));
            steps.markAppReady();
            if (storedCall)
                co_await steps.ensureCallConsoleVisible();
            co_return;  // the grace runs out by itself
        }
        steps.endGrace();
    }
    steps.replaceWith(self->route(), QStringLiteral("/login"));
    steps.markAppReady();
}

}  // namespace casoru
