/*
 * Runs the sign-in screen from the opening probes to the dashboard. The password, biometric and
 * passkey roads start through the shared screen action helpers with one busy flag, sign in each in
 * their own way and meet in finishSignIn. The browser road differs: busy follows SocialLogin, and
 * either its sessionFound signal or the return to the foreground leads to
 * checkAuthenticationStatus, which finishes the sign-in or ends the wait. Coroutines that touch
 * the screen after a wait rely on a QPointer, since it can be destroyed meanwhile.
 */
#include "app/features/auth/presentation/login_screen_state.h"

#include "app/platform/secure_store.h"

#include "app/features/auth/domain/passkey_sign_in.h"
#include "app/shared/services/passkey_platform.h"

#include <QGuiApplication>
#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/features/auth/data/auth_session.h"
#include "app/features/auth/domain/auth_rules.h"
#include "app/features/auth/domain/post_login.h"
#include "app/observability/message_service.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/social_login.h"

namespace casoru {

LoginScreenState::LoginScreenState(QObject* parent) : QObject(parent), social_(new SocialLogin(this))
{
    // The browser sign-in's own busy state is mirrored here, so busy covers that road as well as
    // the others.
    connect(social_, &SocialLogin::busyChanged, this, [this] { setBusy(social_->busy()); });
    connect(social_, &SocialLogin::sessionFound, this, [this] {
        spawnGuarded(
            [self = QPointer(this)]() -> QCoro::Task<> {
                if (self)
                    co_await self->checkAuthenticationStatus();
            },
            QStringLiteral("login.social"));
    });
    // The cast gives null when the application object is missing or is not a QGuiApplication; the
    // foreground check is then left out.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &LoginScreenState::onApplicationStateChanged);
    connect(&SecureStoreUnlockPrompt::current(), &SecureStoreUnlockPrompt::changed, this,
            &LoginScreenState::keyringPromptChanged);
}

bool LoginScreenState::keyringPromptOpen() const
{
    return SecureStoreUnlockPrompt::current().isOpen();
}

LoginScreenState::~LoginScreenState() = default;

void LoginScreenState::setIdentifier(const QString& text)
{
    if (text == identifier_)
        return;
    identifier_ = text;
    emit identifierChanged();
    if (identifierError_)
        setIdentifierError(std::nullopt);
}

void LoginScreenState::setPassword(const QString& text)
{
    if (text == password_)
        return;
    password_ = text;
    emit passwordChanged();
    if (passwordError_)
        setPasswordError(std::nullopt);
}

void LoginScreenState::setPasswordShown(bool shown)
{
    if (shown == passwordShown_ || busy_)
        return;
    passwordShown_ = shown;
    emit passwordShownChanged();
}

void LoginScreenState::togglePasswordShown()
{
    setPasswordShown(!passwordShown_);
}

void LoginScreenState::setRememberMe(bool remember)
{
    if (remember == rememberMe_ || busy_)
        return;
    rememberMe_ = remember;
    emit rememberMeChanged();
}

QString LoginScreenState::biometricButtonText() const
{
    return faceUnlock_ ? QStringLiteral("Sign in with Face ID") : QStringLiteral("Sign in with fingerprint");
}

void LoginScreenState::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    // Stored before the calls below: if social_ emits busyChanged during them, the connected
    // lambda comes back into setBusy, finds the value equal and returns.
    busy_ = busy;
    if (!busy) {
        // A road that ends also ends the wait for a browser sign-in.
        social_->stopAuthPolling();
        social_->setBusy(false);
    }
    emit busyChanged();
}

void LoginScreenState::setIdentifierError(std::optional<QString> error)
{
    if (error == identifierError_)
        return;
    identifierError_ = std::move(error);
    emit identifierErrorChanged();
}

void LoginScreenState::setPasswordError(std::optional<QString> error)
{
    if (error == passwordError_)
        return;
    passwordError_ = std::move(error);
    emit passwordErrorChanged();
}

BusyFlag<LoginScreenState> LoginScreenState::busyFlag()
{
    // Writing through setBusy, not straight to busy_, makes the end of an action also stop the
    // browser polling.
    return {[](const LoginScreenState& s) { return s.busy_; }, [](LoginScreenState& s, bool b) { s.setBusy(b); }};
}

void LoginScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->initBiometric();
        },
        QStringLiteral("login.initBiometric"));
}

