#pragma once
// The one HTTP client through which the REST client talks to the backend:
// platform certificate verification always on (plus the configured extra
// certificate authorities), the report-only pin check on every answer,
// redirects followed by hand under the application's redirect rule
// (app/platform/redirect_rule.h), and one time-out over the whole exchange.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "app/platform/network_access.h"
#include "app/platform/redirect_rule.h"

class QIODevice;

namespace casoru {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";  // sent as given (upper-case it before)
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;  // no body when absent
};

struct HttpResponse {
    int status = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;  // a header with several values holds them joined by ","
    QByteArray body;      // empty when the body went to a sink
    QUrl url;             // the address that answered (after redirects)
    bool redirected = false;

    // The value of a header, case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// Lets the caller give up on a request it started: abort() ends the
// exchange in flight, and an exchange that starts after it fails at once.
// Either fails with a TransportError; the caller knows it aborted.
class RequestAbort : public QObject {
    Q_OBJECT
public:
    void abort();
    bool isAborted() const { return aborted_; }

signals:
    void aborted();

private:
    bool aborted_ = false;
};

struct HttpSendOptions {
    std::chrono::milliseconds timeout{12000};  // over the whole exchange
    std::shared_ptr<RequestAbort> abort;       // none: only the time-out ends it
    QIODevice* sink = nullptr;                 // streamed download target
    std::function<void(qint64 done, qint64 total)> onUploadProgress;
    std::function<void(qint64 done, qint64 total)> onDownloadProgress;
    // A body (not streamed to a sink) larger than this is abandoned as it
    // arrives, with BodyTooLargeError; 0 takes any size.
    qint64 maxBodyBytes = 0;
};

// The answer's body grew past HttpSendOptions::maxBodyBytes.
class BodyTooLargeError : public std::runtime_error {
public:
    BodyTooLargeError(int status, qint64 limit)
        : std::runtime_error("the answer's body is larger than the limit"), status_(status), limit_(limit)
    {}
    int status() const { return status_; }
    qint64 limit() const { return limit_; }

private:
    int status_;
    qint64 limit_;
};

class PinnedHttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRedirects = RedirectRule::maxHops;

    PinnedHttpClient();
    ~PinnedHttpClient() override;

    // Fails with TransportError when no complete HTTP answer arrived.
    QCoro::Task<HttpResponse> send(HttpRequest request, HttpSendOptions options = {});

    // Aborts open exchanges and drops kept-alive connections.
    void close();

    QNetworkAccessManager* network() { return &network_; }

    // Told of every finished exchange: method, address, status (0 without an
    // answer). By default the crash reporter's breadcrumbs and failed-request
    // reports; an empty observer restores that.
    using Observer = std::function<void(const QByteArray& method, const QUrl& url, int status)>;
    static void setObserver(Observer observer);

private:
    NetworkAccessManager network_;
};

}  // namespace casoru
