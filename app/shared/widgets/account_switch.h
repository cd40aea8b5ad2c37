#pragma once
// Releasing what the signed-in account holds before another account takes
// over (a switch, or "Add account"), and bringing it back when a switch fails.
//
//   co_await AccountTeardown::run();      // eleven steps, strictly in order
//
// Every step runs even when an earlier one failed; a failure is ignored.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace casoru {

class AccountTeardown {
public:
    // The steps' names, in the order they run.
    static const QStringList& stepNames();

    static QCoro::Task<> run();

    // The account that was to be left stays: its realtime services and
    // caches start again (call engine, direct-message hub, MQTT when it was
    // wanted, snapshot feed when it was connected, AI host when enabled,
    // caller names).
    struct Snapshot {
        bool mqttWanted = false;
        bool cameraFeedConnected = false;
    };
    static Snapshot snapshot();
    static void restart(const Snapshot& before);

    // Tests: called with each step's name just before it runs, inside the
    // step's failure guard (a throwing observer counts as that step failing).
    static void setStepObserverForTests(std::function<void(const QString& step)> observer);

    struct Step {
        QString name;
        std::function<QCoro::Task<>()> run;
    };
    // The features sit above this layer, so start-up hands over what they
    // release (run after the direct-message hub is down, before the caller
    // names go) and what brings them back after a failed switch.
    static void setFeatureSteps(std::vector<Step> steps, std::function<void()> restartFeatures);
};

}  // namespace casoru

#include <nlohmann/json.hpp>

namespace casoru {
// A crash-report breadcrumb of category "auth", type "navigation", level info.
void authNavigationBreadcrumb(const QString& message, const nlohmann::ordered_json& data = nullptr);
}  // namespace casoru
