#include "app/shared/services/pinned_http_client.h"

#include <QIODevice>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/observability/app_errors.h"
#include "app/platform/redirect_rule.h"
#include "app/platform/reply_finished.h"
#include "app/platform/tls_trust.h"
#include "app/shared/services/cert_pinning.h"
#include "app/shared/services/transport_error.h"

namespace casoru {

namespace {

// The crash reporter's view of the client: a breadcrumb per exchange, and
// answers from 500 to 599 reported as failed requests. Addresses lose their
// query, which may carry personal values.
void reportToCrashReporter(const QByteArray& method, const QUrl& url, int status)
{
    const QString where = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    AppErrors::breadcrumb(QStringLiteral("HTTP %1 %2 %3").arg(QString::fromLatin1(method), where).arg(status),
                          status >= 500 || status == 0 ? ReportLevel::warning : ReportLevel::info);
    if (status >= 500 && status <= 599)
        AppErrors::message(QStringLiteral("HTTP Client Error with status code: %1").arg(status),
                           QStringLiteral("http.client"));
}

struct ObserverSlot {
    PinnedHttpClient::Observer value = reportToCrashReporter;
};

PinnedHttpClient::Observer& observer()
{
    return ServiceRegistry::current().state<ObserverSlot>().value;
}

void removeHeader(HttpHeaders& headers, const QByteArray& name)
{
    headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QNetworkReply* start(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method,
                     const std::optional<QByteArray>& body)
{
    if (method == "GET" && !body)
        return network.get(request);
    if (method == "DELETE" && !body)
        return network.deleteResource(request);
    if (method == "POST")
        return network.post(request, body.value_or(QByteArray()));
    if (method == "PUT")
        return network.put(request, body.value_or(QByteArray()));
    return network.sendCustomRequest(request, method, body.value_or(QByteArray()));
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

void RequestAbort::abort()
{
    if (aborted_)
        return;
    aborted_ = true;
    emit aborted();
}

PinnedHttpClient::PinnedHttpClient()
{
    // Redirects are followed by hand (see send) and never automatically.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

PinnedHttpClient::~PinnedHttpClient() = default;

void PinnedHttpClient::setObserver(Observer o)
{
    observer() = o ? std::move(o) : Observer(reportToCrashReporter);
}

void PinnedHttpClient::close()
{
    const auto replies = network_.findChildren<QNetworkReply*>();
    QList<QPointer<QNetworkReply>> aborted;
    for (QNetworkReply* reply : replies) {
        aborted.append(reply);
        reply->abort();
    }
    // The network thread hands some steps of a TLS handshake to a reply and
    // waits until this thread has taken them; clearing the cache waits for
    // that thread to end, so the two would wait on each other for seconds.
    // An aborted reply was already read (its finished signal has run), and
    // deleting it drops what its thread still waits to hand over.
    for (const QPointer<QNetworkReply>& reply : aborted)
        delete reply.data();
    network_.clearConnectionCache();
}

QCoro::Task<HttpResponse> PinnedHttpClient::send(HttpRequest request, HttpSendOptions options)
{
    constexpr qint64 kSinkReadBufferBytes = 4 << 20;
    const QUrl requestedUrl = request.url;
    // The pins of the host the caller asked for apply to every hop.
    const QString pinnedHost = requestedUrl.host();

    QSslConfiguration tls = TlsTrust::configuration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);

    struct Exchange {
        QPointer<QNetworkReply> reply;
        bool timedOut = false;
    };
    auto exchange = std::make_shared<Exchange>();
    // One deadline over the whole exchange, redirects and body included.
    Clock* clock = &Clock::instance();
    const Clock::TimerId deadline = clock->schedule(options.timeout.count(), [exchange] {
        exchange->timedOut = true;
        if (exchange->reply)
            exchange->reply->abort();
    });
    struct DeadlineGuard {
        Clock* clock;
        Clock::TimerId id;
        ~DeadlineGuard()
        {
            if (Clock::isAlive(clock))
                clock->cancel(id);
        }
    } cancelDeadline{clock, deadline};

    // Judged on the request as the caller made it: a body turned into a GET
    // by a 303 was still sent once, and the answer must come from its origin.
    bool carriesSecrets = request.body.has_value();
    for (const auto& header : request.headers)
        carriesSecrets = carriesSecrets || RedirectRule::isCredentialHeader(header.first);

    const auto abortedError = [] {
        return TransportError(TransportError::Kind::transport,
                              QStringLiteral("ClientException: the request was aborted"));
    };

    QUrl url = requestedUrl;
    for (int hop = 0;; ++hop) {
        if (options.abort && options.abort->isAborted())
            throw abortedError();
        QNetworkRequest nr(url);
        for (const auto& [name, value] : request.headers)
            nr.setRawHeader(name, value);
        nr.setSslConfiguration(tls);
        nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

        QNetworkReply* reply = start(network_, nr, request.method, request.body);
        exchange->reply = reply;
        if (options.abort)
            QObject::connect(options.abort.get(), &RequestAbort::aborted, reply, [reply] { reply->abort(); });
        auto pinChecked = std::make_shared<bool>(false);
        auto pinRefused = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, pinnedHost, pinChecked, pinRefused] {
            if (*pinChecked)
                return;
            *pinChecked = true;
            const QSslCertificate cert = reply->sslConfiguration().peerCertificate();
            if (CertPinning::isPinned(pinnedHost) && !cert.isNull() && !CertPinning::evaluate(cert, pinnedHost)) {
                *pinRefused = true;
                reply->abort();
            }
        });
        if (options.sink) {
            // A streamed body waits in the network layer while the sink is
            // written, rather than piling up in memory ahead of it.
            reply->setReadBufferSize(kSinkReadBufferBytes);
            QIODevice* sink = options.sink;
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, sink] {
                // Only a successful body is streamed; an error body is kept
                // for the caller to read.
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status >= 200 && status < 300)
                    sink->write(reply->readAll());
            });
        }
        if (options.onUploadProgress)
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply, options.onUploadProgress);
        if (options.onDownloadProgress)
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, options.onDownloadProgress);
        // Past the cap the rest is not even received: a hostile or broken
        // answer cannot fill the memory before anyone looks at it.
        auto tooLarge = std::make_shared<bool>(false);
        if (options.maxBodyBytes > 0 && !options.sink) {
            const qint64 cap = options.maxBodyBytes;
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [reply, cap, tooLarge](qint64 received, qint64 total) {
                                 if (*tooLarge || (received <= cap && total <= cap))
                                     return;
                                 *tooLarge = true;
                                 reply->abort();
                             });
        }

        if (exchange->timedOut)
            reply->abort();
        ReplyFinished finished(reply);
        co_await finished;
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply,
                                                                       [](QNetworkReply* r) { r->deleteLater(); });

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (options.abort && options.abort->isAborted())
            throw abortedError();
        if (*tooLarge && !*pinRefused) {
            if (observer())
                observer()(request.method, url, statusAttr.toInt());
            throw BodyTooLargeError(statusAttr.toInt(), options.maxBodyBytes);
        }
        if (*pinRefused) {
            if (observer())
                observer()(request.method, url, 0);
            throw TransportError(TransportError::Kind::tls,
                                 QStringLiteral("HandshakeException: TLS pin mismatch (CertPinning)"));
        }
        if (!statusAttr.isValid() || exchange->timedOut) {
            if (observer())
                observer()(request.method, url, 0);
            throw TransportError::fromReply(reply->error(), reply->errorString(), url.host(), exchange->timedOut);
        }

        // The whole body reached the server: the last progress report, which
        // the network layer does not always give for small bodies.
        if (options.onUploadProgress && request.body && !request.body->isEmpty())
            options.onUploadProgress(request.body->size(), request.body->size());

        HttpResponse response;
        response.status = statusAttr.toInt();
        response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        response.url = url;
        response.redirected = hop > 0;
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        if (observer())
            observer()(request.method, url, response.status);

        if (isRedirect(response.status) && !response.header("Location").isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(response.header("Location")));
            const RedirectRule::Verdict verdict = RedirectRule::judge(requestedUrl, next, carriesSecrets, hop + 1);
            if (verdict != RedirectRule::Verdict::follow)
                throw TransportError(TransportError::Kind::transport,
                                     QStringLiteral("ClientException: ") + RedirectRule::describe(verdict));
            if (response.status == 303 ||
                ((response.status == 301 || response.status == 302) && request.method != "GET")) {
                request.method = "GET";
                request.body.reset();
                removeHeader(request.headers, "Content-Type");
            }
            url = next;
            continue;
        }
        if (options.sink && response.status >= 200 && response.status < 300)
            options.sink->write(reply->readAll());
        else
            response.body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError && reply->error() <= QNetworkReply::UnknownNetworkError) {
            // The connection broke while the body streamed in.
            throw TransportError::fromReply(reply->error(), reply->errorString(), url.host(), false);
        }
        co_return response;
    }
}

}  // namespace casoru
