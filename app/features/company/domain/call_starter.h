#pragma once
// How the company voice tab places a voice or video call: start-up hands
// over the call engine's way of doing it, tests a recorder of their own.
// A start that cannot happen fails with the reason.
//
//   co_await ServiceRegistry::current().get<CallStarter>().startCall("u2", false);

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace casoru {

class CallStarter {
public:
    using Start = std::function<QCoro::Task<>(QString peerUserId, bool video)>;

    explicit CallStarter(Start start) : start_(std::move(start)) {}

    // Completes when the call's offer is out; set-up failures reach the caller.
    QCoro::Task<> startCall(QString peerUserId, bool video) const { return start_(std::move(peerUserId), video); }

private:
    Start start_;
};

}  // namespace casoru
