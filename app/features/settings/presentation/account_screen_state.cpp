/*
 * Drives the account page: it loads the profile into editable fields and writes names, phone,
 * handle, picture and password back through AccountService. The public slots start coroutines that
 * take a QPointer to the state, because the screen can close while a request runs; after a wait
 * they test that pointer before touching members. Saved copies of the phone and handle sit beside
 * the editable ones and decide whether there is anything to save, check or verify. Edits to the
 * handle pass through a debounce timer, and a changed phone number leads from the profile save
 * straight into verification.
 */
#include "app/features/settings/presentation/account_screen_state.h"

#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/screen_action.h"
#include "app/features/settings/data/account_service.h"
#include "app/features/settings/domain/account_rules.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/image_picker.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/phone_verification_service.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

using Svc = AccountService;
}  // namespace

AccountScreenState::AccountScreenState(QObject* parent) : QObject(parent), handleTimer_(new ClockTimer(this))
{
    // Single shot, so one pause in typing leads to one check; editHandle starts the timer again
    // after each edit that needs a check.
    handleTimer_->setSingleShot(true);
    handleTimer_->setInterval(kHandleDebounceMs);
    connect(handleTimer_, &ClockTimer::timeout, this, [this] {
        // Copied first because slots of handleCheckSent may run at once and edit the field, which
        // would replace pendingHandle_ before the check is started.
        const QString h = pendingHandle_;
        emit handleCheckSent(h);
        spawnGuarded(doCheckHandle(QPointer(this), h), QStringLiteral("account.checkHandle"));
    });
}

AccountScreenState::~AccountScreenState()
{
    // A check must not start for a state that is being torn down. Checks already sent hold a
    // QPointer and end quietly when their answer comes.
    handleTimer_->stop();
}

// Wraps one bool member, picked by member pointer, as the getter and setter pair the screen action
// helpers work with. Setting the flag emits changed, so bindings to the other properties that use
// this signal are read again at the same moment.
BusyFlag<AccountScreenState> AccountScreenState::flag(bool AccountScreenState::*member)
{
    return {[member](const AccountScreenState& s) { return s.*member; },
            [member](AccountScreenState& s, bool busy) {
                s.*member = busy;
                emit s.changed();
            }};
}

// QML calls this once the initial property values are set, so an autoLoad given in the markup is
// already known here. Loading from the constructor would still see the default, false.
void AccountScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

void AccountScreenState::setTab(Tab tab)
{
    // QML can hand over a plain number, so values outside the enum are ignored: 3 is above
    // SecurityTab (2) and leaves the current tab in place. Setting the same tab again emits
    // nothing.
    if (tab < ProfileTab || tab > SecurityTab || tab == tab_)
        return;
    tab_ = tab;
    emit changed();
}

// Builds the plain text setters. The early return on an equal value keeps a two-way binding from
// looping between field and property. The handle has its own setter, editHandle, because an edit
// there must also restart the availability check.
#define CASORU_FIELD_SETTER(Name, member)                                                                              \
    void AccountScreenState::Name(const QString& v)                                                                    \
    {                                                                                                                  \
        if (v == member)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        emit fieldsChanged();                                                                                          \
    }
CASORU_FIELD_SETTER(setFirstName, firstName_)
CASORU_FIELD_SETTER(setLastName, lastName_)
CASORU_FIELD_SETTER(setPhone, phone_)
CASORU_FIELD_SETTER(setCurrentPassword, currentPassword_)
CASORU_FIELD_SETTER(setNewPassword, newPassword_)
CASORU_FIELD_SETTER(setConfirmPassword, confirmPassword_)
#undef CASORU_FIELD_SETTER

void AccountScreenState::editHandle(const QString& v)
{
    if (v == handle_)
        return;
    handle_ = v;
    emit fieldsChanged();
    // Any check still waiting was for the previous text. It is dropped before the new text is
    // judged, so an edit back to the saved handle leaves no check behind.
    handleTimer_->stop();
    const QString h = account::handleOf(v);
    // Only a handle that differs from the saved one beyond letter case is checked. With "Ana"
    // saved, "ana" goes to HandleUnchecked and starts no timer, while "anab" is stored as pending
    // and checked after 450 ms without a further edit.
    if (!h.isEmpty() && h.compare(savedHandle_, Qt::CaseInsensitive) != 0) {
        pendingHandle_ = h;
        setHandleStatus(HandleChecking);
        handleTimer_->start();
    } else {
        setHandleStatus(HandleUnchecked);
    }
}

