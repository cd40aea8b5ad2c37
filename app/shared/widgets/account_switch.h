#pragma once
// Releasing what the signed-in account holds before another account takes
// over (a switch, or "Add account"), and bringing it back when a switch fails.
//
//   co_await AccountTeardown::run();      // every step, strictly in order
//
// Every step runs even when an earlier one failed; a failure is ignored.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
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
    // wanted, snapshot feed when it was connected, the background face
    // watcher when it ran, AI host when enabled, caller names).
    struct Snapshot {
        bool mqttWanted = false;
        bool cameraFeedConnected = false;
        bool faceWatcherRunning = false;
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

#include "app/shared/services/account_store.h"

namespace casoru {

// The account operations of the switcher, apart from any view:
//
//   const auto kept = co_await AccountSwitchService::switchTo(id);
//   if (kept) { ...still the same account, *kept listed... }
//   co_await AccountSwitchService::addAccount();          // → the login page
//   QList<SavedAccount> left = co_await AccountSwitchService::removeAccount(account);
class AccountSwitchService {
public:
    // Makes a saved account the active one: releases the current account,
    // activates the other, renews its session and opens its dashboard
    // (none is answered). An account that cannot be restored is refused
    // before anything is released; when the switch fails the current account
    // comes back, its dashboard opens afresh, the user is told, and the
    // saved accounts that remain are answered.
    static QCoro::Task<std::optional<QList<SavedAccount>>> switchTo(QString userId);
    // Keeps the current session among the saved accounts, releases what it
    // holds and opens the login page for another account.
    static QCoro::Task<> addAccount();
    // Forgets a saved account, its saved sign-in and (in the background) its
    // session at the backend; answers the accounts that remain. With none
    // left the stored session goes too and the login page opens.
    static QCoro::Task<QList<SavedAccount>> removeAccount(SavedAccount account);
};

// A crash-report breadcrumb of category "auth", type "navigation", level info.
void authNavigationBreadcrumb(const QString& message, const nlohmann::ordered_json& data = nullptr);
}  // namespace casoru
