#include "app/shared/widgets/link_confirm_prompt.h"

#include <QQmlEngine>

#include <utility>

#include "app/core/service_registry.h"

namespace casoru {

LinkConfirmPrompt* LinkConfirmPrompt::instance()
{
    return &ServiceRegistry::current().get<LinkConfirmPrompt>();
}

QCoro::Task<bool> LinkConfirmPrompt::ask(LinkConfirmation question)
{
    if (!hasHost())
        co_return false;
    // The dialog stays up and shows the newer question; the older one is no.
    if (visible_)
        settle(serial_, false);
    question_ = std::move(question);
    visible_ = true;
    const quint64 mine = ++serial_;
    emit promptChanged();
    co_return co_await Answer{this, mine};
}

bool LinkConfirmPrompt::Answer::await_ready() const
{
    return prompt->answers_.contains(serial);
}

void LinkConfirmPrompt::Answer::await_suspend(std::coroutine_handle<> handle)
{
    prompt->waiters_.insert(serial, handle);
}

bool LinkConfirmPrompt::Answer::await_resume()
{
    return prompt->answers_.take(serial);
}

void LinkConfirmPrompt::attachHost(QObject* host)
{
    host_ = host;
    if (host) {
        // A host that goes away takes its open question with it.
        connect(host, &QObject::destroyed, this, [this] {
            if (visible_)
                answer(false);
        });
    } else if (visible_) {
        answer(false);
    }
}

void LinkConfirmPrompt::answer(bool yes)
{
    if (!visible_)
        return;
    visible_ = false;
    emit promptChanged();
    settle(serial_, yes);
}

void LinkConfirmPrompt::dismiss(quint64 serial)
{
    if (visible_ && serial == serial_)
        answer(false);
}

void LinkConfirmPrompt::settle(quint64 serial, bool yes)
{
    answers_.insert(serial, yes);
    emit answered(serial, yes);
    // Resumed from the event loop: the waiting coroutine must not run on (and
    // end) inside this call, which a QML button handler may be making. The
    // waiter stays listed until then, for endOpenQuestions.
    if (waiters_.contains(serial)) {
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (const auto waiter = waiters_.take(serial))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }
}

int LinkConfirmPrompt::endOpenQuestions()
{
    if (visible_) {
        visible_ = false;
        answers_.insert(serial_, false);
        emit promptChanged();
    }
    const QHash<quint64, std::coroutine_handle<>> waiting = std::exchange(waiters_, {});
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        if (!answers_.contains(it.key()))
            answers_.insert(it.key(), false);
        it.value().resume();
    }
    return static_cast<int>(waiting.size());
}

// One prompt for every engine (each test window has its own engine).
LinkConfirmPrompt* LinkConfirmPromptSingleton::create(QQmlEngine*, QJSEngine*)
{
    LinkConfirmPrompt* s = LinkConfirmPrompt::instance();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
