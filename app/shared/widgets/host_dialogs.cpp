/*
 * Queues yes-or-no questions and notices for one dialog and lets each asking coroutine wait for
 * its own result. ask() appends a question and suspends on Answer; answer(), dismiss() or the loss
 * of the host settles the front one, which stores the result and schedules the asker. A serial
 * ties together the queue entry, the stored answer and the waiting handle.
 */
#include "app/shared/widgets/host_dialogs.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QWindow>

#include <utility>

#include "app/core/service_registry.h"

namespace casoru {

HostDialogs* HostDialogs::instance()
{
    return &ServiceRegistry::current().get<HostDialogs>();
}

HostDialogs::~HostDialogs()
{
    endOpenQuestions();
}

QCoro::Task<bool> HostDialogs::confirm(QString title, QString body)
{
    return ask(true, std::move(title), std::move(body));
}

QCoro::Task<> HostDialogs::notify(QString title, QString body)
{
    co_await ask(false, std::move(title), std::move(body));
}

QCoro::Task<bool> HostDialogs::ask(bool confirmation, QString title, QString body)
{
    bringWindowForward();
    if (!hasHost())
        co_return false;
    // Serials begin at 1, so the 0 that serial() gives for an empty queue matches no question.
    const quint64 mine = ++nextSerial_;
    queue_.append({mine, confirmation, std::move(title), std::move(body)});
    // A question added behind another leaves the front one unchanged, so there is nothing to
    // redraw.
    if (queue_.size() == 1)
        emit shownChanged();
    const bool yes = co_await Answer{this, mine};
    co_return yes;
}

// Without a GUI application there are no windows to raise. Windows with a transient parent are
// skipped, so only main windows are activated.
void HostDialogs::bringWindowForward()
{
    // A failure to come forward is no reason not to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->transientParent()) {
            window->raise();
            window->requestActivate();
        }
    }
}

// A handler of shownChanged may answer while ask() is still emitting it; the result is then
// already stored and the coroutine does not suspend.
bool HostDialogs::Answer::await_ready() const
{
    return dialogs->answers_.contains(serial);
}

void HostDialogs::Answer::await_suspend(std::coroutine_handle<> handle)
{
    dialogs->waiters_.insert(serial, handle);
}

// Taking the entry out keeps answers_ from growing with each question.
bool HostDialogs::Answer::await_resume()
{
    return dialogs->answers_.take(serial);
}

void HostDialogs::attachHost(QObject* host)
{
    host_ = host;
    if (host) {
        // A host that goes takes every open question with it.
        connect(host, &QObject::destroyed, this, [this] {
            while (!queue_.isEmpty())
                settleFront(false);
        });
    } else {
        while (!queue_.isEmpty())
            settleFront(false);
    }
}

void HostDialogs::answer(bool yes)
{
    if (!queue_.isEmpty())
        settleFront(yes);
}

// If question 3 is settled and 4 is now in front, a late close reported for 3 changes nothing.
void HostDialogs::dismiss(quint64 serial)
{
    if (!queue_.isEmpty() && queue_.front().serial == serial)
        settleFront(false);
}

void HostDialogs::settleFront(bool yes)
{
    // Removed before the signals go out, so their handlers already see the next question in front.
    const Question done = queue_.takeFirst();
    // A notice has nothing to allow.
    const bool answer = done.confirmation && yes;
    answers_.insert(done.serial, answer);
    emit shownChanged();
    emit answered(done.serial, answer);
    // Resumed from the event loop: the asker must not run on inside this
    // call, which a button's handler may be making. It stays listed until
    // then, for endOpenQuestions.
    if (waiters_.contains(done.serial)) {
        QMetaObject::invokeMethod(
            this,
            [this, serial = done.serial] {
                // The handle is gone if endOpenQuestions() resumed it first, which prevents a
                // second resume.
                if (const auto waiter = waiters_.take(serial))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }
}

int HostDialogs::endOpenQuestions()
{
    const bool wasShown = !queue_.isEmpty();
    for (const Question& q : std::as_const(queue_))
        answers_.insert(q.serial, false);
    queue_.clear();
    if (wasShown)
        emit shownChanged();
    // Emptied before anyone is resumed, so an asker that asks again cannot alter the map being
    // walked.
    const QHash<quint64, std::coroutine_handle<>> waiting = std::exchange(waiters_, {});
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        // A question already settled but not yet resumed keeps its real answer.
        if (!answers_.contains(it.key()))
            answers_.insert(it.key(), false);
        it.value().resume();
    }
    return static_cast<int>(waiting.size());
}

HostDialogs* HostDialogsSingleton::create(QQmlEngine*, QJSEngine*)
{
    HostDialogs* s = HostDialogs::instance();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
