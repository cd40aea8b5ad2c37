#include "app/shared/utils/completion.h"

#include <qcoro/qcorosignal.h>

#include "app/core/clock.h"

namespace casoru {

void Completion::finish()
{
    if (finished_)
        return;
    finished_ = true;
    emit done();
}

QCoro::Task<bool> waitFor(std::shared_ptr<Completion> completion, qint64 timeoutMs)
{
    if (!completion || completion->isFinished())
        co_return true;
    auto wake = std::make_shared<Completion>();
    // Waiters resume on the next turn of the event loop, after the coroutine
    // that finished the completion has unwound.
    QObject::connect(
        completion.get(), &Completion::done, wake.get(), [wake] { wake->finish(); }, Qt::QueuedConnection);
    Clock::TimerId timer = 0;
    if (timeoutMs >= 0)
        timer = Clock::instance().schedule(timeoutMs, [weak = std::weak_ptr<Completion>(wake)] {
            if (auto w = weak.lock())
                w->finish();
        });
    co_await qCoro(wake.get(), &Completion::done);
    if (timer)
        Clock::instance().cancel(timer);
    co_return completion->isFinished();
}

}  // namespace casoru
