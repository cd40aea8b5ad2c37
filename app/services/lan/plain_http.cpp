#include "app/services/lan/plain_http.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "app/core/clock.h"
#include "app/platform/tls_trust.h"

namespace casoru {

PlainHttp::PlainHttp(QObject* parent) : QObject(parent)
{
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

PlainHttp::~PlainHttp()
{
    abortAll();
}

void PlainHttp::abortAll()
{
    network_.abortOpenExchanges();
}

QCoro::Task<std::optional<PlainHttp::Answer>> PlainHttp::send(QByteArray method, QUrl url, Headers headers,
                                                              std::optional<QByteArray> body, qint64 timeoutMs)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;

    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (scheme == QLatin1String("https"))
        request.setSslConfiguration(TlsTrust::configuration());

    QNetworkReply* reply = nullptr;
    if (method == "GET" && !body)
        reply = network_.get(request);
    else if (method == "POST")
        reply = network_.post(request, body.value_or(QByteArray()));
    else
        reply = network_.sendCustomRequest(request, method, body.value_or(QByteArray()));

    auto timedOut = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    QPointer<QNetworkReply> guarded(reply);
    Clock* clock = &Clock::instance();
    const Clock::TimerId deadline = clock->schedule(timeoutMs, [guarded, timedOut] {
        *timedOut = true;
        if (guarded)
            guarded->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        if (received > kMaxBodyBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });

    co_await reply;
    if (Clock::isAlive(clock))
        clock->cancel(deadline);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut || *tooLarge || !status.isValid())
        co_return std::nullopt;
    Answer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    co_return answer;
}

}  // namespace casoru
