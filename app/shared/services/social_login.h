#pragma once
// Sign-in with a Google, Microsoft or GitHub account through the user's own
// browser. The application never sees the password for those services: it
// opens the provider's page, and the browser comes back through
// "casoru://auth", which AppLinkService checks and completes. Meanwhile this
// waits for the session to appear.
//
// GitHub's client id and site come from the configuration file
// (githubClientId, githubAuthorizeUrl).
//
// The login screen's state owns one, binds its busy flag to `busy` and runs
// its post-login steps on sessionFound().

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru {

class ClockTimer;

class SocialLogin : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
public:
    static constexpr qint64 kPollIntervalMs = 2000;
    static constexpr int kMaxPolls = 90;

    explicit SocialLogin(QObject* parent = nullptr);
    ~SocialLogin() override;

    bool busy() const { return busy_; }
    void setBusy(bool busy);

    // "google", "github" or "microsoft", any case.
    Q_INVOKABLE void open(const QString& provider);
    QCoro::Task<> openSocialLogin(QString provider);
    // Checks the stored session every 2 s while busy, at most 90 times. Only
    // a session other than the one stored when the browser was opened counts:
    // after "Add account" the previous account's session is still stored.
    void startAuthPolling();
    Q_INVOKABLE void stopAuthPolling();
    int pollCount() const { return polls_; }
    // Whether a session other than the one stored when the browser was
    // opened is stored now.
    QCoro::Task<bool> newSessionStored();

signals:
    void busyChanged();
    // A session appeared: the login screen finishes the sign-in.
    void sessionFound();

private:
    QCoro::Task<> poll();

    ClockTimer* timer_;
    // The access token stored when the browser road began (empty: none).
    QString tokenBefore_;
    bool busy_ = false;
    bool polling_ = false;
    int polls_ = 0;
};

}  // namespace casoru
