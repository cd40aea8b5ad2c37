/*
 * Runs a countdown and sends a verification code for the stored user id. The timer starts in the
 * constructor and only feeds the displayed time; submitBody() does not consult it. Outcomes appear
 * through the message property, which each attempt clears first so that an old error does not
 * linger. A confirmed code leads to the login route.
 */
#include "app/features/auth/presentation/verify_code_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/features/auth/data/auth_api.h"
#include "app/features/auth/data/auth_session.h"
#include "app/features/auth/domain/auth_rules.h"

namespace casoru {

// The timer gets this screen as its parent, which is why nothing here deletes it.
VerifyCodeScreenState::VerifyCodeScreenState(QObject* parent) : QObject(parent), countdown_(new ClockTimer(this))
{
    countdown_->setInterval(1000);
    connect(countdown_, &ClockTimer::timeout, this, &VerifyCodeScreenState::tick);
    countdown_->start();
}

// Integer division gives the minutes and the remainder gives the seconds, each padded to two
// digits: 65 splits into 1 and 5 and reads "01:05".
QString VerifyCodeScreenState::remainingText() const
{
    return QStringLiteral("Time remaining: %1:%2")
        .arg(remaining_ / 60, 2, 10, QLatin1Char('0'))
        .arg(remaining_ % 60, 2, 10, QLatin1Char('0'));
}

// The tick that takes the counter from 1 to 0 also stops the timer, so the value does not go below
// zero.
void VerifyCodeScreenState::tick()
{
    if (remaining_ > 0) {
        --remaining_;
        emit remainingChanged();
    }
    // At zero the code can still be sent; only the countdown stops.
    if (remaining_ == 0)
        countdown_->stop();
}

// Serves C++ callers; a QML write to the code property sets code_ directly and does not pass
// through here.
void VerifyCodeScreenState::setCode(const QString& code)
{
    if (code == code_)
        return;
    code_ = code;
    emit codeChanged();
}

void VerifyCodeScreenState::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

void VerifyCodeScreenState::setMessage(const QString& message)
{
    if (message == message_)
        return;
    message_ = message;
    emit messageChanged();
}

BusyFlag<VerifyCodeScreenState> VerifyCodeScreenState::busyFlag()
{
    return {[](const VerifyCodeScreenState& s) { return s.busy_; },
            [](VerifyCodeScreenState& s, bool busy) { s.setBusy(busy); }};
}

void VerifyCodeScreenState::submit()
{
    startScreenAction<VerifyCodeScreenState>(this, busyFlag(), QStringLiteral("verify.submit"), &submitBody);
}

QCoro::Task<> VerifyCodeScreenState::runSubmit()
{
    return runScreenAction<VerifyCodeScreenState>(this, busyFlag(), &submitBody);
}

QCoro::Task<> VerifyCodeScreenState::submitBody(QPointer<VerifyCodeScreenState> self)
{
    self->setMessage(QString());
    const QString code = self->code_.trimmed();
    std::exception_ptr failure;
    try {
        const QString userId = co_await authsession::userId();
        // The error is thrown inside the try so that a missing id takes the same path to the
        // screen as a failed request.
        if (userId.isEmpty())
            throw auth::AuthFlowError(QStringLiteral("No user ID found"));
        co_await auth::AuthApi::verify(userId, code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->setMessage(auth::failureText(failure));
        co_return;
    }
    self->setMessage(QStringLiteral("Account verified! Please log in."));
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushReplacementNamed(QStringLiteral("/login"));
}

}  // namespace casoru
