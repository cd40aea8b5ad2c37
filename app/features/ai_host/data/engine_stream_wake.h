#pragma once
// Reading an engine's streamed answer (server-sent events for a chat,
// newline-delimited JSON for a model download) from one coroutine, a line
// at a time. EngineLineStream posts the request and hands out the status,
// then the lines, until the end or a failure; EngineStreamWake under it
// wakes the reader when the reply moves (head, bytes, end) or a limit on the
// clock passes. The wake goes through the event queue, so the reader never
// runs, ends or deletes the reply inside one of the reply's own signals.
//
//   EngineLineStream stream(url, body);
//   const std::optional<int> status = co_await stream.head(150000);   // none: stream.failure()
//   stream.limitSilence(60000, stallText);
//   for (;;) {
//       const std::optional<QByteArray> line = co_await stream.nextLine();
//       if (!line) break;                       // the end, or stream.failure()
//       ...
//   }

#include <QByteArray>
#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "app/core/clock.h"
#include "app/features/ai_host/data/host_chat_readers.h"

namespace casoru {

class EngineStreamWake : public QObject {
public:
    explicit EngineStreamWake(QNetworkReply* reply)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &EngineStreamWake::wake);
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            lastByteMs_ = Clock::instance().monotonicMs();
            wake();
        });
        connect(reply, &QNetworkReply::finished, this, &EngineStreamWake::wake);
        lastByteMs_ = Clock::instance().monotonicMs();
    }
    ~EngineStreamWake() override { disarm(); }

    // One limit at a time: until the head, then for silence between bytes.
    void limitHead(qint64 ms)
    {
        disarm();
        clock_ = &Clock::instance();
        timer_ = clock_->schedule(ms, [this] {
            timer_ = 0;
            headTimedOut_ = true;
            wake();
        });
    }
    void limitSilence(qint64 ms)
    {
        disarm();
        silenceMs_ = ms;
        armSilence(ms);
    }
    bool headTimedOut() const { return headTimedOut_; }
    bool stalled() const { return stalled_; }

    void wake()
    {
        if (!waiting_ || queued_)
            return;
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                queued_ = false;
                if (auto h = std::exchange(waiting_, {}))
                    h.resume();
            },
            Qt::QueuedConnection);
    }

    struct Awaiter {
        EngineStreamWake* wake;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { wake->waiting_ = h; }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{this}; }

private:
    void armSilence(qint64 ms)
    {
        clock_ = &Clock::instance();
        timer_ = clock_->schedule(ms, [this] {
            timer_ = 0;
            const qint64 quiet = Clock::instance().monotonicMs() - lastByteMs_;
            if (quiet < silenceMs_) {
                armSilence(silenceMs_ - quiet);
                return;
            }
            stalled_ = true;
            wake();
        });
    }
    void disarm()
    {
        if (timer_ && Clock::isAlive(clock_))
            clock_->cancel(timer_);
        timer_ = 0;
    }

    std::coroutine_handle<> waiting_;
    bool queued_ = false;
    Clock* clock_ = nullptr;
    Clock::TimerId timer_ = 0;
    qint64 lastByteMs_ = 0;
    qint64 silenceMs_ = 0;
    bool headTimedOut_ = false;
    bool stalled_ = false;
};

class NetworkAccessManager;

// One POST of JSON to a loopback engine whose answer is read line by line.
// Lines longer than the splitter's bound are dropped whole; whatever is
// still open when the stream goes is aborted.
class EngineLineStream {
public:
    EngineLineStream(const QUrl& url, const QByteArray& body);
    ~EngineLineStream();
    EngineLineStream(const EngineLineStream&) = delete;
    EngineLineStream& operator=(const EngineLineStream&) = delete;

    // The answer's status once its head came; none when it did not within
    // the limit or the exchange failed first (failure() says why).
    QCoro::Task<std::optional<int>> head(qint64 limitMs);
    // From now on a stream that sends nothing for this long fails with text.
    void limitSilence(qint64 ms, QString text);
    // The next line; none at the end of the body or on a failure.
    QCoro::Task<std::optional<QByteArray>> nextLine();
    const std::optional<QString>& failure() const { return failure_; }
    int droppedLines() const { return lines_.droppedLines(); }

private:
    std::unique_ptr<NetworkAccessManager> network_;
    QNetworkReply* reply_ = nullptr;
    std::unique_ptr<EngineStreamWake> wake_;
    QString host_;
    SseLineSplitter lines_;
    std::optional<QString> failure_;
    QString stallText_;
    bool ended_ = false;
};

}  // namespace casoru
