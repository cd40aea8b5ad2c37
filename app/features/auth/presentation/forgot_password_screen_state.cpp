/*
 * Checks the typed address, requests a reset code and moves on to the reset screen. submit and the
 * awaitable runSubmit hand the same static submitBody and busy flag to the screen action helpers.
 * The setters emit just on a real change, so bindings are not woken by equal values. The body
 * waits on a request, so it holds a QPointer and tests it again before navigating.
 */
#include "app/features/auth/presentation/forgot_password_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/features/auth/data/auth_api.h"
#include "app/features/auth/domain/auth_rules.h"
#include "app/observability/message_service.h"

namespace casoru {

ForgotPasswordScreenState::ForgotPasswordScreenState(QObject* parent) : QObject(parent) {}

void ForgotPasswordScreenState::setEmail(const QString& email)
{
    if (email == email_)
        return;
    email_ = email;
    emit emailChanged();
    // Editing the address drops the old error, so a message about the previous text does not stay
    // beside the new one.
    if (emailError_)
        setEmailError(std::nullopt);
}

void ForgotPasswordScreenState::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

void ForgotPasswordScreenState::setEmailError(std::optional<QString> error)
{
    if (error == emailError_)
        return;
    emailError_ = std::move(error);
    emit emailErrorChanged();
}

BusyFlag<ForgotPasswordScreenState> ForgotPasswordScreenState::busyFlag()
{
    return {[](const ForgotPasswordScreenState& s) { return s.busy_; },
            [](ForgotPasswordScreenState& s, bool busy) { s.setBusy(busy); }};
}

void ForgotPasswordScreenState::submit()
{
    startScreenAction<ForgotPasswordScreenState>(this, busyFlag(), QStringLiteral("forgotPassword.submit"),
                                                 &submitBody);
}

QCoro::Task<> ForgotPasswordScreenState::runSubmit()
{
    return runScreenAction<ForgotPasswordScreenState>(this, busyFlag(), &submitBody);
}

QCoro::Task<> ForgotPasswordScreenState::submitBody(QPointer<ForgotPasswordScreenState> self)
{
    // The normalized copy is both checked and sent; email_ keeps the text as typed.
    const QString email = auth::normalizeEmail(self->email_);
    if (!auth::looksLikeEmail(email)) {
        self->setEmailError(QStringLiteral("Enter a valid email address"));
        co_return;
    }
    self->setEmailError(std::nullopt);
    std::exception_ptr failure;
    try {
        co_await auth::AuthApi::requestResetCode(email);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(auth::requestFailureMessage(failure, QStringLiteral("Request failed")));
        co_return;
    }
    // The same answer whether or not the address has an account.
    MessageService::show(QStringLiteral("If your email exists, a reset code was sent."));
    // The screen may be destroyed during the request. The notice above does not need it, but the
    // move to the next screen happens only if this one still exists.
    if (self) {
        if (NavigatorState* nav = NavigatorState::root())
            nav->pushNamed(QStringLiteral("/reset-password"));
    }
}

}  // namespace casoru
