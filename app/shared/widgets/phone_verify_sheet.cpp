/*
 * Runs the code entry sheet: a completed code is checked, and a new one can be asked for. Both
 * actions share busy_, so only one runs at a time, and each works on copies taken at its start. A
 * failure or an exception ends as an error text on the sheet.
 */
#include "app/shared/widgets/phone_verify_sheet.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/spawn.h"
#include "app/shared/services/phone_verification_service.h"

namespace casoru {

PhoneVerifySheetState::PhoneVerifySheetState(QObject* parent)
    : QObject(parent),
      request_(&PhoneVerificationService::requestCode),
      confirm_(&PhoneVerificationService::confirmCode)
{}

// Replaces the service calls for later requests; one already running keeps the action it copied.
void PhoneVerifySheetState::setActions(RequestAction request, ConfirmAction confirm)
{
    request_ = std::move(request);
    confirm_ = std::move(confirm);
}

void PhoneVerifySheetState::setPhone(const QString& phone)
{
    if (phone == phone_)
        return;
    phone_ = phone;
    emit changed();
}

QString PhoneVerifySheetState::subtitle() const
{
    return QStringLiteral("We texted a 6-digit code to ") + phone_ + QStringLiteral(". It expires in 10 minutes.");
}

void PhoneVerifySheetState::setBusy(bool busy, const QString& error)
{
    busy_ = busy;
    error_ = error;
    emit changed();
}

// The code is stored first because verify() reads code_. While another action runs it is kept but
// not sent.
void PhoneVerifySheetState::codeCompleted(const QString& code)
{
    code_ = code;
    emit changed();
    verify();
}

void PhoneVerifySheetState::verify()
{
    if (busy_ || code_.size() != 6)
        return;
    setBusy(true, {});
    spawnGuarded(
        [self = QPointer<PhoneVerifySheetState>(this), confirm = confirm_, phone = phone_,
         code = code_]() -> QCoro::Task<> {
            bool ok = false;
            try {
                auto task = confirm(phone, code);
                ok = co_await task;
            } catch (...) {
                ok = false;
            }
            if (!self)
                co_return;
            if (ok) {
                // busy_ stays true on success, so neither verify nor resend can start again while
                // the sheet closes.
                emit self->closeWith(true);
                co_return;
            }
            self->setBusy(false, QStringLiteral("That code didn't work — check it and try again."));
        },
        QStringLiteral("phone.verify"));
}

void PhoneVerifySheetState::resend()
{
    if (busy_)
        return;
    setBusy(true, {});
    spawnGuarded(
        [self = QPointer<PhoneVerifySheetState>(this), request = request_, phone = phone_]() -> QCoro::Task<> {
            bool ok = false;
            try {
                auto task = request(phone);
                ok = co_await task;
            } catch (...) {
                ok = false;
            }
            if (!self)
                co_return;
            // Success clears the error and frees the sheet for the new code; the code entered
            // before stays in code_.
            self->setBusy(false, ok ? QString() : QStringLiteral("Couldn't send a new code — try again in a moment."));
        },
        QStringLiteral("phone.resend"));
}

}  // namespace casoru