QCoro::Task<> LoginScreenState::initBiometric()
{
    QPointer<LoginScreenState> self(this);
    // A probe that fails stores nothing: the box and the buttons stay hidden
    // and no field is filled.
    try {
        // Answers are gathered in locals and copied to the members after the last wait, so a throw
        // halfway leaves the members as they were.
        const bool inFile = co_await SecureCredentials::secretsKeptInFile();
        const bool biometrics = co_await SecureCredentials::isBiometricAvailable();
        bool face = false;
        if (biometrics)
            face = co_await SecureCredentials::hasFaceUnlock();
        const bool saved = co_await SecureCredentials::hasSavedCredentials();
        std::optional<QString> savedUser;
        if (saved)
            savedUser = co_await SecureCredentials::peekUsername();
        const bool passkeys = co_await PasskeyPlatform::instance().isAvailable();
        if (!self)
            co_return;
        secretsInFile_ = inFile;
        passkeysAvailable_ = passkeys;
        biometricsAvailable_ = biometrics;
        faceUnlock_ = biometrics ? face : false;
        hasSavedCredentials_ = saved;
        // Saved credentials in a keyring tick the box at opening; saved ones in a file leave it
        // clear, as does having none.
        const bool remember = saved && !inFile;
        if (rememberMe_ != remember) {
            // Set directly because setRememberMe ignores changes while busy_ is true, which would
            // lose this result if a sign-in had already begun.
            rememberMe_ = remember;
            emit rememberMeChanged();
        }
        // The saved password is never put into the field: it can be shown in
        // clear there. It is released only to the biometric road.
        if (identifier_.isEmpty() && savedUser && !savedUser->isEmpty())
            setIdentifier(*savedUser);
    } catch (...) {
    }
    if (!self)
        co_return;
    // Reached after a failed probe too, so waiting for ready ends either way. One probesChanged
    // then covers all the probe properties.
    ready_ = true;
    emit probesChanged();
}

