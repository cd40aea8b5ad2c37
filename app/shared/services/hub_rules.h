#pragma once
// The connection rules the application's own hubs share (device telemetry,
// AI chat rooms, direct messages): the address under the API base with the
// signed-in user's id, the token supplier, the client settings, and the start
// that refreshes the token and tries once more before giving up.
//
//   hubs::requireHttps(apiBaseUrl());                       // messaging hubs only
//   auto o = hubs::connectionOptions(hubs::hubAddress(apiBaseUrl(), "/ChatHub", userId), hasToken);
//   auto c = std::make_unique<SignalRHubClient>(std::move(o));
//   const bool up = co_await hubs::startWithOneRetry(c.get(), hubs::RetryRefresh::Quiet);

#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

// The API base is not HTTPS, so a messaging hub refuses to connect.
class InsecureHubUrlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace hubs {

// Throws InsecureHubUrlError ("Insecure SignalR URL: <base>. HTTPS is required
// for messaging.") unless base begins with "https://" in any letter case.
void requireHttps(const QString& base);

// base + path + "?userId=" + the id, percent-encoded so that no id can add
// or change a query value.
QUrl hubAddress(const QString& base, const QString& path, const QString& userId);

// The hub client settings: JSON protocol over negotiated WebSockets, 2000 ms
// requests, reconnection after 0, 2, 10 and 30 s; with withToken the client
// asks ApiClient::freshAccessToken() before every (re)connect.
SignalRHubClient::Options connectionOptions(QUrl url, bool withToken);

enum class RetryRefresh {
    Standard,  // ApiClient::refreshToken(): a refusal ends the session; retried whatever it answered
    Quiet,     // ApiClient::tryRefreshToken(): retried only when the refresh succeeded
};

// Starts connection; when that fails, refreshes the token as told and starts
// once more. False after the final failure (the connection is stopped) or
// when the connection was destroyed meanwhile.
QCoro::Task<bool> startWithOneRetry(QPointer<SignalRHubClient> connection, RetryRefresh refresh);

// One connect attempt that later callers wait for instead of starting their
// own. Waiters resume through the event loop once it is settled; the owner
// settles it on every path, its own destruction included, and waiters check
// that the owner still exists when they resume.
class SharedAttempt {
public:
    bool settled() const { return settled_; }
    void settle();

    struct Awaiter {
        std::shared_ptr<SharedAttempt> attempt;
        bool await_ready() const noexcept { return attempt->settled_; }
        void await_suspend(std::coroutine_handle<> h) { attempt->waiting_.push_back(h); }
        void await_resume() const noexcept {}
    };

private:
    bool settled_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};

// Runs `start()` as the owner's one connection attempt, or waits for the attempt
// already under way, so overlapping connects open one socket. The owner's slot is
// touched after the await only while the owner still lives.
template <class Owner, class Start>
QCoro::Task<> shareAttempt(Owner* owner, std::shared_ptr<SharedAttempt> Owner::*slot, Start start)
{
    if (const std::shared_ptr<SharedAttempt> running = owner->*slot) {
        SharedAttempt::Awaiter wait{running};
        co_await wait;
        co_return;
    }
    const auto attempt = std::make_shared<SharedAttempt>();
    owner->*slot = attempt;
    QPointer<Owner> self(owner);
    std::exception_ptr failure;
    try {
        auto work = start();
        co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    attempt->settle();
    if (self && owner->*slot == attempt)
        (owner->*slot).reset();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace hubs
}  // namespace casoru
