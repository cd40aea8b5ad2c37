/*
 * Runs a passkey sign-in as one coroutine: it fetches the options, lets the platform answer them,
 * sends the assertion back with the session id and reads the stored session for telemetry. Each
 * step needs the result of the one before, and an exception from any of them becomes a notice in
 * the result.
 */
#include "app/features/auth/domain/passkey_sign_in.h"

#include "app/features/auth/data/passkey_service.h"
#include "app/services/diagnostics/auth_telemetry.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/passkey_platform.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

QCoro::Task<PasskeySignInResult> signInWithPasskey(QString identifierText)
{
    using Json = PasskeyService::Json;
    PasskeySignInResult result;
    // User names keep their case; only the surrounding blanks go.
    const QString trimmed = identifierText.trimmed();
    // A blank field is passed on as no user name rather than as an empty one.
    const std::optional<QString> username = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    QString failure;
    try {
        const std::optional<Json> begin = co_await PasskeyService::authenticateBegin(username);
        if (!begin) {
            result.notice = QStringLiteral("Could not start passkey sign-in — please try again");
            co_return result;
        }
        const QString sessionId = jsonread::strOr(*begin, {"sessionId"});
        const Json* found = jsonread::object(*begin, {"options"});
        // Missing options become an empty object, so the platform call still gets valid JSON.
        const Json options = found ? *found : Json::object();
        const Json assertion = co_await PasskeyPlatform::instance().authenticate(options);
        co_await PasskeyService::authenticateComplete(assertion, sessionId);
        const SessionRecord session = co_await AuthStorage::read();
        AuthTelemetry::loginSuccess(QStringLiteral("passkey"), session.userId);
        result.signedIn = true;
        co_return result;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Cancelling is recognised by the failure's text alone; the stem "cancel" in lower case covers
    // "Cancelled", "canceled" and "cancellation".
    if (failure.toLower().contains(QLatin1String("cancel"))) {
        result.cancelled = true;
        result.notice = QStringLiteral("Sign-in canceled");
    } else {
        AuthTelemetry::loginFailure(QStringLiteral("passkey"), QStringLiteral("passkey_failed"));
        result.notice = QStringLiteral("Passkey sign-in failed");
    }
    co_return result;
}

}  // namespace casoru
