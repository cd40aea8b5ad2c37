#include "app/features/auth/presentation/reset_password_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/qml_registry.h"
#include "app/core/screen_registry.h"
#include "app/core/spawn.h"
#include "app/features/auth/data/auth_api.h"
#include "app/features/auth/domain/auth_rules.h"
#include "app/observability/message_service.h"

namespace casoru {

CASORU_REGISTER_QML([] { qmlRegisterType<ResetPasswordScreenState>("Casoru", 1, 0, "ResetPasswordScreenState"); });
CASORU_REGISTER_SCREEN("ResetPasswordScreen", "qrc:/qml/features/auth/presentation/ResetPasswordScreen.qml");

ResetPasswordScreenState::ResetPasswordScreenState(QObject* parent) : QObject(parent) {}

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

void ResetPasswordScreenState::submit()
{
    if (busy_)
        return;
    spawnGuarded([self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->runSubmit();
    }, QStringLiteral("resetPassword.submit"));
}

QCoro::Task<> ResetPasswordScreenState::runSubmit()
{
    QPointer<ResetPasswordScreenState> self(this);
    if (busy_)
        co_return;
    const QString email = auth::normalizeEmail(email_);
    const QString code = code_.trimmed();
    const QString newPassword = newPassword_;
    const QString confirmation = confirmation_;
    emailError_ = auth::looksLikeEmail(email) ? std::nullopt
                                              : std::optional<QString>(QStringLiteral("Enter a valid email address"));
    codeError_ = code.isEmpty() ? std::optional<QString>(QStringLiteral("Enter the reset code")) : std::nullopt;
    newPasswordError_ =
        newPassword.isEmpty() ? std::optional<QString>(QStringLiteral("Enter a new password")) : std::nullopt;
    confirmationError_ = confirmation != newPassword ? std::optional<QString>(QStringLiteral("Passwords do not match"))
                                                     : std::nullopt;
    emit errorsChanged();
    if (emailError_ || codeError_ || newPasswordError_ || confirmationError_)
        co_return;
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await auth::AuthApi::resetPassword(email, code, newPassword, confirmation);
        MessageService::show(QStringLiteral("Password reset successful. You can log in now."));
        // Back to the sign-in screen that started the reset, or to the first
        // page when there is none.
        if (self) {
            if (NavigatorState* nav = NavigatorState::root())
                nav->popUntil(QStringLiteral("/login"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        MessageService::show(auth::requestFailureMessage(failure, QStringLiteral("Request failed")));
    if (self)
        self->setBusy(false);
}

}  // namespace casoru
