/*
 * Posts one request and hands its answer to a coroutine as a status and then as lines. Both
 * readers loop the same way: test the reply's state, and sleep on the wake only when there is
 * nothing to act on. A wake says merely that something changed, so the conditions are tested again
 * after each one.
 */
#include "app/features/ai_host/data/engine_stream_wake.h"

#include <QNetworkRequest>

#include "app/platform/network_access.h"
#include "app/shared/services/transport_error.h"

namespace casoru {

EngineLineStream::EngineLineStream(const QUrl& url, const QByteArray& body)
    : network_(std::make_unique<NetworkAccessManager>()), host_(url.host())
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // A redirect is not followed; its 3xx status is what head returns.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    reply_ = network_->post(request, body);
    wake_ = std::make_unique<EngineStreamWake>(reply_);
}

EngineLineStream::~EngineLineStream()
{
    // The wake goes first, so that the finished signal raised by abort no longer reaches it.
    wake_.reset();
    // Whatever the engine still sends is never read.
    if (reply_ && !reply_->isFinished())
        reply_->abort();
}

QCoro::Task<std::optional<int>> EngineLineStream::head(qint64 limitMs)
{
    wake_->limitHead(limitMs);
    while (!reply_->isFinished() && !reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
           !wake_->headTimedOut())
        co_await wake_->next();
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        co_return status.toInt();
    // Read before the abort, which itself ends the reply with an error; the flag lets the failure
    // be told as a timeout.
    const bool timedOut = wake_->headTimedOut();
    if (timedOut)
        reply_->abort();
    failure_ = TransportError::fromReply(reply_->error(), reply_->errorString(), host_, timedOut).text();
    co_return std::nullopt;
}

void EngineLineStream::limitSilence(qint64 ms, QString text)
{
    stallText_ = std::move(text);
    wake_->limitSilence(ms);
}

QCoro::Task<std::optional<QByteArray>> EngineLineStream::nextLine()
{
    for (;;) {
        std::optional<QByteArray> line = lines_.next();
        if (line)
            co_return line;
        if (ended_ || failure_)
            co_return std::nullopt;
        // Received bytes are used up before the end, an error or a stall is looked at, so lines
        // that came before a failure are still delivered.
        if (reply_->bytesAvailable() > 0) {
            lines_.feed(reply_->readAll());
            continue;
        }
        if (reply_->isFinished()) {
            if (reply_->error() != QNetworkReply::NoError) {
                failure_ = TransportError::fromReply(reply_->error(), reply_->errorString(), host_, false).text();
                co_return std::nullopt;
            }
            // A body that ends without a newline still has its last line.
            lines_.finish();
            // The loop goes round once more to hand out what finish released; ended_ then stops
            // it.
            ended_ = true;
            continue;
        }
        if (wake_->stalled()) {
            failure_ = stallText_;
            co_return std::nullopt;
        }
        co_await wake_->next();
    }
}

}  // namespace casoru
