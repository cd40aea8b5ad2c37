#pragma once
// Every link the desktop hands the application — the one it was launched
// with and each one delivered while it runs — becomes an action: start a
// call, run a shortcut, come back from a wallet top-up, open an invitation,
// open a screen named by a path, or finish an outside sign-in by exchanging
// its code for a session.
//
// Start-up:
//   LocalDeepLinkSource::instance().claim(args)   // before the UI; Forwarded: exit
//   AppLinkService::instance().initialize();      // background services step
//   AppLinkService::instance().markAppReady();    // the splash, after "/dashboard" or "/login"
//
// Screens are opened only through the whitelist and pattern of
// deep_link_paths.h; links that come before the splash has decided wait in a
// queue of one (the newest wins).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/shared/services/link_confirmer.h"
#include "app/shared/services/link_repeat_guard.h"

namespace casoru {

class DeepLinkSource;

// The parts of other subsystems a link acts through. Each subsystem installs
// its own entries; reset() puts back the ones that exist in this build.
struct AppLinkHooks {
    // Forgets the remembered profile and records the account (after a sign-in).
    std::function<QCoro::Task<>()> afterSignIn;
    // Calls: brings the call console up and places the call; throws on failure.
    std::function<QCoro::Task<>(QString target, bool video)> startCall;
    std::function<QCoro::Task<>()> ensureCallConsoleVisible;
    std::function<QCoro::Task<>()> initializeCalls;
    // Whether a call invite stored while the application was closed was found.
    std::function<QCoro::Task<bool>()> consumeStoredCallPayload;
    // Shortcuts: the shown name of a stored shortcut, and running it.
    std::function<QString(QString id)> shortcutName;
    std::function<QCoro::Task<>(QString id)> runShortcut;
};

class AppLinkService : public QObject {
    Q_OBJECT
public:
    static constexpr auto kInitialLinkKey = "app_link_initial_consumed_v1";

    static AppLinkService& instance();
    // Made by the application's root (app/app_services.cpp).
    AppLinkService();

    // Starts listening to `source` (the desktop's by default); once per process.
    void initialize(DeepLinkSource* source = nullptr);
    // The splash has requested "/dashboard" or "/login": the queued path opens.
    void markAppReady();
    bool isAppReady() const { return appReady_; }

    static std::optional<QString> resolveDeepLinkPath(const QString& text);
    static bool isTabRootRoute(const QString& path);

    // Exchanges an authorisation code for a session and stores it; never throws.
    static QCoro::Task<bool> exchangeOAuthCode(QString code, std::optional<QString> codeVerifier,
                                               std::optional<QString> provider);

    // Acts on one link.
    QCoro::Task<> handleLink(QUrl link);
    // The launch link, unless it is a replay of the last one handled.
    QCoro::Task<> handleInitialLink();

    AppLinkHooks& hooks() { return hooks_; }
    // Who asks the user before a call or a shortcut runs (the root screen's
    // dialog); without one every such link is declined.
    void setConfirmer(LinkConfirmer* confirmer) { confirmer_ = confirmer; }
    // The path waiting for the splash, if any.
    std::optional<QString> queuedPath() const { return queued_; }

    // Back to the state of a fresh process (tests).
    void reset();
    static AppLinkHooks defaultHooks();
    // The layers above add their entries to the defaults (start-up wiring).
    static void setHookExtension(void (*extend)(AppLinkHooks&));

signals:
    // The splash has handed over: the start-up is past its session check.
    void appReady();

private:
    QCoro::Task<> handleCall(QUrl link);
    QCoro::Task<> handleShortcut(QUrl link);
    void handleWallet(const QUrl& link);
    void handleInvite(const QUrl& link);
    void handleOpen(const QUrl& link, bool webLink);
    QCoro::Task<> handleAuth(QUrl link);
    QCoro::Task<> completeSession(QString code, std::optional<QString> verifier, std::optional<QString> provider);

    void openOrQueue(const QString& path, const QString& queuedLine);
    QCoro::Task<> openPath(QString path);
    void openAfterNextFrame(const QString& path);
    bool isOwnWebHost(const QString& host) const;

    QCoro::Task<bool> confirm(LinkConfirmation question);

    AppLinkHooks hooks_;
    LinkConfirmer* confirmer_ = nullptr;
    QPointer<DeepLinkSource> source_;
    bool initialized_ = false;
    bool appReady_ = false;
    std::optional<QString> queued_;
    std::optional<QString> lastCode_;
    std::optional<QString> codeInFlight_;
    LinkRepeatGuard repeatGuard_;
};

}  // namespace casoru
