/*
 * Runs the two-step verification screen: it reads which factors are on and sends the steps that
 * switch them. The buttons' actions go through spawnAction to doAction, while load and
 * startTotpSetup start doLoad and doSetup. doAction raises its card's busy flag, sends the
 * request, reloads the status through doLoad and then tidies the card. The coroutines hold the
 * screen by QPointer and test it after a wait, since the screen can be closed while a request is
 * out.
 */
#include "app/features/settings/presentation/two_factor_screen_state.h"

#include <QQmlEngine>

#include <map>

#include "app/core/screen_action.h"
#include "app/features/settings/data/two_factor_service.h"

namespace casoru {
namespace {

// The code as typed, without the blanks that a copied code can carry ("123 456").
QString enteredCode(const QString& typed)
{
    QString code;
    // isSpace also takes tabs and no-break spaces, so "123 456" ends as "123456" however the gap
    // was written.
    for (const QChar c : typed)
        if (!c.isSpace())
            code += c;
    return code;
}

// The server's codes have six digits; anything shorter is refused here
// rather than sent to be refused there.
bool isCompleteCode(const QString& code)
{
    if (code.size() < 6)
        return false;
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// kRefused answers a request that came back with a no; kFailed one that threw, or a status that
// could not be read again after a step.
const QString kRefused = QStringLiteral("That didn't work — check the code and try again.");
const QString kFailed = QStringLiteral("Request failed.");

}  // namespace

TwoFactorScreenState::TwoFactorScreenState(QObject* parent) : QObject(parent) {}

// QML calls this once the initial property values are in, so autoLoad is already settled. With it
// off, loading_ keeps its initial true until a doLoad ends.
void TwoFactorScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

// Keeps the text as typed; blanks are dropped on submit. The comparison keeps a two-way binding
// from signalling again for a value it just wrote.
void TwoFactorScreenState::setTotpCode(const QString& v)
{
    if (v != totpCode_) {
        totpCode_ = v;
        emit codesChanged();
    }
}

void TwoFactorScreenState::setEmailCode(const QString& v)
{
    if (v != emailCode_) {
        emailCode_ = v;
        emit codesChanged();
    }
}

void TwoFactorScreenState::setSmsCode(const QString& v)
{
    if (v != smsCode_) {
        smsCode_ = v;
        emit codesChanged();
    }
}

// The serial makes a repeated text count as a new notice: two short codes in a row leave the same
// toast_ but move the serial from 1 to 2.
void TwoFactorScreenState::showToast(const QString& text)
{
    toast_ = text;
    ++toastSerial_;
    emit toastChanged();
}

// Maps an action to its card's flag, so sending a code and switching the factor off exclude each
// other within one card. The pointer leads into this object and is good only while the screen
// lives.
bool* TwoFactorScreenState::busyFlag(Action action)
{
    switch (action) {
    case Action::totpEnable:
    case Action::totpDisable: return &totpBusy_;
    case Action::emailSend:
    case Action::emailEnable:
    case Action::emailDisable: return &emailBusy_;
    case Action::smsSend:
    case Action::smsEnable:
    case Action::smsDisable: return &smsBusy_;
    }
    return &totpBusy_;
}

void TwoFactorScreenState::load()
{
    // The lambda drops doLoad's bool to get a Task without a result; doSetup already has that
    // shape and is passed directly.
    startScreenAction<TwoFactorScreenState>(
        this, QStringLiteral("twofactor.load"),
        [](QPointer<TwoFactorScreenState> self) -> QCoro::Task<> { co_await doLoad(self); });
}

void TwoFactorScreenState::startTotpSetup()
{
    startScreenAction<TwoFactorScreenState>(this, QStringLiteral("twofactor.setup"), &doSetup);
}

void TwoFactorScreenState::spawnAction(Action action, QString code)
{
    startScreenAction<TwoFactorScreenState>(this, QStringLiteral("twofactor.action"),
                                            [action, code](QPointer<TwoFactorScreenState> self) -> QCoro::Task<> {
                                                co_await doAction(self, action, code);
                                            });
}

// Checks the code before any request, so a short one like "12345" costs only a notice and leaves
// the busy flag alone.
void TwoFactorScreenState::enableTotp()
{
    const QString code = enteredCode(totpCode_);
    if (!isCompleteCode(code)) {
        showToast(QStringLiteral("Enter the 6-digit code"));
        return;
    }
    spawnAction(Action::totpEnable, code);
}

// Trims the ends and applies no six-digit test, unlike the enable steps: " 1234 " is sent as
// "1234".
void TwoFactorScreenState::disableTotp(const QString& code)
{
    if (code.trimmed().isEmpty())
        return;
    spawnAction(Action::totpDisable, code.trimmed());
}

void TwoFactorScreenState::sendEmailCode()
{
    spawnAction(Action::emailSend, {});
}

void TwoFactorScreenState::enableEmail()
{
    const QString code = enteredCode(emailCode_);
    if (!isCompleteCode(code)) {
        showToast(QStringLiteral("Enter the 6-digit code"));
        return;
    }
    spawnAction(Action::emailEnable, code);
}

void TwoFactorScreenState::disableEmail()
{
    spawnAction(Action::emailDisable, {});
}

void TwoFactorScreenState::sendSmsCode()
{
    spawnAction(Action::smsSend, {});
}

void TwoFactorScreenState::enableSms()
{
    const QString code = enteredCode(smsCode_);
    if (!isCompleteCode(code)) {
        showToast(QStringLiteral("Enter the 6-digit code"));
        return;
    }
    spawnAction(Action::smsEnable, code);
}

void TwoFactorScreenState::disableSms()
{
    spawnAction(Action::smsDisable, {});
}

QCoro::Task<> TwoFactorScreenState::loadNow()
{
    co_await doLoad(QPointer(this));
}

QCoro::Task<> TwoFactorScreenState::startTotpSetupNow()
{
    co_await doSetup(QPointer(this));
}

// Goes straight to doAction, past the checks of the enable methods, so the code must come in ready
// to send. The result is true only if the step was accepted and the status reloaded.
QCoro::Task<bool> TwoFactorScreenState::runNow(Action action, QString code)
{
    const bool ok = co_await doAction(QPointer(this), action, std::move(code));
    co_return ok;
}

// Answers whether the status was read; a failure stays on screen with Retry
// instead of leaving "Loading…" up for good.
QCoro::Task<bool> TwoFactorScreenState::doLoad(QPointer<TwoFactorScreenState> self)
{
    if (!self)
        co_return false;
    // Only a retry after an error goes back to the loading state. A reload after a step leaves
    // loading_ as it is, and the first load finds it already true.
    if (!self->loadError_.isEmpty()) {
        self->loadError_.clear();
        self->loading_ = true;
        emit self->changed();
    }
    // The outer optional stays empty when the request threw; the inner one is the service's own
    // answer and goes to fromJson as it is.
    std::optional<std::optional<nlohmann::ordered_json>> answer;
    try {
        answer = co_await TwoFactorService::status();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return false;
    if (answer) {
        const TwoFactorStatus s = TwoFactorStatus::fromJson(*answer);
        self->totpOn_ = s.totp;
        self->emailOn_ = s.email;
        self->smsOn_ = s.sms;
        self->loading_ = false;
        emit self->changed();
        co_return true;
    }
    self->loading_ = false;
    self->loadError_ = QStringLiteral("Could not load two-step verification.");
    emit self->changed();
    co_return false;
}

QCoro::Task<> TwoFactorScreenState::doSetup(QPointer<TwoFactorScreenState> self)
{
    // Shares totpBusy_ with enabling and disabling, so a new secret can't be asked for while a
    // code is being checked.
    if (!self || self->totpBusy_)
        co_return;
    self->totpBusy_ = true;
    emit self->changed();
    std::optional<TotpSetup> setup;
    bool failed = false;
    try {
        setup = co_await TwoFactorService::totpSetup();
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (setup) {
        self->hasSetup_ = true;
        self->setupUri_ = setup->otpauthUri;
        self->setupSecret_ = setup->secret;
    }
    self->totpBusy_ = false;
    emit self->changed();
    if (failed)
        self->showToast(kFailed);
}

QCoro::Task<bool> TwoFactorScreenState::doAction(QPointer<TwoFactorScreenState> self, Action action, QString code)
{
    if (!self)
        co_return false;
    // A second press on a busy card is dropped without a notice. With emailSend out, another
    // emailSend answers false here while smsSend goes ahead.
    bool* busy = self->busyFlag(action);
    if (*busy)
        co_return false;
    *busy = true;
    emit self->changed();

    bool ok = false;
    bool failed = false;
    try {
        switch (action) {
        case Action::totpEnable: ok = co_await TwoFactorService::totpEnable(code); break;
        case Action::totpDisable: ok = co_await TwoFactorService::totpDisable(code); break;
        case Action::emailSend: ok = co_await TwoFactorService::emailSend(); break;
        case Action::emailEnable: ok = co_await TwoFactorService::emailEnable(code); break;
        case Action::emailDisable: ok = co_await TwoFactorService::emailDisable(); break;
        case Action::smsSend: ok = co_await TwoFactorService::smsSend(); break;
        case Action::smsEnable: ok = co_await TwoFactorService::smsEnable(code); break;
        case Action::smsDisable: ok = co_await TwoFactorService::smsDisable(); break;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return false;
    if (failed) {
        self->showToast(kFailed);
        *self->busyFlag(action) = false;
        emit self->changed();
        co_return false;
    }
    if (!ok) {
        self->showToast(kRefused);
        *self->busyFlag(action) = false;
        emit self->changed();
        co_return false;
    }

    // Every Action needs an entry: at() throws for a missing key, and outside the try above that
    // would leave the card busy.
    static const std::map<Action, QString> successText = {
        {Action::totpEnable, QStringLiteral("Authenticator enabled")},
        {Action::totpDisable, QStringLiteral("Authenticator disabled")},
        {Action::emailSend, QStringLiteral("We emailed you a code")},
        {Action::emailEnable, QStringLiteral("Email verification enabled")},
        {Action::emailDisable, QStringLiteral("Email verification disabled")},
        {Action::smsSend, QStringLiteral("We texted you a code")},
        {Action::smsEnable, QStringLiteral("SMS verification enabled")},
        {Action::smsDisable, QStringLiteral("SMS verification disabled")},
    };
    self->showToast(successText.at(action));
    // The switch positions come from the server rather than from the action just sent, and the
    // card stays busy until they are in.
    const bool reloaded = co_await doLoad(self);
    if (!self)
        co_return false;
    if (!reloaded) {
        self->showToast(kFailed);
        *self->busyFlag(action) = false;
        emit self->changed();
        co_return false;
    }
    // The card's own follow-up.
    switch (action) {
    // Once the factor is on, the set-up link and secret are no longer needed, so they are cleared
    // instead of staying readable through the properties.
    case Action::totpEnable:
        self->hasSetup_ = false;
        self->setupUri_.clear();
        self->setupSecret_.clear();
        self->setTotpCode({});
        break;
    case Action::emailSend: self->emailCodeSent_ = true; break;
    case Action::emailEnable:
        self->emailCodeSent_ = false;
        self->setEmailCode({});
        break;
    case Action::smsSend: self->smsCodeSent_ = true; break;
    case Action::smsEnable:
        self->smsCodeSent_ = false;
        self->setSmsCode({});
        break;
    default: break;
    }
    *self->busyFlag(action) = false;
    emit self->changed();
    co_return ok;
}

}  // namespace casoru