// The dashboard is entered only after the post-login steps succeed. A throw from either call
// becomes a notice, so the calling road ends normally.
QCoro::Task<> LoginScreenState::finishSignIn(QPointer<LoginScreenState> self, PostLogin::Options options)
{
    std::exception_ptr failure;
    try {
        co_await PostLogin::run(std::move(options));
        co_await PostLogin::enterDashboard(QPointer<QObject>(self.data()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        MessageService::show(auth::loginErrorMessage(failure));
}

void LoginScreenState::login()
{
    startScreenAction<LoginScreenState>(this, busyFlag(), QStringLiteral("login.password"), &passwordRoad);
}

QCoro::Task<> LoginScreenState::runPasswordLogin()
{
    return runScreenAction<LoginScreenState>(this, busyFlag(), &passwordRoad);
}

QCoro::Task<> LoginScreenState::passwordRoad(QPointer<LoginScreenState> self)
{
    // Both values are copied before any wait: edits made during the request affect neither what is
    // sent nor what is handed on for saving.
    const QString userName = auth::normalizeIdentifier(self->identifier_);
    const QString password = self->password_;
    const std::optional<QString> idError = auth::validateIdentifier(userName);
    const std::optional<QString> pwError = auth::validatePassword(password);
    // Both results are set, null ones included, so two bad fields show their messages together and
    // a corrected one loses its old message.
    self->setIdentifierError(idError);
    self->setPasswordError(pwError);
    if (idError || pwError)
        co_return;
    // The box is offered (and can be ticked) only where a local
    // authentication guards what it saves and a keyring keeps it.
    PostLogin::Options options;
    // The options are settled before the request, while the screen is still there to read. Ticked
    // and allowed hands over the pair; unticked with biometrics present asks to forget; ticked
    // where saving is not allowed does neither. For example, with biometrics present, secrets in a
    // file and the box unticked, saveCreds is not filled in and forgetSavedCreds is true.
    if (self->rememberMe_ && self->canRememberPassword())
        options.saveCreds = std::make_pair(userName, password);
    options.forgetSavedCreds = !self->rememberMe_ && self->biometricsAvailable_;
    std::exception_ptr failure;
    try {
        co_await ApiClient::login(userName, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(auth::loginErrorMessage(failure));
        co_return;
    }
    co_await finishSignIn(self, std::move(options));
}

void LoginScreenState::loginWithBiometric()
{
    startScreenAction<LoginScreenState>(this, busyFlag(), QStringLiteral("login.biometric"), &biometricRoad);
}

// Picks whose saved credentials to ask for: the account matching the typed identifier, else the
// active account, else the session's user, else none. Each lookup has its own try, so one that
// throws or yields an empty id passes on to the next. With two accounts listed and nothing typed,
// a non-empty active id wins.
QCoro::Task<std::optional<QString>> LoginScreenState::biometricTargetUserId()
{
    QStringList candidates;
    try {
        const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
        for (const SavedAccount& a : accounts)
            candidates << a.userId;
    } catch (...) {
    }
    const QString typed = identifier_.trimmed();
    if (!typed.isEmpty()) {
        try {
            const std::optional<QString> match = co_await SecureCredentials::userIdForIdentifier(typed, candidates);
            if (match && !match->isEmpty())
                co_return match;
        } catch (...) {
        }
    }
    try {
        const std::optional<QString> active = co_await AccountStore::getActiveUserId();
        if (active && !active->isEmpty())
            co_return active;
    } catch (...) {
    }
    try {
        const QString sessionUser = co_await authsession::userId();
        if (!sessionUser.isEmpty())
            co_return sessionUser;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<> LoginScreenState::runBiometricLogin()
{
    return runScreenAction<LoginScreenState>(this, busyFlag(), &biometricRoad);
}

QCoro::Task<> LoginScreenState::biometricRoad(QPointer<LoginScreenState> self)
{
    const std::optional<QString> target = co_await self->biometricTargetUserId();
    std::optional<SavedCredentials> creds;
    try {
        creds = co_await SecureCredentials::getWithBiometric(target);
    } catch (...) {
    }
    // A thrown error and an empty result end alike, with the same notice and no login request
    // sent.
    if (!creds) {
        MessageService::show(QStringLiteral("Authentication canceled"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await ApiClient::login(creds->userName, creds->password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(auth::loginErrorMessage(failure));
        co_return;
    }
    co_await finishSignIn(self, {});
}

void LoginScreenState::loginWithPasskey()
{
    startScreenAction<LoginScreenState>(this, busyFlag(), QStringLiteral("login.passkey"), &passkeyRoad);
}

QCoro::Task<> LoginScreenState::passkeyRoad(QPointer<LoginScreenState> self)
{
    // The identifier is passed as typed, without the checks of the password road, so an empty
    // field does not stop the attempt here.
    const PasskeySignInResult result = co_await signInWithPasskey(self->identifier_);
    if (!result.signedIn) {
        MessageService::show(result.notice);
        co_return;
    }
    co_await finishSignIn(self, {});
}

void LoginScreenState::loginWithProvider(const QString& provider)
{
    // The shared action helpers are not used on this road, so the busy check is made by hand.
    if (busy_)
        return;
    // The browser road stays busy until a session arrives, the wait gives up
    // or the application returns to the foreground without one.
    social_->open(provider);
}

void LoginScreenState::openSignup()
{
    if (busy_)
        return;
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/signup"));
}

void LoginScreenState::openForgotPassword()
{
    if (busy_)
        return;
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/forgot-password"));
}

void LoginScreenState::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Only the browser sign-in waits for the user to come back; any other
    // refocus (alt-tab, a keyring prompt) must not touch a sign-in in flight.
    if (state != Qt::ApplicationActive || !social_->busy())
        return;
    spawnGuarded(
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->checkAuthenticationStatus();
        },
        QStringLiteral("login.resume"));
}

QCoro::Task<> LoginScreenState::checkAuthenticationStatus()
{
    if (finishing_)
        co_return;
    QPointer<LoginScreenState> self(this);
    // Raised before the first wait, since the other report can come in while this coroutine is
    // suspended and would then start the post-login steps a second time.
    finishing_ = true;
    const bool found = co_await social_->newSessionStored();
    if (!self)
        co_return;
    if (found)
        co_await finishSignIn(self, {});
    // Entering the dashboard may have removed the screen, so the pointer is tested again before
    // members are touched.
    if (!self)
        co_return;
    finishing_ = false;
    // Runs with or without a session: a user who comes back from the browser without signing in
    // gets busy_ false and can try again.
    setBusy(false);
}

}  // namespace casoru
