#pragma once
// One action of a screen's state (a button's work): refused while the
// screen is busy with it, its busy flag set for the run and cleared after,
// started through spawnGuarded so that what it throws reaches the error
// guard. The body gets the screen as a QPointer and tests it after each of
// its own co_awaits: the user may close the screen while a request runs.
//
//   void ForgotPasswordScreenState::submit()
//   {
//       startScreenAction(this, busyFlag(), QStringLiteral("forgotPassword.submit"),
//                         [](QPointer<ForgotPasswordScreenState> self) { return self->submitBody(self); });
//   }
//   QCoro::Task<> ForgotPasswordScreenState::runSubmit()   // tests await this one
//   {
//       return runScreenAction(this, busyFlag(), [](auto self) { return self->submitBody(self); });
//   }
//
// The flag is read and written through the screen's own accessors, so its
// change signal goes out. A body that finds nothing to do (a field error)
// simply returns; the flag was set only for that turn.

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <utility>

#include "app/core/spawn.h"

namespace casoru {

template <class Screen>
struct BusyFlag {
    std::function<bool(const Screen&)> get;
    std::function<void(Screen&, bool)> set;
};

template <class Screen>
using ScreenActionBody = std::function<QCoro::Task<>(QPointer<Screen>)>;

// The awaitable form: answers at once while the flag is set.
template <class Screen>
QCoro::Task<> runScreenAction(Screen* screen, BusyFlag<Screen> flag, ScreenActionBody<Screen> body)
{
    if (!screen || flag.get(*screen))
        co_return;
    const QPointer<Screen> self(screen);
    flag.set(*screen, true);
    std::exception_ptr failure;
    try {
        co_await body(self);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        flag.set(*self, false);
    if (failure)
        std::rethrow_exception(failure);
}

// The form a view's button calls: nothing starts while the flag is set.
template <class Screen>
void startScreenAction(Screen* screen, BusyFlag<Screen> flag, const QString& where, ScreenActionBody<Screen> body)
{
    if (!screen || flag.get(*screen))
        return;
    spawnGuarded(
        [self = QPointer<Screen>(screen), flag = std::move(flag), body = std::move(body)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            auto run = runScreenAction<Screen>(self.data(), flag, body);
            co_await run;
        },
        where);
}

// An action without a busy flag of its own (a load the view starts).
template <class Screen>
void startScreenAction(Screen* screen, const QString& where, ScreenActionBody<Screen> body)
{
    if (!screen)
        return;
    spawnGuarded(
        [self = QPointer<Screen>(screen), body = std::move(body)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            auto run = body(self);
            co_await run;
        },
        where);
}

}  // namespace casoru