bool AccountScreenState::checkPending() const
{
    // True only while the debounce runs. Once the request is sent this turns false, although
    // handleStatus_ still reads HandleChecking until the answer is applied.
    return handleTimer_->isActive();
}

void AccountScreenState::setHandleStatus(HandleStatus status)
{
    if (status == handleStatus_)
        return;
    handleStatus_ = status;
    emit changed();
}

QString AccountScreenState::handleStatusMessage() const
{
    switch (handleStatus_) {
    case HandleAvailable: return QStringLiteral("Available");
    case HandleTaken: return QStringLiteral("Already taken");
    case HandleInvalid: return QStringLiteral("3–32 chars: letters, numbers or _, starting with a letter");
    case HandleUnchecked:
    // Neither state has anything to tell the user yet, so both fall through to the empty text.
    case HandleChecking: break;
    }
    return {};
}

bool AccountScreenState::canSaveHandle() const
{
    // Saving needs a positive answer for the present text. A check that gave no answer falls back
    // to HandleUnchecked, so saving stays off until another edit gets one. doSaveHandle repeats
    // the empty and unchanged tests, but not the availability test.
    const QString h = account::handleOf(handle_);
    return handleStatus_ == HandleAvailable && !h.isEmpty() && h.compare(savedHandle_, Qt::CaseInsensitive) != 0;
}

QString AccountScreenState::displayName() const
{
    // Trimming removes the joining space when one name is missing: an empty first name and "Lee"
    // give " Lee", then "Lee". With both empty only the space is left, and the user name is shown
    // instead.
    const QString name = (firstName_ + QLatin1Char(' ') + lastName_).trimmed();
    return name.isEmpty() ? userName_ : name;
}

QString AccountScreenState::initials() const
{
    return account::initials(firstName_, lastName_, userName_);
}

QString AccountScreenState::headerLine() const
{
    // Built from the saved handle, not the field, so the header does not follow unsaved typing.
    // Without a saved handle the email stands in.
    if (!savedHandle_.isEmpty())
        return QStringLiteral("@") + savedHandle_;
    return email_;
}

QString AccountScreenState::passwordExplanation() const
{
    // Falls back to a general phrase so the sentence still reads well before the profile has
    // brought an address. doSetPasswordViaEmail refuses to send in that same case.
    const QString email = email_.trimmed().isEmpty() ? QStringLiteral("your email address") : email_.trimmed();
    return QStringLiteral("Click the button below to receive a one-time reset code at ") + email +
        QStringLiteral(". Enter it on the next screen to set your password.");
}

void AccountScreenState::answerPhoneVerification(bool verified)
{
    // Only passes the answer on; the coroutine waiting in askSheet picks it up through the signal.
    emit phoneVerificationAnswered(verified);
}

QCoro::Task<bool> AccountScreenState::askSheet(QString phone)
{
    // An installed verifier replaces the sheet entirely, and no signal is emitted then. Nothing
    // after the wait reads a member, so the state may be gone by the time the verifier answers.
    if (phoneVerifier_) {
        const bool ok = co_await phoneVerifier_(phone);
        co_return ok;
    }
    // Both values are shared with the slots below, so they stay valid whichever side finishes
    // first. The result starts as false, which is what a closed screen yields.
    auto answered = std::make_shared<Completion>();
    auto verified = std::make_shared<bool>(false);
    connect(this, &AccountScreenState::phoneVerificationAnswered, answered.get(), [answered, verified](bool yes) {
        *verified = yes;
        answered->finish();
    });
    // The screen can close while its sheet is open; no answer comes then,
    // and the step ends as not verified (after the state is gone).
    connect(this, &QObject::destroyed, answered.get(), [answered] {
        QMetaObject::invokeMethod(
            answered.get(), [answered] { answered->finish(); }, Qt::QueuedConnection);
    });
    // Emitted only after the connections exist, because a slot may answer at once and that answer
    // would otherwise be lost, leaving the wait below without an end.
    emit phoneVerificationRequested(phone);
    co_await waitFor(answered);
    co_return *verified;
}

// --- entry points ------------------------------------------------------------

