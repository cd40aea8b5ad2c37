/*
 * Keeps the device's push token and id in the preferences and tells the service about a logout
 * through one shared POST to "/token/logout". Registration only stores the token locally; the two
 * push-withdrawing logouts read it back, send it and then clear it, while revoking a removed
 * account leaves it alone. Those three callers catch whatever the request throws and only log it,
 * so signing out goes on when the network fails. The token has to be read before it is cleared, or
 * the request would go out without it.
 */
#include "app/shared/services/push_registration.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcoronetworkreply.h>

#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/network_access.h"
#include "app/platform/platform_info.h"
#include "app/platform/preferences_store.h"
#include "app/platform/push_service.h"
#include "app/platform/redirect_rule.h"
#include "app/platform/tls_trust.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

namespace {

// Raised only by postLogout; its callers catch everything, so the text ends up in the debug log.
class LogoutRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Held as service registry state, so the manager belongs to the current registry and is shared by
// the logout requests made under it.
struct PushNetwork {
    NetworkAccessManager manager;
};

QNetworkAccessManager& pushNetwork()
{
    return ServiceRegistry::current().state<PushNetwork>().manager;
}

// A failed read answers the same as a missing token, so the logout request is still sent, just
// without "pushToken".
std::optional<QString> readPushToken()
{
    try {
        return PreferencesStore::instance().getString(QString::fromLatin1(kPushTokenKey));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("Failed to read push token: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void clearPushToken()
{
    try {
        PreferencesStore::instance().remove(QString::fromLatin1(kPushTokenKey));
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("Failed to clear push token: ") + QString::fromUtf8(e.what()));
    }
}

// Answers the HTTP status; a transport failure, a time-out or a refused base raises.
QCoro::Task<int> postLogout(nlohmann::ordered_json payload)
{
    const QString base = apiBaseUrl();
    // The payload can carry refresh and provider tokens, so the scheme is checked before a request
    // is even built.
    if (!base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw LogoutRequestError("the API base is not HTTPS; the logout request was not sent");
    QNetworkRequest request(UrlBuilder(base).path(QStringLiteral("/token/logout")).build());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    TlsTrust::apply(request);
    RedirectRule::apply(request);
    QNetworkReply* reply = pushNetwork().post(request, QByteArray::fromStdString(payload.dump()));
    RedirectRule::watch(reply, true);
    // The reply can be destroyed while this coroutine is suspended, for instance together with its
    // manager. The guard then turns null, and the raw pointer must not be touched before that is
    // checked.
    QPointer<QNetworkReply> guard(reply);
    // As a child of the reply the timer dies with it and cannot fire on a deleted one. On expiry
    // abort() finishes the reply with OperationCanceledError, which ends the wait below and is
    // reported as a time-out.
    auto* timer = new ClockTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, reply, [reply] { reply->abort(); });
    timer->start(kLogoutTimeoutMs);
    co_await qCoro(reply).waitForFinished();
    if (!guard)
        throw LogoutRequestError("the logout request was dropped");
    // Deletion waits for the event loop, so the reply can still be read in the rest of this
    // function, which does not suspend again.
    reply->deleteLater();
    if (RedirectRule::refused(reply))
        throw LogoutRequestError("the logout request was redirected to another address; refused");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived. An error status such as 500 is an answer: it is
    // returned, not raised.
    if (!status.isValid()) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
        throw LogoutRequestError(timedOut ? std::string("the logout request timed out")
                                          : reply->errorString().toStdString());
    }
    co_return status.toInt();
}

}  // namespace

nlohmann::ordered_json buildLogoutPayload(const std::optional<QString>& deviceId,
                                          const std::optional<QString>& pushToken, const QString& userId,
                                          const LogoutTokens& tokens)
{
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    p["userId"] = sstr(userId);
    p["platform"] = sstr(platformName());
    // Absent and empty values both leave the key out: a push token of "" gives the same payload as
    // none at all, never "pushToken": "".
    auto optional = [&p](const char* key, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            p[key] = sstr(*value);
    };
    optional("pushToken", pushToken);
    optional("deviceId", deviceId);
    optional("refreshToken", tokens.refreshToken);
    optional("provider", tokens.provider);
    optional("providerToken", tokens.providerToken);
    return p;
}

// Reuses the stored id and otherwise saves a new one, so later calls answer the same value. If the
// preferences throw, the id is random and unsaved, and the next call may answer a different one.
QCoro::Task<QString> pushDeviceId()
{
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        const std::optional<QString> stored = prefs.getString(QString::fromLatin1(kPushDeviceIdKey));
        if (stored && !stored->isEmpty()) {
            QString id = *stored;
            co_return id;
        }
        const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
        prefs.setString(QString::fromLatin1(kPushDeviceIdKey), fresh);
        co_return fresh;
    } catch (...) {
        co_return QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
}

QCoro::Task<> registerPushToken(QString userId)
{
    Q_UNUSED(userId);
    PushService& push = PushService::instance();
    if (!push.isSupported()) {
        debugPrint(QStringLiteral("Push notifications are not supported on this platform."));
        co_return;
    }
    // A platform with push keeps its token, so that logout can withdraw it.
    const std::optional<QString> token = co_await push.token();
    // An empty answer does not overwrite a token stored earlier. A failed write is only logged,
    // but an exception from the push service itself passes to the caller.
    if (token && !token->isEmpty()) {
        try {
            PreferencesStore::instance().setString(QString::fromLatin1(kPushTokenKey), *token);
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("Failed to store push token: ") + QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<> unregisterPushToken(QString userId, LogoutTokens tokens)
{
    const std::optional<QString> pushToken = readPushToken();
    const QString deviceId = co_await pushDeviceId();
    const nlohmann::ordered_json payload = buildLogoutPayload(deviceId, pushToken, userId, tokens);
    std::exception_ptr failure;
    int status = 0;
    try {
        status = co_await postLogout(payload);
    } catch (...) {
        // Kept rather than rethrown, so that the logging and the clearing below run on either
        // outcome.
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("Push unregister failed: ") + describeException(failure));
    else
        debugPrint(QStringLiteral("Push unregister response %1").arg(status));
    // Cleared even when the request failed or got an error status, so the token is not there for a
    // later attempt to send.
    clearPushToken();
}

QCoro::Task<> deregisterPushTokensForForcedLogout(QString userId)
{
    // Without a user nothing is sent, and the stored push token stays as well.
    if (userId.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        const QString deviceId = co_await pushDeviceId();
        const std::optional<QString> pushToken = readPushToken();
        // Only the user id: a refused session has no tokens worth sending.
        const nlohmann::ordered_json payload = buildLogoutPayload(deviceId, pushToken, userId);
        co_await postLogout(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("Forced-logout push deregister failed: ") + describeException(failure));
    clearPushToken();
}

// The stored push token is neither sent nor cleared, so it remains for a later unregister; only
// the given account's tokens and the device id go out.
QCoro::Task<> revokeRemovedAccountSession(QString userId, LogoutTokens tokens)
{
    if (userId.isEmpty())
        co_return;
    std::exception_ptr failure;
    int status = 0;
    try {
        const QString deviceId = co_await pushDeviceId();
        status = co_await postLogout(buildLogoutPayload(deviceId, std::nullopt, userId, tokens));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("Session revoke of a removed account failed: ") + describeException(failure));
    else
        debugPrint(QStringLiteral("Session revoke of a removed account: response %1").arg(status));
}

}  // namespace casoru
