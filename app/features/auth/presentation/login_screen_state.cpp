#include "app/features/auth/presentation/login_screen_state.h"

#include "app/features/auth/domain/passkey_sign_in.h"
#include "app/shared/services/passkey_platform.h"

#include <QGuiApplication>
#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/qml_registry.h"
#include "app/core/screen_registry.h"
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

CASORU_REGISTER_QML([] { qmlRegisterType<LoginScreenState>("Casoru", 1, 0, "LoginScreenState"); });
CASORU_REGISTER_SCREEN("LoginScreen", "qrc:/qml/features/auth/presentation/LoginScreen.qml");

LoginScreenState::LoginScreenState(QObject* parent) : QObject(parent), social_(new SocialLogin(this))
{
    connect(social_, &SocialLogin::busyChanged, this, [this] { setBusy(social_->busy()); });
    connect(social_, &SocialLogin::sessionFound, this, [this] {
        spawnGuarded([self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->checkAuthenticationStatus();
        }, QStringLiteral("login.social"));
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &LoginScreenState::onApplicationStateChanged);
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

void LoginScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    spawnGuarded([self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->initBiometric();
    }, QStringLiteral("login.initBiometric"));
}

QCoro::Task<> LoginScreenState::initBiometric()
{
    QPointer<LoginScreenState> self(this);
    // A probe that fails stores nothing: the box and the buttons stay hidden
    // and no field is filled.
    try {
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
        passkeysAvailable_ = passkeys;
        biometricsAvailable_ = biometrics;
        faceUnlock_ = biometrics ? face : false;
        hasSavedCredentials_ = saved;
        if (rememberMe_ != saved) {
            rememberMe_ = saved;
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
    ready_ = true;
    emit probesChanged();
}

void LoginScreenState::login()
{
    if (busy_)
        return;
    spawnGuarded([self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->runPasswordLogin();
    }, QStringLiteral("login.password"));
}

QCoro::Task<> LoginScreenState::runPasswordLogin()
{
    QPointer<LoginScreenState> self(this);
    if (busy_)
        co_return;
    const QString userName = auth::normalizeIdentifier(identifier_);
    const QString password = password_;
    const std::optional<QString> idError = auth::validateIdentifier(userName);
    const std::optional<QString> pwError = auth::validatePassword(password);
    if (idError || pwError) {
        setIdentifierError(idError);
        setPasswordError(pwError);
        co_return;
    }
    setBusy(true);
    setIdentifierError(std::nullopt);
    setPasswordError(std::nullopt);
    // The box is shown (and can be ticked) only where a local
    // authentication guards what it saves.
    const bool keep = rememberMe_ && biometricsAvailable_;
    const bool forget = !rememberMe_ && biometricsAvailable_;
    std::exception_ptr failure;
    try {
        co_await ApiClient::login(userName, password);
        PostLogin::Options options;
        if (keep)
            options.saveCreds = std::make_pair(userName, password);
        options.forgetSavedCreds = forget;
        co_await PostLogin::run(options);
        co_await PostLogin::enterDashboard(QPointer<QObject>(this));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        MessageService::show(auth::loginErrorMessage(failure));
    if (self)
        self->setBusy(false);
}

void LoginScreenState::loginWithBiometric()
{
    if (busy_)
        return;
    spawnGuarded([self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->runBiometricLogin();
    }, QStringLiteral("login.biometric"));
}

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
    QPointer<LoginScreenState> self(this);
    if (busy_)
        co_return;
    setBusy(true);
    const std::optional<QString> target = co_await biometricTargetUserId();
    std::optional<SavedCredentials> creds;
    try {
        creds = co_await SecureCredentials::getWithBiometric(target);
    } catch (...) {
    }
    if (!creds) {
        MessageService::show(QStringLiteral("Authentication canceled"));
        if (self)
            self->setBusy(false);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await ApiClient::login(creds->userName, creds->password);
        co_await PostLogin::run({});
        co_await PostLogin::enterDashboard(QPointer<QObject>(this));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        MessageService::show(auth::loginErrorMessage(failure));
    if (self)
        self->setBusy(false);
}

void LoginScreenState::loginWithPasskey()
{
    if (busy_)
        return;
    setBusy(true);
    QPointer<LoginScreenState> self(this);
    const QString identifier = identifier_;
    spawnGuarded(
        [self, identifier]() -> QCoro::Task<> {
            const PasskeySignInResult result = co_await signInWithPasskey(identifier);
            if (!self)
                co_return;
            if (result.signedIn) {
                try {
                    co_await PostLogin::run({});
                    co_await PostLogin::enterDashboard(QPointer<QObject>(self.data()));
                } catch (...) {
                }
            } else {
                MessageService::show(result.notice);
            }
            if (self)
                self->setBusy(false);
        },
        QStringLiteral("login.passkey"));
}

void LoginScreenState::loginWithProvider(const QString& provider)
{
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
    if (state != Qt::ApplicationActive || !busy_)
        return;
    spawnGuarded([self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->checkAuthenticationStatus();
    }, QStringLiteral("login.resume"));
}

QCoro::Task<> LoginScreenState::checkAuthenticationStatus()
{
    QPointer<LoginScreenState> self(this);
    QString token;
    try {
        token = co_await authsession::accessToken();
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!token.isEmpty()) {
        co_await PostLogin::run({});
        co_await PostLogin::enterDashboard(QPointer<QObject>(this));
        co_return;
    }
    setBusy(false);
}

}  // namespace casoru