void AccountScreenState::load()
{
    // No busy flag is passed here: doLoad raises and lowers loading_ itself, as it also has a
    // failure state to publish.
    startScreenAction<AccountScreenState>(this, QStringLiteral("account.load"), &doLoad);
}
void AccountScreenState::saveHandle()
{
    startScreenAction<AccountScreenState>(this, flag(&AccountScreenState::savingHandle_),
                                          QStringLiteral("account.saveHandle"), &doSaveHandle);
}
void AccountScreenState::saveProfile()
{
    startScreenAction<AccountScreenState>(this, flag(&AccountScreenState::savingProfile_),
                                          QStringLiteral("account.saveProfile"), &doSaveProfile);
}
void AccountScreenState::verifyPhone()
{
    startScreenAction<AccountScreenState>(this, QStringLiteral("account.verifyPhone"),
                                          [](QPointer<AccountScreenState> self) { return self->verifyPhoneNow(); });
}
void AccountScreenState::changePicture()
{
    // Upload and removal share pictureBusy_, so the page shows one busy state for the picture
    // whichever of the two is running.
    startScreenAction<AccountScreenState>(this, flag(&AccountScreenState::pictureBusy_),
                                          QStringLiteral("account.picture"), &doUploadPicture);
}
void AccountScreenState::removePicture()
{
    startScreenAction<AccountScreenState>(this, flag(&AccountScreenState::pictureBusy_),
                                          QStringLiteral("account.picture"), &doDeletePicture);
}
void AccountScreenState::changePassword()
{
    // Shares changingPassword_ with setPasswordViaEmail, since both belong to the same password
    // step.
    startScreenAction<AccountScreenState>(this, flag(&AccountScreenState::changingPassword_),
                                          QStringLiteral("account.password"), &doChangePassword);
}
void AccountScreenState::setPasswordViaEmail()
{
    startScreenAction<AccountScreenState>(this, flag(&AccountScreenState::changingPassword_),
                                          QStringLiteral("account.password"), &doSetPasswordViaEmail);
}

QCoro::Task<> AccountScreenState::loadNow()
{
    // Calls doLoad directly, whereas the other awaitable forms that use a busy flag go through
    // runScreenAction to have it handled.
    return doLoad(QPointer(this));
}
QCoro::Task<> AccountScreenState::saveHandleNow()
{
    return runScreenAction<AccountScreenState>(this, flag(&AccountScreenState::savingHandle_), &doSaveHandle);
}
QCoro::Task<> AccountScreenState::saveProfileNow()
{
    return runScreenAction<AccountScreenState>(this, flag(&AccountScreenState::savingProfile_), &doSaveProfile);
}
QCoro::Task<> AccountScreenState::changePictureNow()
{
    return runScreenAction<AccountScreenState>(this, flag(&AccountScreenState::pictureBusy_), &doUploadPicture);
}
QCoro::Task<> AccountScreenState::removePictureNow()
{
    return runScreenAction<AccountScreenState>(this, flag(&AccountScreenState::pictureBusy_), &doDeletePicture);
}
QCoro::Task<> AccountScreenState::changePasswordNow()
{
    return runScreenAction<AccountScreenState>(this, flag(&AccountScreenState::changingPassword_), &doChangePassword);
}
QCoro::Task<> AccountScreenState::setPasswordViaEmailNow()
{
    return runScreenAction<AccountScreenState>(this, flag(&AccountScreenState::changingPassword_),
                                               &doSetPasswordViaEmail);
}

QCoro::Task<> AccountScreenState::verifyPhoneNow()
{
    // The code goes to the saved number, so an unsaved edit must be stored first. Only the field
    // is trimmed here because savedPhone_ is kept trimmed: "+447911123456 " with a trailing space
    // still counts as saved.
    if (phone_.trimmed() != savedPhone_) {
        MessageService::show(QStringLiteral("Save your profile first, then verify."));
        co_return;
    }
    co_await doStartPhoneVerification(QPointer(this), savedPhone_);
}

// Replaces the form with the server's profile, including edits not yet saved; the password fields
// are left alone. It emits only fieldsChanged, so the caller must emit changed for the picture,
// handle status and phone state, as doLoad does at its end.
void AccountScreenState::applyProfile(const AccountProfile& p)
{
    firstName_ = p.firstName;
    lastName_ = p.lastName;
    phone_ = p.phone;
    savedPhone_ = phone_.trimmed();
    phoneVerified_ = p.phoneVerified;
    email_ = p.email;
    userName_ = p.userName;
    // Stopped before the handle is replaced; a pending check would otherwise go out for text the
    // field no longer holds.
    handleTimer_->stop();
    handle_ = p.accountName;
    savedHandle_ = handle_.trimmed();
    handleStatus_ = HandleUnchecked;
    pictureUrl_ = account::normalizeMediaUrl(p.pictureUrl, apiBaseUrl());
    hasPassword_ = p.hasPassword;
    emit fieldsChanged();
}

