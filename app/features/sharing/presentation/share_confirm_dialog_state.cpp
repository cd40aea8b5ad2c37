/*
 * Holds one share that waits for its code: confirm() posts the code with the confirmation id, and
 * a confirmed, cancelled or dismissed dialog closes through finish(), which records the answer and
 * emits finished(). busy_ is set while the request runs and done_ once the dialog is closed;
 * confirm() needs both to be false. A refusal leaves done_ false, so the same object serves the
 * next try.
 */
#include "app/features/sharing/presentation/share_confirm_dialog_state.h"

#include <exception>

#include "app/core/spawn.h"
#include "app/shared/services/api_client.h"

namespace casoru {

ShareConfirmDialogState::ShareConfirmDialogState(QString confirmationId, int deviceCount, QString email, QString sentTo,
                                                 QString deviceSummary, QObject* parent)
    : QObject(parent),
      confirmationId_(std::move(confirmationId)),
      message_(messageFor(deviceCount, email, sentTo, deviceSummary))
{}

ShareConfirmDialogState::~ShareConfirmDialogState()
{
    // Whoever waits for the answer hears that none came.
    if (!done_) {
        // result_ is still none here, so a waiter reads the same answer as after dismiss().
        done_ = true;
        emit finished();
    }
}

QString ShareConfirmDialogState::messageFor(int deviceCount, const QString& email, const QString& sentTo,
                                            const QString& deviceSummary)
{
    QString text = QStringLiteral("Enter the code we sent to ") + sentTo + QStringLiteral(" to share ");
    text += deviceCount == 1 ? QStringLiteral("1 device") : QString::number(deviceCount) + QStringLiteral(" devices");
    if (!deviceSummary.isEmpty())
        text += QStringLiteral(" (") + deviceSummary + QLatin1Char(')');
    text += QStringLiteral(" with ") + email + QStringLiteral(". This stops anyone sharing your devices without you.");
    return text;
}

void ShareConfirmDialogState::setCode(const QString& code)
{
    if (code == code_)
        return;
    code_ = code;
    emit changed();
}

void ShareConfirmDialogState::finish(std::optional<bool> result)
{
    // The first answer stands; a later one changes nothing and emits nothing.
    if (done_)
        return;
    // Set before the signal, so a listener already reads the dialog as closed and a nested call
    // returns above.
    done_ = true;
    result_ = result;
    emit finished();
}

void ShareConfirmDialogState::confirm()
{
    if (busy_ || done_)
        return;
    spawnGuarded(doConfirm(QPointer(this)), QStringLiteral("sharing.confirm"));
}

QCoro::Task<> ShareConfirmDialogState::confirmNow()
{
    return doConfirm(QPointer(this));
}

void ShareConfirmDialogState::cancel()
{
    if (!busy_)
        finish(false);
}

void ShareConfirmDialogState::dismiss()
{
    finish(std::nullopt);
}

QCoro::Task<> ShareConfirmDialogState::doConfirm(QPointer<ShareConfirmDialogState> self)
{
    if (!self || self->busy_ || self->done_)
        co_return;
    // Blanks around a pasted code are dropped, and a code of blanks alone counts as missing.
    const QString code = self->code_.trimmed();
    if (code.isEmpty()) {
        self->error_ = QStringLiteral("Enter the code.");
        emit self->changed();
        co_return;
    }
    self->busy_ = true;
    self->error_.reset();
    emit self->changed();
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body =
        nlohmann::ordered_json{{"confirmationId", self->confirmationId_.toStdString()}, {"code", code.toStdString()}};
    // Presence, not text, marks a failure: an exception with an empty message still keeps the
    // dialog open.
    std::optional<QString> failure;
    try {
        co_await ApiClient::request(QStringLiteral("/Sharing/share/confirm"), std::move(o));
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    self->busy_ = false;
    if (failure) {
        // The server decides how long a code holds and how many tries it takes.
        self->error_ = *failure;
        emit self->changed();
        co_return;
    }
    // The cleared busy_ is announced first; finish() comes last because its listeners may dispose
    // of the dialog.
    emit self->changed();
    self->finish(true);
}

}  // namespace casoru
