/*
 * Registers recordHttpExchange as the HTTP client's observer and turns each exchange it is given
 * into a breadcrumb, followed by a captured error when the status is 500 to 599. Nothing is
 * recorded while the crash reporter is disabled.
 */
#include "app/observability/http_breadcrumbs.h"

#include "app/observability/crash_reporter.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {

namespace {

bool isFailedRequestStatus(int status) { return status >= 500 && status <= 599; }

}  // namespace

void installHttpBreadcrumbs() { PinnedHttpClient::setObserver(&recordHttpExchange); }

void recordHttpExchange(const QByteArray& method, const QUrl& url, int status)
{
    CrashReporter& reporter = CrashReporter::instance();
    if (!reporter.isEnabled())
        return;
    const QString address = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    Breadcrumb crumb;
    crumb.type = QStringLiteral("http");
    crumb.category = QStringLiteral("http");
    // Status 0 is marked as an error just like 503, while 404 stays at info level.
    crumb.level = status == 0 || isFailedRequestStatus(status) ? ReportLevel::error : ReportLevel::info;
    crumb.data = {{"url", address.toStdString()}, {"method", method.toStdString()}};
    // With no answer the key is left out, so 0 is never recorded as if a server had sent it.
    if (status > 0)
        crumb.data["status_code"] = status;
    reporter.addBreadcrumb(std::move(crumb));

    // A missing answer leaves only its breadcrumb; no error is captured for it.
    if (isFailedRequestStatus(status)) {
        // Worded without "code:", which the secret masking would take for a value.
        CapturedError error(QStringLiteral("HTTP client error, status %1").arg(status));
        error.type = QStringLiteral("HttpClientError");
        error.kind = ErrorKind::httpStatus;
        error.httpStatus = status;
        CrashScope scope;
        scope.contexts["response"] = {{"status_code", status}};
        scope.extras["url"] = address.toStdString();
        scope.extras["method"] = method.toStdString();
        auto send = reporter.captureException(error, QString(), scope);
        Q_UNUSED(send);
    }
}

}  // namespace casoru
