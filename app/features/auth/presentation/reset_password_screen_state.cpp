/*
 * Validates a password reset form, sends the request and returns to the login route. The setters
 * funnel through edit(), which keeps the values and error marks in step with their signals.
 * submit() and runSubmit() run the same submitBody() with the same busy flag; the second returns
 * the task so that a caller can await the end.
 */
#include "app/features/auth/presentation/reset_password_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/features/auth/data/auth_api.h"
#include "app/features/auth/domain/auth_rules.h"
#include "app/observability/message_service.h"

namespace casoru {

ResetPasswordScreenState::ResetPasswordScreenState(QObject* parent) : QObject(parent) {}

// Returning on equal text keeps a two-way binding from echoing a value back as a new signal. A
// real edit clears only this field's error, and errorsChanged() fires only if there was one.
void ResetPasswordScreenState::edit(QString& field, std::optional<QString>& error, const QString& text)
{
    if (text == field)
        return;
    field = text;
    emit fieldsChanged();
    if (error) {
        error.reset();
        emit errorsChanged();
    }
}

void ResetPasswordScreenState::setEmail(const QString& text)
{
    edit(email_, emailError_, text);
}

void ResetPasswordScreenState::setCode(const QString& text)
{
    edit(code_, codeError_, text);
}

void ResetPasswordScreenState::setNewPassword(const QString& text)
{
    edit(newPassword_, newPasswordError_, text);
}

void ResetPasswordScreenState::setConfirmation(const QString& text)
{
    edit(confirmation_, confirmationError_, text);
}

void ResetPasswordScreenState::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

// The lambdas capture nothing and take the screen as an argument; writes go through setBusy(),
// which signals real changes only.
BusyFlag<ResetPasswordScreenState> ResetPasswordScreenState::busyFlag()
{
    return {[](const ResetPasswordScreenState& s) { return s.busy_; },
            [](ResetPasswordScreenState& s, bool busy) { s.setBusy(busy); }};
}

void ResetPasswordScreenState::submit()
{
    startScreenAction<ResetPasswordScreenState>(this, busyFlag(), QStringLiteral("resetPassword.submit"), &submitBody);
}

QCoro::Task<> ResetPasswordScreenState::runSubmit()
{
    return runScreenAction<ResetPasswordScreenState>(this, busyFlag(), &submitBody);
}

QCoro::Task<> ResetPasswordScreenState::submitBody(QPointer<ResetPasswordScreenState> self)
{
    // Local copies are taken before the await because the fields can change and the screen can go
    // away during it. The email is normalised and the code trimmed, but both passwords are taken
    // exactly as typed.
    const QString email = auth::normalizeEmail(self->email_);
    const QString code = self->code_.trimmed();
    const QString newPassword = self->newPassword_;
    const QString confirmation = self->confirmation_;
    self->emailError_ = auth::looksLikeEmail(email)
        ? std::nullopt
        : std::optional<QString>(QStringLiteral("Enter a valid email address"));
    self->codeError_ = code.isEmpty() ? std::optional<QString>(QStringLiteral("Enter the reset code")) : std::nullopt;
    self->newPasswordError_ =
        newPassword.isEmpty() ? std::optional<QString>(QStringLiteral("Enter a new password")) : std::nullopt;
    // Two empty passwords are equal, so that case marks only the new-password field.
    self->confirmationError_ =
        confirmation != newPassword ? std::optional<QString>(QStringLiteral("Passwords do not match")) : std::nullopt;
    emit self->errorsChanged();
    if (self->emailError_ || self->codeError_ || self->newPasswordError_ || self->confirmationError_)
        co_return;
    std::exception_ptr failure;
    try {
        co_await auth::AuthApi::resetPassword(email, code, newPassword, confirmation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(auth::requestFailureMessage(failure, QStringLiteral("Request failed")));
        co_return;
    }
    // This does not touch the screen, so it runs even if the screen has gone; only the navigation
    // below depends on self.
    MessageService::show(QStringLiteral("Password reset successful. You can log in now."));
    // Back to the sign-in screen that started the reset, or to the first
    // page when there is none.
    if (self) {
        if (NavigatorState* nav = NavigatorState::root())
            nav->popUntil(QStringLiteral("/login"));
    }
}

}  // namespace casoru
