#pragma once
// Reading an engine's streamed answer (server-sent events for a chat,
// newline-delimited JSON for a model download) from one coroutine: this
// wakes it when the reply moves (head, bytes, end) or a limit on the clock
// passes. The wake goes through the event queue, so the reader never runs,
// ends or deletes the reply inside one of the reply's own signals.
//
//   EngineStreamWake wake(reply);
//   wake.limitHead(150000);
//   while (!reply->isFinished() && !headArrived(reply) && !wake.headTimedOut())
//       co_await wake.next();

#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>

#include <coroutine>
#include <utility>

#include "app/core/clock.h"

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

}  // namespace casoru
