/*
 * Gives support requests their base address, bearer token and failure log entry. A caller takes
 * its URL prefix from base() and hands the finished request to send(), which sets the
 * Authorization header itself and repeats the request at most once. HTTP error statuses come back
 * as ordinary responses, so the caller judges them and decides whether to call record(). Nothing
 * is kept here between calls.
 */
#include "app/features/support/data/support_link.h"

#include <nlohmann/json.hpp>

#include "app/platform/app_config.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"

namespace casoru::support_link {

// Callers append paths such as "/voice/turn" to the result, so every trailing slash goes: a base
// ending in "/api//" comes back ending in "/api". An address carrying a user name or password is
// refused too.
std::optional<QString> base()
{
    const QString text = appConfig().supportBaseUrl;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    QString trimmed = text;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

namespace {

// Drops any Authorization header first, whatever its case, so the second call in send() replaces
// the old token instead of adding a second header.
void setBearer(HttpRequest& request, const QString& token)
{
    HttpHeaders kept;
    for (const auto& h : request.headers) {
        if (h.first.compare("authorization", Qt::CaseInsensitive) != 0)
            kept.append(h);
    }
    kept.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    request.headers = kept;
}

}  // namespace

QCoro::Task<bool> signedIn()
{
    const SessionRecord session = co_await AuthStorage::read();
    const bool in = session.token && !session.token->isEmpty();
    co_return in;
}

// http is held by reference across every suspension, so the caller must keep it alive until the
// task ends.
QCoro::Task<HttpResponse> send(PinnedHttpClient& http, HttpRequest request, qint64 timeoutMs, qint64 maxBodyBytes,
                               std::shared_ptr<RequestAbort> abort)
{
    // Without a session nothing is renewed or sent: the user is asked to sign in.
    const bool in = co_await signedIn();
    if (!in)
        throw SignedOut();
    const QString token = co_await ApiClient::freshAccessToken();
    if (token.isEmpty())
        throw SignedOut();
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(timeoutMs);
    options.maxBodyBytes = maxBodyBytes;
    options.abort = std::move(abort);
    setBearer(request, token);
    HttpResponse response = co_await http.send(request, options);
    if (response.status != 401)
        co_return response;
    // An access token that expired under way is routine: renew it once.
    const bool renewed = co_await ApiClient::tryRefreshToken();
    // When renewal fails the first 401 is returned rather than thrown, so the caller handles it
    // like any other status. After a repetition its answer is returned whatever its status, even a
    // second 401.
    if (!renewed)
        co_return response;
    const QString again = co_await ApiClient::freshAccessToken();
    if (again.isEmpty())
        co_return response;
    setBearer(request, again);
    HttpResponse retried = co_await http.send(request, options);
    co_return retried;
}

QString cutBody(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body);
    // The limit counts UTF-16 units after decoding, not bytes: 600 two-byte letters come back as
    // 500.
    return text.size() > 500 ? text.left(500) : text;
}

namespace {

QCoro::Task<> recordOrThrow(QString tag, QString message, QString endpoint, std::optional<int> status,
                            std::optional<QByteArray> body, std::optional<CapturedError> cause)
{
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    extra["endpoint"] = endpoint.toStdString();
    if (status)
        extra["statusCode"] = std::to_string(*status);
    if (body)
        extra["responseBody"] = cutBody(*body).toStdString();
    // A transport failure has no status and therefore logs as "warn".
    const QString level =
        status && (*status == 401 || *status == 403) ? QStringLiteral("error") : QStringLiteral("warn");
    co_await DiagnosticLogService::instance().log(level, message.toStdString(), QString(), tag, std::move(cause),
                                                  std::move(extra));
}

}  // namespace

QCoro::Task<> record(QString tag, QString message, QString endpoint, std::optional<int> status,
                     std::optional<QByteArray> body, std::optional<CapturedError> cause)
{
    // Callers await this just before throwing the user's message; an exception escaping here would
    // take that message's place.
    try {
        co_await recordOrThrow(std::move(tag), std::move(message), std::move(endpoint), status, std::move(body),
                               std::move(cause));
    } catch (...) {
    }
}

}  // namespace casoru::support_link
