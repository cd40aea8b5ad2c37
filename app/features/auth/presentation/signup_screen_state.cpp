/*
 * Sends a sign-up form, stores the new user id and moves on to the verification route. submit()
 * and runSubmit() share submitBody() and its busy flag, and differ in whether the caller gets a
 * task back. A failure is kept as an exception pointer and shown as a message, and the entered
 * fields stay as they are for another try.
 */
#include "app/features/auth/presentation/signup_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/features/auth/data/auth_api.h"
#include "app/features/auth/data/auth_session.h"
#include "app/features/auth/domain/auth_rules.h"
#include "app/observability/message_service.h"

namespace casoru {

SignupScreenState::SignupScreenState(QObject* parent) : QObject(parent) {}

// All six values are in place before the one signal, so its listeners find the form complete.
void SignupScreenState::setFields(const QString& firstName, const QString& lastName, const QString& phone,
                                  const QString& email, const QString& password, const QString& confirmation)
{
    firstName_ = firstName;
    lastName_ = lastName;
    phone_ = phone;
    email_ = email;
    password_ = password;
    confirmation_ = confirmation;
    emit fieldsChanged();
}

void SignupScreenState::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

BusyFlag<SignupScreenState> SignupScreenState::busyFlag()
{
    return {[](const SignupScreenState& s) { return s.busy_; },
            [](SignupScreenState& s, bool busy) { s.setBusy(busy); }};
}

void SignupScreenState::submit()
{
    startScreenAction<SignupScreenState>(this, busyFlag(), QStringLiteral("signup.submit"), &submitBody);
}

QCoro::Task<> SignupScreenState::runSubmit()
{
    return runScreenAction<SignupScreenState>(this, busyFlag(), &submitBody);
}

QCoro::Task<> SignupScreenState::submitBody(QPointer<SignupScreenState> self)
{
    if (self->password_ != self->confirmation_) {
        MessageService::show(QStringLiteral("Passwords do not match"));
        co_return;
    }
    // confirmation_ has served its purpose and is not part of the form; the other fields go in as
    // typed, without trimming.
    const auth::SignUpForm form{self->firstName_, self->lastName_, self->phone_, self->email_, self->password_};
    std::exception_ptr failure;
    try {
        const QString userId = co_await auth::AuthApi::signUp(form);
        // This shares the try block with the request, so a failure to store the id is also
        // reported as a failed sign-up. VerifyCodeScreenState asks authsession for a user id and
        // gives up when it is empty.
        co_await authsession::saveUnverifiedUser(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(auth::requestFailureMessage(failure, QStringLiteral("Signup failed")));
        co_return;
    }
    // If the screen has gone, neither the message nor the navigation happens, although the sign-up
    // itself went through.
    if (!self)
        co_return;
    MessageService::show(QStringLiteral("Account created. Please verify."));
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushReplacementNamed(QStringLiteral("/verify-code"));
}

}  // namespace casoru
