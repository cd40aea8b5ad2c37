/*
 * Runs one browser sign-in at a time and waits for its outcome. openSocialLogin remembers the
 * stored token, builds the provider's address and opens it; a timer then compares the stored token
 * with the remembered one until a different one appears or the polls run out. The busy flag ties
 * the steps together: while set it refuses a second start, and without it a tick does nothing.
 */
#include "app/shared/services/social_login.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/url_opener.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/oauth_pkce.h"
#include "app/shared/services/social_login_url.h"

namespace casoru {

namespace {

// A failed read gives the same empty string as no session, so a poll that meets one finds nothing
// and the next tick tries again.
QCoro::Task<QString> storedToken()
{
    QString token;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        token = session.token.value_or(QString()).trimmed();
    } catch (const std::exception&) {
    }
    co_return token;
}

}  // namespace

SocialLogin::SocialLogin(QObject* parent) : QObject(parent), timer_(new ClockTimer(this))
{
    timer_->setInterval(kPollIntervalMs);
    connect(timer_, &ClockTimer::timeout, this, [this] { spawnGuarded(poll(), QStringLiteral("login.oauth_poll")); });
}

SocialLogin::~SocialLogin() = default;

void SocialLogin::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit busyChanged();
}

void SocialLogin::open(const QString& provider)
{
    spawnGuarded(openSocialLogin(provider), QStringLiteral("login.oauth"));
}

// The provider is taken by value because the coroutine can still be running after open has
// returned.
QCoro::Task<> SocialLogin::openSocialLogin(QString provider)
{
    if (busy_)
        co_return;
    // Set before the first co_await, so a second call made during the token read already returns
    // at the check above.
    setBusy(true);
    QPointer<SocialLogin> self(this);
    try {
        tokenBefore_ = co_await storedToken();
        if (!self)
            co_return;
        const QString word = provider.toLower();
        QUrl url;
        if (word == QLatin1String("github")) {
            const QString state = co_await OAuthPkce::beginGithub();
            const AppConfig& config = appConfig();
            url = githubSignInUrl(QUrl(config.githubAuthorizeUrl), config.githubClientId, state);
        } else {
            const OAuthChallenge challenge = co_await OAuthPkce::begin();
            url = serviceSignInUrl(QUrl(casoru::apiBaseUrl()), word, challenge.state, challenge.codeChallenge,
                                   challenge.codeChallengeMethod);
        }
        if (!self)
            co_return;
        if (UrlOpener::instance().openUrl(url)) {
            startAuthPolling();
        } else {
            MessageService::show(QStringLiteral("Unable to open browser"));
            setBusy(false);
        }
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        // Tested before the WebAuthenticationSession branch, because some cancel texts contain
        // that word too and must stay silent.
        if (isSocialLoginCancel(error)) {
            debugPrint(QStringLiteral("[Login] OAuth cancelled by user (silent): ") + error);
        } else if (error.contains(QLatin1String("WebAuthenticationSession"))) {
            debugPrint(QStringLiteral("[Login] OAuth error: ") + error);
            MessageService::show(QStringLiteral("Couldn't open the sign-in window — please try again."), false);
        } else {
            debugPrint(QStringLiteral("[Login] OAuth error: ") + error);
            MessageService::showError(QStringLiteral("Login failed"), CapturedError(e));
        }
        if (self)
            setBusy(false);
    }
}

void SocialLogin::startAuthPolling()
{
    timer_->stop();
    polls_ = 0;
    timer_->start();
}

void SocialLogin::stopAuthPolling()
{
    timer_->stop();
}

QCoro::Task<bool> SocialLogin::newSessionStored()
{
    // Copied before the wait, so the comparison afterwards reads no member of an object that may
    // be gone by then.
    const QString before = tokenBefore_;
    const QString token = co_await storedToken();
    co_return !token.isEmpty() && token != before;
}

// A tick that arrives while an earlier read is still running is dropped and not counted. With 90
// polls at 2000 ms, giving up therefore takes at least 180 seconds.
QCoro::Task<> SocialLogin::poll()
{
    if (!busy_ || polling_)
        co_return;
    polling_ = true;
    ++polls_;
    QPointer<SocialLogin> self(this);
    const bool found = co_await newSessionStored();
    if (!self)
        co_return;
    polling_ = false;
    if (found) {
        // Busy stays set here, since the receiver of sessionFound still has the sign-in to finish;
        // running out of polls clears it.
        timer_->stop();
        emit sessionFound();
    } else if (polls_ >= kMaxPolls) {
        timer_->stop();
        setBusy(false);
    }
}

}  // namespace casoru
