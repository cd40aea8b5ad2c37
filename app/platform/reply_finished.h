#pragma once
// Resumes the awaiting coroutine once, when the reply has finished:
//
//   ReplyFinished finished(reply);
//   co_await finished;
//
// A named wait, never a temporary in the co_await: the compiler this project
// builds with may destroy such a temporary twice.
//
// The coroutine library's own wait on a reply stays connected to its
// finished signal after the first one, and an aborted reply can say finished
// twice (an aborted token renewal did, the second time long after its
// coroutine had ended on the first): the second signal resumed a freed
// frame. This wait lets go of the signal the first time it comes.

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>

namespace casoru {

// Copies share one wait (the coroutine library may take the awaitable by
// value); the last one to go lets go of the signal if it has not come.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply) : state_(std::make_shared<State>(reply)) {}

    bool await_ready() const noexcept { return !state_->reply || state_->reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        std::weak_ptr<State> weak = state_;
        state_->connection =
            QObject::connect(state_->reply.data(), &QNetworkReply::finished, state_->reply.data(), [weak, awaiting] {
                const std::shared_ptr<State> state = weak.lock();
                if (!state || !state->connection)
                    return;
                QObject::disconnect(state->connection);
                state->connection = {};
                awaiting.resume();
            });
    }
    void await_resume() const noexcept {}

private:
    struct State {
        explicit State(QNetworkReply* r) : reply(r) {}
        ~State() { QObject::disconnect(connection); }
        QPointer<QNetworkReply> reply;
        QMetaObject::Connection connection;
    };
    std::shared_ptr<State> state_;
};

}  // namespace casoru