// --- load --------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doLoad(QPointer<AccountScreenState> self)
{
    if (!self)
        co_return;
    // A new attempt clears the earlier failure at once, so the page shows loading and not the old
    // error while it waits.
    self->loading_ = true;
    self->loadFailed_ = false;
    emit self->changed();

    const QString userId = co_await Svc::storedUserId();
    // The screen waits at most 15 s for the profile, whatever the client's
    // renewal and repetition take.
    struct Outcome {
        std::optional<AccountProfile> profile;
        std::exception_ptr failure;
    };
    // Shared with the request below, which is not cancelled by the timeout and may finish after
    // this coroutine has ended. It then writes into its own copy of the pointer, and the late
    // profile is not applied.
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<Completion>();
    spawnGuarded(
        [outcome, done, userId]() -> QCoro::Task<> {
            try {
                outcome->profile = co_await Svc::profile(userId);
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            // Reached on success and on failure alike; otherwise a failed request would be noticed
            // only after the full 15 s.
            done->finish();
        },
        QStringLiteral("account.load"));
    const bool finished = co_await waitFor(done, kLoadTimeoutMs);
    if (!self)
        co_return;
    std::exception_ptr failure = outcome->failure;
    // A timeout becomes an ordinary exception and so passes through the same sorting as a failed
    // request.
    if (!finished)
        failure = std::make_exception_ptr(std::runtime_error("the profile did not arrive in time"));
    else if (!failure && outcome->profile)
        self->applyProfile(*outcome->profile);

    bool loadAgain = false;
    if (failure) {
        // Tested before the 401 case, so a session that has already ended does not start a second
        // recovery here.
        if (Svc::isSessionExpired(failure)) {
            // The session end has taken over; the form stays as it was.
        } else if (Svc::statusOf(failure) == 401) {
            // Recovery can replace the screen, hence the new test of self. Recovered means load
            // again, transient shows the failure state; any other result leaves loadFailed_ false.
            // This local outcome hides the profile outcome declared above.
            const RecoveryOutcome outcome = co_await AppNavigator::recoverSessionOrRoute();
            if (!self)
                co_return;
            if (outcome == RecoveryOutcome::recovered)
                loadAgain = true;
            else if (outcome == RecoveryOutcome::transient)
                self->loadFailed_ = true;
        } else {
            MessageService::show(Svc::isNetworkFailure(failure) ? QStringLiteral("Network not connected")
                                                                : QStringLiteral("Failed to load account"));
            self->loadFailed_ = true;
        }
    }
    // Lowered before a repeat, which raises it again on its own. The repeat is a full load with a
    // fresh 15 s limit.
    self->loading_ = false;
    emit self->changed();
    if (loadAgain)
        co_await doLoad(self);
}

// --- handle ------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doCheckHandle(QPointer<AccountScreenState> self, QString handle)
{
    const std::optional<HandleAvailability> answer = co_await Svc::checkHandle(handle);
    if (!self)
        co_return;
    // An answer for text the field no longer holds is stale.
    if (account::handleOf(self->handle_) != handle || self->handleTimer_->isActive())
        co_return;
    // No answer says nothing about the handle, so neither "Available" nor "Already taken" is
    // shown.
    if (!answer) {
        self->setHandleStatus(HandleUnchecked);
        co_return;
    }
    switch (*answer) {
    case HandleAvailability::available: self->setHandleStatus(HandleAvailable); break;
    case HandleAvailability::invalid: self->setHandleStatus(HandleInvalid); break;
    case HandleAvailability::taken: self->setHandleStatus(HandleTaken); break;
    }
}

QCoro::Task<> AccountScreenState::doSaveHandle(QPointer<AccountScreenState> self)
{
    const QString handle = account::handleOf(self->handle_);
    if (handle.isEmpty() || handle.compare(self->savedHandle_, Qt::CaseInsensitive) == 0)
        co_return;
    std::exception_ptr failure;
    QString saved;
    try {
        saved = co_await Svc::saveHandle(handle);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Shown even if the screen has closed, because the handle was saved all the same; only the
        // member updates need the state.
        MessageService::show(QStringLiteral("Account name saved."));
        if (self) {
            // Takes the name the server returned, not the typed one, so the field and the saved
            // copy agree with what was stored. The unchecked status then turns canSaveHandle off.
            self->savedHandle_ = saved.trimmed();
            self->handleTimer_->stop();
            self->handle_ = saved;
            self->handleStatus_ = HandleUnchecked;
            emit self->fieldsChanged();
        }
        co_return;
    }
    // The status is optional. A failure without one equals neither 409 nor 400 and ends in the
    // general message.
    const std::optional<int> status = Svc::statusOf(failure);
    if (status == 409) {
        MessageService::show(QStringLiteral("That account name is already taken"));
        if (self)
            self->handleStatus_ = HandleTaken;
    } else if (status == 400) {
        MessageService::show(QStringLiteral("Invalid account name"));
        if (self)
            self->handleStatus_ = HandleInvalid;
    } else {
        MessageService::show(QStringLiteral("Failed to save account name"));
    }
}

// --- profile and phone ---------------------------------------------------------

QCoro::Task<> AccountScreenState::doSaveProfile(QPointer<AccountScreenState> self)
{
    const QString userId = co_await Svc::storedUserId();
    if (!self)
        co_return;
    // Taken once before the request, so the comparison and savedPhone_ below use the number that
    // was sent, even if the field is edited meanwhile.
    const QString phone = self->phone_.trimmed();
    // A rejected number stops the whole save, names included; nothing has been sent at this point.
    if (!account::phoneAcceptable(phone)) {
        MessageService::show(QStringLiteral("Include country code, e.g. +447911123456"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await Svc::saveProfile(userId, self->firstName_.trimmed(), self->lastName_.trimmed(), phone);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(Svc::isNetworkFailure(failure) ? QStringLiteral("Network not connected")
                                                            : QStringLiteral("Failed to save profile"));
        co_return;
    }
    MessageService::show(QStringLiteral("Profile saved."));
    // An unchanged number keeps its verified state and needs no new code. If "+447911123456" was
    // saved and is sent again, the step ends here.
    if (!self || phone == self->savedPhone_)
        co_return;
    self->savedPhone_ = phone;
    // Verification belongs to a number, so a new one starts unverified. This also holds when the
    // phone was cleared, in which case there is nothing to send a code to.
    self->phoneVerified_ = false;
    emit self->changed();
    if (phone.isEmpty())
        co_return;
    // The form is saved: the verification sheet is a step of its own.
    self->savingProfile_ = false;
    // The flag was written directly, without the setter from flag(), so the signal has to be sent
    // by hand.
    emit self->changed();
    co_await doStartPhoneVerification(self, phone);
}

QCoro::Task<> AccountScreenState::doStartPhoneVerification(QPointer<AccountScreenState> self, QString phone)
{
    bool sent = false;
    try {
        sent = co_await PhoneVerificationService::requestCode(phone);
    } catch (...) {
        // A thrown error and a refused request mean the same to the user: no code is on its way
        // and Verify can be tried again.
        sent = false;
    }
    if (!self)
        co_return;
    if (!sent) {
        MessageService::show(QStringLiteral("Couldn't send the verification code — use Verify to retry."));
        co_return;
    }
    const bool verified = co_await self->askSheet(phone);
    if (!self)
        co_return;
    // Takes the sheet's answer either way, so a dismissed sheet leaves the number marked as
    // unverified.
    self->phoneVerified_ = verified;
    emit self->changed();
    MessageService::show(verified ? QStringLiteral("Phone number verified.")
                                  : QStringLiteral("Phone not verified yet — use Verify to finish."));
}

// --- picture -------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doUploadPicture(QPointer<AccountScreenState> self)
{
    std::optional<PickedImage> picked;
    bool pickFailed = false;
    try {
        picked = co_await ImagePicker::instance().pickFromLibrary(2000, 2000, 90);
    } catch (...) {
        pickFailed = true;
    }
    if (pickFailed) {
        MessageService::show(QStringLiteral("Failed to upload picture"));
        co_return;
    }
    // No picked image means the user cancelled, which ends without a message, unlike a picker that
    // failed.
    if (!picked || !self)
        co_return;
    self->uploadProgress_ = 0;
    emit self->changed();

    const QString userId = co_await Svc::storedUserId();
    std::exception_ptr failure;
    QString answer;
    try {
        auto progress = [self](qint64 sent, qint64 total) {
            // Holds a QPointer because reports can arrive after the screen has closed. A total of
            // zero or less is skipped, as no fraction can be formed from it; 512 of 2048 bytes
            // gives 0.25.
            if (self && total > 0) {
                self->uploadProgress_ = static_cast<double>(sent) / static_cast<double>(total);
                emit self->changed();
            }
        };
        auto upload =
            Svc::uploadPicture(userId, picked->bytes, picked->name.isEmpty() ? picked->path : picked->name, progress);
        answer = co_await std::move(upload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<int> status = Svc::statusOf(failure);
        // Only a real error status is named, as in "Upload failed (413)". A missing status, 0, or
        // one from 200 to 299 would explain nothing to the user and gets the general text.
        if (status && (*status < 200 || *status > 299) && *status != 0)
            MessageService::show(QStringLiteral("Upload failed (%1)").arg(*status));
        else
            MessageService::show(QStringLiteral("Failed to upload picture"));
        co_return;
    }
    if (self) {
        // The new address comes from the server's answer and passes through the same normalisation
        // as in applyProfile, so both sources give the same form.
        self->pictureUrl_ = account::normalizeMediaUrl(account::pictureUrlIn(answer), apiBaseUrl());
        emit self->changed();
    }
    MessageService::show(QStringLiteral("Profile picture updated"));
}

QCoro::Task<> AccountScreenState::doDeletePicture(QPointer<AccountScreenState> self)
{
    const QString userId = co_await Svc::storedUserId();
    bool ok = false;
    try {
        co_await Svc::deletePicture(userId);
        ok = true;
    } catch (...) {
    }
    if (!ok) {
        MessageService::show(QStringLiteral("Failed to delete picture"));
        co_return;
    }
    if (self) {
        // Cleared only after the server has confirmed, so a failed removal leaves the shown
        // picture in place.
        self->pictureUrl_.clear();
        emit self->changed();
    }
    MessageService::show(QStringLiteral("Profile picture removed"));
}

// --- password ------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doChangePassword(QPointer<AccountScreenState> self)
{
    const QString userId = co_await Svc::storedUserId();
    if (!self)
        co_return;
    // Copies keep the checks and the request on the same three values, whatever is typed while the
    // request runs.
    const QString current = self->currentPassword_;
    const QString fresh = self->newPassword_;
    const QString confirm = self->confirmPassword_;
    // The rules are checked before anything is sent; the two simpler
    // failures above them read as the request's own failure texts.
    if (!current.isEmpty() && !fresh.isEmpty() && !confirm.isEmpty() && fresh == confirm) {
        const QStringList missing = account::missingPasswordRules(fresh);
        if (!missing.isEmpty()) {
            MessageService::show(QStringLiteral("Password must have: ") + missing.join(QStringLiteral(", ")));
            co_return;
        }
    }
    std::exception_ptr failure;
    try {
        // Thrown inside the try so these two cases reach passwordChangeFailure like a server
        // error. With "abc" and "abd" as the new passwords the rule check above is skipped and the
        // mismatch is reported from here.
        if (current.isEmpty() || fresh.isEmpty() || confirm.isEmpty())
            throw account::UserFacingError(QStringLiteral("Please fill all password fields."));
        if (fresh != confirm)
            throw account::UserFacingError(QStringLiteral("New passwords do not match."));
        co_await Svc::changePassword(userId, current, fresh, confirm);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(account::passwordChangeFailure(failure));
        co_return;
    }
    MessageService::show(QStringLiteral("Password changed successfully."));
    if (self) {
        // Only a successful change empties the fields; after a failure the user can correct what
        // was typed.
        self->currentPassword_.clear();
        self->newPassword_.clear();
        self->confirmPassword_.clear();
        emit self->fieldsChanged();
    }
}

QCoro::Task<> AccountScreenState::doSetPasswordViaEmail(QPointer<AccountScreenState> self)
{
    // Copied because the success message needs the address after the wait, when the state may no
    // longer exist.
    const QString email = self->email_.trimmed();
    if (email.isEmpty()) {
        MessageService::show(QStringLiteral("Could not determine your email address."));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await Svc::sendPasswordResetCode(email);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(Svc::statusOf(failure) == 0
                                 ? QStringLiteral("Network not connected")
                                 : QStringLiteral("Failed to send reset code — please try again."));
        co_return;
    }
    MessageService::show(QStringLiteral("A password-reset code has been sent to ") + email + QStringLiteral("."));
    if (!self)
        co_return;
    // An installed opener takes precedence over the app's navigator. If neither exists the code
    // has still been sent, but no screen opens.
    if (self->routeOpener_)
        self->routeOpener_(QStringLiteral("/reset-password"));
    else if (NavigatorState* nav = AppNavigator::key())
        nav->pushNamed(QStringLiteral("/reset-password"));
}

}  // namespace casoru
