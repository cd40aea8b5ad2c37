/*
 * Drives the account deletion screen: the typed confirmation leads to a code request, and its
 * answer opens the step where an emailed code or the password is submitted. Code requests and the
 * deletion share busy_ and so exclude each other, while the data export has its own flag and can
 * run beside them. The coroutines hold a QPointer to the screen and test it after an await before
 * touching a member. Deletion ends by navigating to the logout page.
 */
#include "app/features/auth/presentation/delete_account_screen_state.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/shared/navigation/app_navigator.h"

namespace casoru {

namespace {

// The wait between two codes, in milliseconds; resendAsync refuses to send until it has passed.
constexpr qint64 kCooldownMs = 60000;
// exportLineIsError and exportEnabled recognise success by the leading word "Export". A new
// wording must keep that start, and the failure text below must not begin with it.
const QString kExportRequested =
    QStringLiteral("Export requested. We'll email your data to your registered address within 30 days (GDPR Art. 20).");
const QString kExportFailed = QStringLiteral("Couldn't submit the export request — please try again.");

}  // namespace

DeleteAccountScreenState::DeleteAccountScreenState(QObject* parent) : QObject(parent) {}

DeleteAccountScreenState::~DeleteAccountScreenState() = default;

void DeleteAccountScreenState::setConfirmText(const QString& text)
{
    // An unchanged value emits nothing, so a field bound in both directions does not keep
    // notifying itself.
    if (text == confirmText_)
        return;
    confirmText_ = text;
    emit changed();
}

void DeleteAccountScreenState::setPassword(const QString& text)
{
    if (text == password_)
        return;
    password_ = text;
    emit changed();
}

void DeleteAccountScreenState::setPasswordShown(bool shown)
{
    if (shown == passwordShown_)
        return;
    passwordShown_ = shown;
    emit changed();
}

void DeleteAccountScreenState::setError(std::optional<QString> error)
{
    // Emits nothing itself; callers follow it with changed(), so the view sees the error and the
    // new busy_ together.
    error_ = std::move(error);
}

QString DeleteAccountScreenState::codeSentText() const
{
    // The address is optional in the answer, so both the answer and its sentTo must be present to
    // name it.
    if (codeInfo_ && codeInfo_->sentTo)
        return QStringLiteral("We emailed a code to ") + *codeInfo_->sentTo +
            QStringLiteral(". It confirms you own this account.");
    return QStringLiteral("We emailed a code to your account address. It confirms you own this account.");
}

QString DeleteAccountScreenState::exportLine() const
{
    return exportStatus_ ? *exportStatus_
                         : QStringLiteral("Get a copy of your data before you go (GDPR Art. 20). "
                                          "We'll email it within 30 days.");
}

bool DeleteAccountScreenState::exportLineIsError() const
{
    return exportStatus_ && !exportStatus_->startsWith(QLatin1String("Export"));
}

bool DeleteAccountScreenState::exportEnabled() const
{
    // After a failure the button works again for another try; after an accepted request it stays
    // off.
    return !exporting_ && !(exportStatus_ && exportStatus_->startsWith(QLatin1String("Export")));
}

qint64 DeleteAccountScreenState::resendRemainingMs() const
{
    // No code sent yet means nothing to wait for.
    if (!codeSentAtMs_)
        return 0;
    const qint64 elapsed = Clock::instance().nowMs() - *codeSentAtMs_;
    // 45000 ms after sending, 15000 remain; after 70000 ms the negative rest is raised to 0.
    return std::max<qint64>(0, kCooldownMs - elapsed);
}

QString DeleteAccountScreenState::resendLabel() const
{
    const int seconds = resendSeconds();
    return seconds > 0 ? QStringLiteral("Resend code (%1s)").arg(seconds) : QStringLiteral("Resend code");
}

bool DeleteAccountScreenState::deleteEnabled() const
{
    if (busy_)
        return false;
    // The code form needs exactly six characters, the password form anything that is not empty.
    return codeForm() ? enteredCode_.size() == 6 : !password_.isEmpty();
}

void DeleteAccountScreenState::startCooldownTicker()
{
    if (ticker_)
        ticker_->stop();
    else
        ticker_ = new ClockTimer(this);
    // The cooldown is measured from this moment. The ticks only refresh the label, so a late tick
    // does not lengthen the wait.
    codeSentAtMs_ = Clock::instance().nowMs();
    ticker_->setInterval(1000);
    ticker_->setSingleShot(false);
    // The timer is reused for each code; without this, every restart would add one more handler
    // and each tick would emit changed() several times.
    QObject::disconnect(ticker_, nullptr, this, nullptr);
    connect(ticker_, &ClockTimer::timeout, this, [this] {
        if (resendRemainingMs() <= 0)
            ticker_->stop();
        // Emitted on the last tick as well, so the label returns to plain "Resend code".
        emit changed();
    });
    ticker_->start();
}

// --- confirmation and codes ---------------------------------------------------

void DeleteAccountScreenState::continueDeletion()
{
    startScreenAction<DeleteAccountScreenState>(
        this, QStringLiteral("account.delete.continue"),
        [](QPointer<DeleteAccountScreenState> self) { return self->continueAsync(); });
}

QCoro::Task<> DeleteAccountScreenState::continueAsync()
{
    // Tested again when the action runs, so a call that does not come from an enabled button sends
    // no code.
    if (busy_ || !confirmTyped())
        co_return;
    co_await requestCode(true);
}

void DeleteAccountScreenState::resend()
{
    startScreenAction<DeleteAccountScreenState>(
        this, QStringLiteral("account.delete.resend"),
        [](QPointer<DeleteAccountScreenState> self) { return self->resendAsync(); });
}

QCoro::Task<> DeleteAccountScreenState::resendAsync()
{
    // The cooldown is enforced here as well as shown in the label.
    if (busy_ || resendRemainingMs() > 0)
        co_return;
    co_await requestCode(false);
}

// The first request moves the screen to the code step; a resend only restarts
// the cooldown. Both free the buttons again whatever the answer.
QCoro::Task<> DeleteAccountScreenState::requestCode(bool first)
{
    // Taken before the await, while the object surely exists; afterwards it tells whether the
    // members may still be used.
    QPointer<DeleteAccountScreenState> self(this);
    busy_ = true;
    setError(std::nullopt);
    emit changed();
    try {
        const AccountDeletionCodeInfo info = co_await AccountDeletionService::requestDeletionCode();
        if (!self)
            co_return;
        codeInfo_ = info;
        // Set only once the request has succeeded, so a failed first request leaves the user at
        // the confirmation step.
        if (first)
            reauth_ = true;
        busy_ = false;
        // A first answer that asks for no code starts no cooldown, as there is nothing to send
        // again; a resend always restarts it.
        if (!first || info.codeRequired)
            startCooldownTicker();
        emit changed();
    } catch (...) {
        if (!self)
            co_return;
        busy_ = false;
        setError(first ? QStringLiteral("Couldn't start account deletion — please check your connection and try again.")
                       : QStringLiteral("Couldn't send a new code — try again in a moment."));
        emit changed();
    }
}

// --- deleting -----------------------------------------------------------------

void DeleteAccountScreenState::codeCompleted(const QString& code)
{
    // Kept so that deleteEnabled can see its length and submit() can send the same code again.
    enteredCode_ = code;
    emit changed();
    startScreenAction<DeleteAccountScreenState>(
        this, QStringLiteral("account.delete.submit"),
        [code](QPointer<DeleteAccountScreenState> self) { return self->submitAsync(std::nullopt, code); });
}

void DeleteAccountScreenState::submit()
{
    // Exactly one credential is passed on and the other stays empty. It is copied when the button
    // is pressed, so later typing does not alter the request under way.
    if (codeForm())
        startScreenAction<DeleteAccountScreenState>(this, QStringLiteral("account.delete.submit"),
                                                    [code = enteredCode_](QPointer<DeleteAccountScreenState> self) {
                                                        return self->submitAsync(std::nullopt, code);
                                                    });
    else
        startScreenAction<DeleteAccountScreenState>(this, QStringLiteral("account.delete.submit"),
                                                    [password = password_](QPointer<DeleteAccountScreenState> self) {
                                                        return self->submitAsync(password, std::nullopt);
                                                    });
}

QCoro::Task<> DeleteAccountScreenState::submitAsync(std::optional<QString> password, std::optional<QString> code)
{
    // A completed code submits by itself, so pressing the button during that request must not
    // start a second deletion.
    if (busy_)
        co_return;
    QPointer<DeleteAccountScreenState> self(this);
    busy_ = true;
    setError(std::nullopt);
    emit changed();
    try {
        // Only the failure handlers clear busy_. After a success it stays set, so nothing more can
        // be submitted while the logout page takes over.
        co_await AccountDeletionService::deleteAccount(password, code);
    } catch (const DeleteAccountException& e) {
        if (!self)
            co_return;
        busy_ = false;
        setError(e.message());
        emit changed();
        // Only a refused code restarts the entry boxes; after a refused password or another
        // failure the input stays for a new try.
        if (e.badCredential() && code) {
            // After the next frame: the boxes start again from empty.
            Clock::singleShot(0, this, [this] {
                ++generation_;
                emit changed();
            });
        }
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        busy_ = false;
        setError(QStringLiteral("Couldn't delete your account — please try again."));
        emit changed();
        co_return;
    }
    // The account is gone at the backend: whether or not this screen still
    // shows, this computer signs out of it, with no page left below.
    if (NavigatorState* navigator = AppNavigator::key())
        navigator->pushNamedAndRemoveAll(QStringLiteral("/dashboard/logout"));
}

// --- export -------------------------------------------------------------------

void DeleteAccountScreenState::requestExport()
{
    startScreenAction<DeleteAccountScreenState>(
        this, QStringLiteral("account.export"),
        [](QPointer<DeleteAccountScreenState> self) { return self->requestExportAsync(); });
}

QCoro::Task<> DeleteAccountScreenState::requestExportAsync()
{
    if (exporting_)
        co_return;
    QPointer<DeleteAccountScreenState> self(this);
    exporting_ = true;
    // Forgets the previous outcome, so the line shows the standing offer again while the request
    // runs.
    exportStatus_.reset();
    emit changed();
    try {
        co_await AccountDeletionService::requestDataExport();
        if (!self)
            co_return;
        exporting_ = false;
        exportStatus_ = kExportRequested;
    } catch (const DataExportException& e) {
        if (!self)
            co_return;
        exporting_ = false;
        // This exception carries a sentence fit for the user; other failures get the general one.
        exportStatus_ = e.message();
    } catch (...) {
        if (!self)
            co_return;
        exporting_ = false;
        exportStatus_ = kExportFailed;
    }
    // Each branch above has returned if the screen was gone, so the object still exists here.
    emit changed();
}

}  // namespace casoru
