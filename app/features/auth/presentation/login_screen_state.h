#pragma once
// The sign-in screen's logic: the identifier and password fields with their
// checks, the password and biometric roads, the notices of a failed sign-in
// and the steps that follow a successful one. LoginScreen.qml binds to it.
//
// Saved credentials: the password is saved only when the user ticks "Sign
// in faster next time…", and it is read back only through the biometric
// prompt, never into the (revealable) password field.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/core/screen_action.h"
#include "app/features/auth/domain/post_login.h"

namespace casoru {

class SocialLogin;

class LoginScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY identifierChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool passwordShown READ passwordShown WRITE setPasswordShown NOTIFY passwordShownChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY rememberMeChanged)
    Q_PROPERTY(bool biometricsAvailable READ biometricsAvailable NOTIFY probesChanged)
    Q_PROPERTY(bool hasSavedCredentials READ hasSavedCredentials NOTIFY probesChanged)
    // The "Sign in faster next time" box: a local authentication guards what
    // it saves, and a keyring (not the private file) keeps it.
    Q_PROPERTY(bool canRememberPassword READ canRememberPassword NOTIFY probesChanged)
    // A security key is connected (asked once at opening).
    Q_PROPERTY(bool passkeysAvailable READ passkeysAvailable NOTIFY probesChanged)
    Q_PROPERTY(bool faceUnlock READ faceUnlock NOTIFY probesChanged)
    Q_PROPERTY(bool showBiometricButton READ showBiometricButton NOTIFY probesChanged)
    Q_PROPERTY(QString biometricButtonText READ biometricButtonText NOTIFY probesChanged)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY identifierErrorChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)
    // Set once the opening probes have ended (tests, and the view's fade-in).
    Q_PROPERTY(bool ready READ ready NOTIFY probesChanged)
    // The keyring's own unlock prompt is open: signing in waits on it.
    Q_PROPERTY(bool keyringPromptOpen READ keyringPromptOpen NOTIFY keyringPromptChanged)

public:
    explicit LoginScreenState(QObject* parent = nullptr);
    ~LoginScreenState() override;

    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& text);
    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool busy() const { return busy_; }
    bool passwordShown() const { return passwordShown_; }
    void setPasswordShown(bool shown);
    bool rememberMe() const { return rememberMe_; }
    void setRememberMe(bool remember);
    bool biometricsAvailable() const { return biometricsAvailable_; }
    bool hasSavedCredentials() const { return hasSavedCredentials_; }
    bool canRememberPassword() const { return biometricsAvailable_ && !secretsInFile_; }
    bool passkeysAvailable() const { return passkeysAvailable_; }
    bool faceUnlock() const { return faceUnlock_; }
    bool showBiometricButton() const { return biometricsAvailable_ && hasSavedCredentials_; }
    QString biometricButtonText() const;
    QString identifierError() const { return identifierError_.value_or(QString()); }
    QString passwordError() const { return passwordError_.value_or(QString()); }
    bool ready() const { return ready_; }
    bool keyringPromptOpen() const;
    // The browser sign-in the provider buttons start.
    SocialLogin* socialLogin() const { return social_; }

    // Starts the opening probes (biometrics, saved credentials)
    // without waiting for them; the view calls it once it is shown.
    Q_INVOKABLE void start();
    Q_INVOKABLE void togglePasswordShown();
    // "Sign in": the password road.
    Q_INVOKABLE void login();
    // The biometric button.
    Q_INVOKABLE void loginWithBiometric();
    // The provider buttons: "google", "github" or "microsoft".
    Q_INVOKABLE void loginWithPasskey();
    Q_INVOKABLE void loginWithProvider(const QString& provider);
    Q_INVOKABLE void openSignup();
    Q_INVOKABLE void openForgotPassword();

    // The roads as coroutines, so tests can await their end.
    QCoro::Task<> initBiometric();
    QCoro::Task<> runPasswordLogin();
    QCoro::Task<> runBiometricLogin();
    // The browser sign-in: a session arrived, or the application came back
    // to the foreground while the browser was open. A new session finishes
    // the sign-in; without one the wait ends.
    QCoro::Task<> checkAuthenticationStatus();

signals:
    void keyringPromptChanged();
    void identifierChanged();
    void passwordChanged();
    void busyChanged();
    void passwordShownChanged();
    void rememberMeChanged();
    void probesChanged();
    void identifierErrorChanged();
    void passwordErrorChanged();

private:
    static BusyFlag<LoginScreenState> busyFlag();
    static QCoro::Task<> passwordRoad(QPointer<LoginScreenState> self);
    static QCoro::Task<> biometricRoad(QPointer<LoginScreenState> self);
    static QCoro::Task<> passkeyRoad(QPointer<LoginScreenState> self);
    // The one end of every road that stored a session: the post-login steps
    // and the dashboard (not when the screen is gone meanwhile).
    static QCoro::Task<> finishSignIn(QPointer<LoginScreenState> self, PostLogin::Options options);
    void setBusy(bool busy);
    void setIdentifierError(std::optional<QString> error);
    void setPasswordError(std::optional<QString> error);
    QCoro::Task<std::optional<QString>> biometricTargetUserId();
    void onApplicationStateChanged(Qt::ApplicationState state);

    QString identifier_;
    QString password_;
    bool busy_ = false;
    bool passwordShown_ = false;
    bool rememberMe_ = false;
    bool biometricsAvailable_ = false;
    bool hasSavedCredentials_ = false;
    bool secretsInFile_ = false;
    // A browser sign-in is being finished (its session and the return to
    // the foreground can both report it).
    bool finishing_ = false;
    bool passkeysAvailable_ = false;
    bool faceUnlock_ = true;
    bool ready_ = false;
    bool started_ = false;
    SocialLogin* social_;

    std::optional<QString> identifierError_;
    std::optional<QString> passwordError_;
};

}  // namespace casoru
