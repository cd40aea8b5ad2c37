/*
 * Turns links delivered by a DeepLinkSource into navigation, calls, shortcut runs and sign-ins.
 * initialize() connects to the source, starts it and then takes its initial link; every link
 * passes through handleLink(), which picks a handler by scheme and host. Invite and open links
 * become a path for openOrQueue(), which holds one path until markAppReady() and then lets
 * openPath() navigate. Starting a call or running a shortcut needs a yes from confirm() first,
 * while an auth redirect goes through the state check, the code exchange and completeSession().
 * Most handlers are coroutines, so the navigator is looked up again after a wait.
 */
#include "app/shared/services/app_link_service.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QUrlQuery>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/deep_link_source.h"
#include "app/platform/preferences_store.h"
#include "app/services/call_manager.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/deep_link_paths.h"
#include "app/shared/services/oauth_pkce.h"
#include "app/shared/services/user_service.h"

namespace casoru {

namespace {

// "The next frame": the retry when the navigator is not there yet.
constexpr qint64 kFrameMs = 16;
constexpr qint64 kDashboardDelayMs = 100;

void log(const QString& line)
{
    debugPrint(QStringLiteral("[AppLink] ") + line);
}

// Percent escapes come out as characters, so "a%2Fb" reads "a/b". A missing key and an empty value
// both answer an empty string; callers that must tell them apart ask hasQueryItem() first.
QString queryValue(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// The order of the keys is their priority, and a key that is present wins even when its value is
// empty: for "user=&userId=5" and {"user", "userId"} the answer is an empty string, not "5".
std::optional<QString> firstQueryValue(const QUrlQuery& query, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (query.hasQueryItem(QLatin1String(key)))
            return queryValue(query, QLatin1String(key));
    }
    return std::nullopt;
}

// The first path segment, decoded; none when the link has no path.
std::optional<QString> firstSegment(const QUrl& link)
{
    // Split while still encoded, decoded afterwards: "/a%2Fb/c" gives "a/b". Decoding first would
    // turn the escaped slash into a separator and give "a".
    const QString path = link.path(QUrl::FullyEncoded);
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    return QUrl::fromPercentEncoding(segments.first().toUtf8());
}

QString hostOf(const QString& base)
{
    return QUrl(base).host().toLower();
}

}  // namespace

AppLinkService& AppLinkService::instance()
{
    return ServiceRegistry::current().get<AppLinkService>();
}

AppLinkService::AppLinkService()
{
    reset();
}

void AppLinkService::reset()
{
    // Disconnected before the pointer is cleared; otherwise the old source would go on delivering
    // links to this object alongside the next one. The constructor also comes through here, with
    // no source yet.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_.clear();
    initialized_ = false;
    appReady_ = false;
    queued_.reset();
    lastCode_.reset();
    codeInFlight_.reset();
    repeatGuard_ = LinkRepeatGuard();
    hooks_ = defaultHooks();
}

namespace {
// Kept outside the service, so reset() does not lose it.
void (*g_extendHooks)(AppLinkHooks&) = nullptr;
}  // namespace

// Takes effect when defaultHooks() next runs. A service that already exists keeps its present
// hooks until reset().
void AppLinkService::setHookExtension(void (*extend)(AppLinkHooks&))
{
    g_extendHooks = extend;
}

// startCall, shortcutName and runShortcut are left empty here, which is why their callers test
// them before use. The extension runs last, so it can fill those in or replace the ones set above
// it.
AppLinkHooks AppLinkService::defaultHooks()
{
    AppLinkHooks hooks;
    // A failure to capture the account is swallowed, because the sign-in itself has already
    // succeeded by then.
    hooks.afterSignIn = []() -> QCoro::Task<> {
        UserService::clearCachedProfile();
        try {
            co_await AccountStore::captureActiveSession();
        } catch (const std::exception&) {
        }
    };
    hooks.initializeCalls = []() -> QCoro::Task<> { co_await CallManager::instance().initialize(); };
    hooks.ensureCallConsoleVisible = [] { return CallPushBridge::ensureCallConsoleVisible(); };
    // Only whether a payload was stored matters to completeSession(), which then brings up the
    // call console.
    hooks.consumeStoredCallPayload = []() -> QCoro::Task<bool> {
        co_return (co_await CallPushBridge::consumeStoredPayload()).has_value();
    };
    if (g_extendHooks)
        g_extendHooks(hooks);
    return hooks;
}

std::optional<QString> AppLinkService::resolveDeepLinkPath(const QString& text)
{
    // The casoru:: prefix selects the free function. Without it the name would find this member
    // again and recurse without end.
    return casoru::resolveDeepLinkPath(text);
}

bool AppLinkService::isTabRootRoute(const QString& path)
{
    return casoru::isTabRootRoute(path);
}

// Runs once until reset(). A null source means the process's own LocalDeepLinkSource, which must
// hold the primary role before links are taken from it.
void AppLinkService::initialize(DeepLinkSource* source)
{
    if (initialized_)
        return;
    initialized_ = true;
    if (!source) {
        auto& local = LocalDeepLinkSource::instance();
        // Start-up normally claims the link entry before the window shows; a
        // second launch that got this far still hands its link over and ends.
        if (!local.claimed() &&
            local.claim(QCoreApplication::arguments().mid(1)) != LocalDeepLinkSource::Role::Primary) {
            // Queued, because quit() has no effect before the event loop runs; this way the loop
            // ends as soon as it starts. source_ stays null, so this process handles no links.
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
            return;
        }
        source = &local;
    }
    source_ = source;
    // Both signals are connected before start(), so a link emitted during start() still reaches
    // handleLink().
    connect(source_, &DeepLinkSource::linkReceived, this,
            [this](const QUrl& link) { spawnGuarded(handleLink(link), QStringLiteral("app_link.handle")); });
    connect(source_, &DeepLinkSource::streamError, this, [](const QString&) { log(QStringLiteral("stream error")); });
    source_->start();
    spawnGuarded(handleInitialLink(), QStringLiteral("app_link.initial"));
}

QCoro::Task<> AppLinkService::handleInitialLink()
{
    try {
        const std::optional<QUrl> link = source_ ? source_->initialLink() : std::nullopt;
        if (!link)
            co_return;
        // An auth redirect is not compared with the stored link and its text, which carries a
        // one-time code, is not written to the preferences. Its repeats are caught by the code
        // check in handleAuth().
        const bool authRedirect = link->scheme() == QLatin1String("casoru") && link->host() == QLatin1String("auth");
        if (!authRedirect) {
            const QString text = link->toString(QUrl::FullyEncoded);
            auto& prefs = PreferencesStore::instance();
            // Only the last initial link is remembered: starts with A, A handle A once, while
            // starts with A, B, A handle all three.
            if (prefs.getString(QLatin1String(kInitialLinkKey)) == text) {
                log(QStringLiteral("initial link is a stale OEM replay — skipped"));
                co_return;
            }
            // Stored before the link is handled, so a link whose handling throws is not tried
            // again when the next start delivers it once more.
            prefs.setString(QLatin1String(kInitialLinkKey), text);
        }
        co_await handleLink(*link);
    } catch (const std::exception&) {
        log(QStringLiteral("initial link error"));
    }
}

bool AppLinkService::isOwnWebHost(const QString& host) const
{
    const AppConfig& config = appConfig();
    const QString production = hostOf(config.production.webBaseUrl);
    const QString staging = hostOf(config.staging.webBaseUrl);
    const QString lower = host.toLower();
    return !lower.isEmpty() &&
        (lower == production || lower == QStringLiteral("www.") + production || lower == staging);
}

QCoro::Task<> AppLinkService::handleLink(QUrl link)
{
    const QString scheme = link.scheme();
    const QString host = link.host();
    log(QStringLiteral("received link (scheme=%1, host=%2)").arg(scheme, host));
    if (scheme == QLatin1String("casoru")) {
        if (host == QLatin1String("call"))
            co_await handleCall(link);
        else if (host == QLatin1String("shortcut"))
            co_await handleShortcut(link);
        else if (host == QLatin1String("wallet"))
            handleWallet(link);
        else if (host == QLatin1String("invite"))
            handleInvite(link);
        else if (host == QLatin1String("open"))
            handleOpen(link, false);
        else if (host == QLatin1String("auth"))
            co_await handleAuth(link);
    } else if (scheme == QLatin1String("https") && isOwnWebHost(host)) {
        handleOpen(link, true);
    }
}

QCoro::Task<bool> AppLinkService::confirm(LinkConfirmation question)
{
    // With nobody to ask, the answer is no, so a link that arrives before the UI exists starts
    // nothing.
    if (!NavigatorState::root() || !confirmer_)
        co_return false;
    co_return co_await confirmer_->ask(std::move(question));
}

QCoro::Task<> AppLinkService::handleCall(QUrl link)
{
    const QUrlQuery query(link);
    QString target = firstSegment(link).value_or(firstQueryValue(query, {"user", "userId"}).value_or(QString()));
    if (target.isEmpty())
        co_return;
    if (!isSafeLinkId(target)) {
        log(QStringLiteral("call: unsafe target — ignoring"));
        co_return;
    }
    // Only the exact text "true" asks for video; "1", "True" or no value at all means a voice
    // call.
    const bool video = queryValue(query, QStringLiteral("video")) == QLatin1String("true");
    LinkConfirmation question;
    question.icon = video ? QStringLiteral("videocam") : QStringLiteral("phone");
    question.title = video ? QStringLiteral("Start a video call?") : QStringLiteral("Start a call?");
    question.text =
        QStringLiteral("A link is asking CaSORU to call “%1”. Only continue if you requested this.").arg(target);
    question.confirmLabel = QStringLiteral("Call");
    const bool yes = co_await confirm(std::move(question));
    if (!yes) {
        log(QStringLiteral("call request declined by user"));
        co_return;
    }
    try {
        if (hooks_.ensureCallConsoleVisible)
            co_await hooks_.ensureCallConsoleVisible();
        // Thrown so that a missing engine ends in the same log line and message as a call that
        // fails to start.
        if (!hooks_.startCall)
            throw std::runtime_error("no call engine");
        co_await hooks_.startCall(target, video);
    } catch (const std::exception&) {
        log(QStringLiteral("call start failed"));
        MessageService::show(QStringLiteral("Could not start the call."));
    }
}

QCoro::Task<> AppLinkService::handleShortcut(QUrl link)
{
    const QString id = queryValue(QUrlQuery(link), QStringLiteral("id"));
    if (firstSegment(link) == QStringLiteral("run") && !id.isEmpty()) {
        if (!isSafeLinkId(id)) {
            log(QStringLiteral("shortcut: unsafe id — ignoring"));
            co_return;
        }
        // Shortcuts switch devices (covers, garage doors): a link from any web
        // page or program must not run one without the user's say-so.
        const QString name = hooks_.shortcutName ? hooks_.shortcutName(id) : QString();
        LinkConfirmation question;
        question.icon = QStringLiteral("bolt");
        question.title = QStringLiteral("Run a shortcut?");
        question.text = QStringLiteral("A link is asking CaSORU to run the shortcut “%1”. Only continue if you "
                                       "requested this.")
                            .arg(name.isEmpty() ? id : name);
        question.confirmLabel = QStringLiteral("Run");
        const bool yes = co_await confirm(std::move(question));
        if (!yes) {
            log(QStringLiteral("shortcut request declined by user"));
            co_return;
        }
        if (!hooks_.runShortcut) {
            MessageService::show(QStringLiteral("That shortcut no longer exists."));
            co_return;
        }
        // Unlike handleCall(), nothing is caught here: an exception from the hook passes up
        // through handleLink() to whoever started it.
        co_await hooks_.runShortcut(id);
        co_return;
    }
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/shortcuts"));
}

void AppLinkService::handleWallet(const QUrl& link)
{
    const QUrlQuery query(link);
    const QString status = queryValue(query, QStringLiteral("status"));
    const QString reference = queryValue(query, QStringLiteral("reference"));
    if (NavigatorState* nav = NavigatorState::root()) {
        // Back to the bottom screen before the wallet is pushed, so returning from several top-ups
        // does not stack wallet screens.
        while (nav->canPop())
            nav->pop();
        nav->pushNamed(QStringLiteral("/dashboard/wallet"));
    }
    // The status is only the link's word: it picks the message below and changes no balance here.
    const QString lower = status.toLower();
    if (status == QLatin1String("cancelled")) {
        MessageService::show(QStringLiteral("Top up was cancelled."));
    } else if (lower == QLatin1String("success") || lower == QLatin1String("succeeded") ||
               lower == QLatin1String("successful") || lower == QLatin1String("completed") ||
               lower == QLatin1String("paid")) {
        MessageService::show(
            reference.isEmpty()
                ? QStringLiteral("Top up successful — your wallet has been updated.")
                : QStringLiteral("Top up successful — your wallet has been updated (ref %1).").arg(reference));
    } else if (lower == QLatin1String("failed") || lower == QLatin1String("failure") ||
               lower == QLatin1String("error") || lower == QLatin1String("declined")) {
        MessageService::show(QStringLiteral("Top up failed — your wallet was not updated."));
    } else {
        // No word on the outcome: the wallet screen shows the balance the server has.
        MessageService::show(QStringLiteral("Top up not confirmed — check your wallet balance."));
    }
}

void AppLinkService::handleInvite(const QUrl& link)
{
    const QString token = firstSegment(link).value_or(queryValue(QUrlQuery(link), QStringLiteral("token")));
    if (token.isEmpty())
        return;
    if (!isSafeLinkId(token)) {
        log(QStringLiteral("invite: unsafe token — ignoring"));
        return;
    }
    // Encoded again, because firstSegment() and queryValue() decoded it; the token thus stays a
    // single segment of the path. The prefix is fixed here, so the path does not pass through
    // resolveDeepLinkPath().
    const QString path = QStringLiteral("/dashboard/invite/") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    openOrQueue(path, QStringLiteral("invite: app not ready — queued"));
}

void AppLinkService::handleOpen(const QUrl& link, bool webLink)
{
    QString raw;
    if (webLink) {
        raw = link.path(QUrl::FullyEncoded);
        if (raw.isEmpty())
            raw = QStringLiteral("/");
    } else {
        raw = queryValue(QUrlQuery(link), QStringLiteral("path"));
    }
    const std::optional<QString> path = resolveDeepLinkPath(raw);
    if (!path) {
        log(QStringLiteral("open: path not in whitelist — ignoring"));
        return;
    }
    // What is opened is the path the resolver returned, not the raw text from the link.
    openOrQueue(*path, QStringLiteral("open: app not ready — queued ") + *path);
}

void AppLinkService::openOrQueue(const QString& path, const QString& queuedLine)
{
    if (appReady_) {
        spawnGuarded(openPath(path), QStringLiteral("app_link.open"));
        return;
    }
    // One place only: if A and then B arrive before the app is ready, B replaces A and only B
    // opens.
    queued_ = path;
    log(queuedLine);
}

void AppLinkService::markAppReady()
{
    const bool first = !appReady_;
    // Set before the signal, so a slot that leads back to openOrQueue() opens its path at once
    // instead of queueing it.
    appReady_ = true;
    if (first)
        emit appReady();
    if (queued_) {
        // The queue is emptied before the path is opened, so a later markAppReady() does not open
        // it a second time.
        const QString path = *std::exchange(queued_, std::nullopt);
        openAfterNextFrame(path);
    }
}

void AppLinkService::openAfterNextFrame(const QString& path)
{
    Clock::singleShot(kFrameMs, this, [this, path] { spawnGuarded(openPath(path), QStringLiteral("app_link.open")); });
}

QCoro::Task<> AppLinkService::openPath(QString path)
{
    const qint64 now = Clock::instance().monotonicMs();
    if (repeatGuard_.isRepeat(path, now)) {
        log(QStringLiteral("open: ignoring duplicate delivery of ") + path);
        co_return;
    }
    if (!NavigatorState::root()) {
        // Tries again each frame until a navigator exists. The path is not recorded yet at this
        // point, or the guard could take the retry for a repeat and drop it.
        openAfterNextFrame(path);
        co_return;
    }
    // Recorded before the session read, so that the same link delivered twice
    // at once (both waiting on the read) opens one screen.
    repeatGuard_.record(path, now);
    std::optional<QString> userId;
    try {
        userId = (co_await AuthStorage::read()).userId;
    } catch (const std::exception&) {
        // A session that cannot be read counts as signed out and leads to the login screen.
        userId.reset();
    }
    // Looked up again, since the navigator seen before the session read may be gone after the
    // wait.
    NavigatorState* nav = NavigatorState::root();
    if (!nav)
        co_return;
    if (userId && !userId->isEmpty()) {
        log(QStringLiteral("open -> ") + path);
        // A tab's root replaces the whole stack; any other screen goes on top, so going back
        // returns to where the user was.
        if (isTabRootRoute(path))
            nav->pushNamedAndRemoveAll(path);
        else
            nav->pushNamed(path);
    } else {
        // The requested path is dropped here; after signing in the user lands on the dashboard.
        nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
    }
}

QCoro::Task<> AppLinkService::handleAuth(QUrl link)
{
    const QUrlQuery query(link);
    const bool hasCode = query.hasQueryItem(QStringLiteral("code"));
    if (!hasCode) {
        // Query keys are case-sensitive, hence both spellings. Finding one changes only the
        // message; the token's value is never read.
        for (const char* key : {"token", "Token", "refreshToken", "RefreshToken"}) {
            if (query.hasQueryItem(QLatin1String(key))) {
                // A link never sets a session from tokens it carries.
                log(QStringLiteral("rejected token-bearing auth link (session fixation)"));
                MessageService::show(QStringLiteral("Login failed — please sign in again from the app."));
                co_return;
            }
        }
        MessageService::show(QStringLiteral("Login failed"));
        co_return;
    }
    const QString code = queryValue(query, QStringLiteral("code"));
    // lastCode_ covers codes whose state was accepted, codeInFlight_ the one still being checked.
    // While empty, neither equals any code, not even an empty one.
    if (code == lastCode_ || code == codeInFlight_) {
        log(QStringLiteral("ignoring duplicate OAuth code"));
        co_return;
    }
    // Set before the first co_await; a second delivery during the state check would otherwise pass
    // the test above and use up the same state.
    codeInFlight_ = code;
    const std::optional<QString> state = query.hasQueryItem(QStringLiteral("state"))
        ? std::optional(queryValue(query, QStringLiteral("state")))
        : std::nullopt;
    std::optional<QString> verifier;
    std::optional<QString> provider;
    // The GitHub check comes first. When it matches, the provider is fixed here rather than read
    // from the link, and no verifier goes to the exchange. Otherwise the second check must yield a
    // verifier, or the callback is rejected.
    const bool github = co_await OAuthPkce::verifyAndConsumeGithub(state);
    if (github) {
        provider = QStringLiteral("github");
    } else {
        verifier = co_await OAuthPkce::verifyAndConsume(state);
        if (!verifier) {
            // Released without being put in lastCode_, so the same code may still be accepted if
            // it arrives again with a matching state.
            codeInFlight_.reset();
            log(QStringLiteral("OAuth state mismatch — rejecting callback"));
            MessageService::show(QStringLiteral("Login failed — please try again."));
            co_return;
        }
        provider = firstQueryValue(query, {"provider", "Provider"});
    }
    // Before the exchange: a repeat of this code is ignored even when the
    // exchange fails.
    lastCode_ = code;
    codeInFlight_.reset();
    co_await completeSession(code, verifier, provider);
}

QCoro::Task<> AppLinkService::completeSession(QString code, std::optional<QString> verifier,
                                              std::optional<QString> provider)
{
    const bool exchanged = co_await exchangeOAuthCode(code, verifier, provider);
    if (!exchanged) {
        MessageService::show(QStringLiteral("Login failed — please try again."));
        co_return;
    }
    // The exchange has already succeeded, so a failing hook must not keep the user from the
    // dashboard.
    try {
        if (hooks_.afterSignIn)
            co_await hooks_.afterSignIn();
    } catch (const std::exception&) {
    }
    // Started but not awaited: slow call set-up does not hold back the navigation below.
    if (hooks_.initializeCalls)
        spawnGuarded(hooks_.initializeCalls(), QStringLiteral("app_link.calls"));
    bool storedCall = false;
    try {
        if (hooks_.consumeStoredCallPayload)
            storedCall = co_await hooks_.consumeStoredCallPayload();
    } catch (const std::exception&) {
    }
    co_await Clock::sleep(kDashboardDelayMs);
    if (NavigatorState* nav = NavigatorState::root()) {
        // The dashboard replaces the login screens first; the console for a stored call is asked
        // for only once it is in place.
        nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
        if (storedCall && hooks_.ensureCallConsoleVisible)
            co_await hooks_.ensureCallConsoleVisible();
    }
}

}  // namespace casoru
