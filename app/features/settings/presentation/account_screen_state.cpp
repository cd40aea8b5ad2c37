#include "app/features/settings/presentation/account_screen_state.h"

#include <QQmlEngine>

#include <qcoro/qcorosignal.h>

#include "app/core/clock.h"
#include "app/core/navigation/navigator.h"
#include "app/core/qml_registry.h"
#include "app/core/screen_registry.h"
#include "app/core/spawn.h"
#include "app/features/settings/domain/account_rules.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/image_picker.h"
#include "app/shared/navigation/app_navigator.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/phone_verification_service.h"
#include "app/shared/utils/completion.h"

CASORU_REGISTER_SCREEN("AccountScreen", "qrc:/qml/features/settings/presentation/AccountScreen.qml");
CASORU_REGISTER_QML([] { qmlRegisterType<casoru::AccountScreenState>("Casoru", 1, 0, "AccountScreenState"); });

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The text of the first present key (spelled exactly); empty when none.
QString firstText(const Json& o, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const auto it = o.find(k);
        if (it == o.end())
            continue;
        if (it->is_null())
            return {};
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        return QString::fromStdString(it->dump());
    }
    return {};
}

// The first present key equals true.
bool firstIsTrue(const Json& o, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const auto it = o.find(k);
        if (it != o.end())
            return it->is_boolean() && it->get<bool>();
    }
    return false;
}

bool keyIsTrue(const Json& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// A transport failure, or a failure that names the network.
bool isNetworkFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.status() == 0 || e.message().contains(QLatin1String("Network"));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()).contains(QLatin1String("Network"));
    } catch (...) {
        return false;
    }
}

std::optional<int> statusOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.status();
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<QString> storedUserId()
{
    const SessionRecord s = co_await AuthStorage::read();
    co_return s.userId.value_or(QString());
}

// The part's file name: the last piece of the picked name (either slash),
// or "profile.jpg" when that piece is empty.
QString uploadName(const QString& picked)
{
    QString name = picked;
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    return name.isEmpty() ? QStringLiteral("profile.jpg") : name;
}

QString savedNameIn(const Json& data)
{
    return firstText(data, {"accountName"});
}

}  // namespace

AccountScreenState::AccountScreenState(QObject* parent) : QObject(parent), handleTimer_(new ClockTimer(this))
{
    handleTimer_->setSingleShot(true);
    handleTimer_->setInterval(kHandleDebounceMs);
    connect(handleTimer_, &ClockTimer::timeout, this, [this] {
        const QString h = pendingHandle_;
        emit handleCheckSent(h);
        spawnGuarded(doCheckHandle(QPointer(this), h), QStringLiteral("account.checkHandle"));
    });
}

AccountScreenState::~AccountScreenState()
{
    handleTimer_->stop();
}

void AccountScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

void AccountScreenState::setTab(int tab)
{
    if (tab < 0 || tab > 2 || tab == tab_)
        return;
    tab_ = tab;
    emit changed();
}

#define CASORU_FIELD_SETTER(Name, member)            \
    void AccountScreenState::Name(const QString& v) \
    {                                                \
        if (v == member)                             \
            return;                                  \
        member = v;                                  \
        emit fieldsChanged();                        \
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
    handleTimer_->stop();
    const QString h = account::handleOf(v);
    if (!h.isEmpty() && h.compare(savedHandle_, Qt::CaseInsensitive) != 0) {
        pendingHandle_ = h;
        setHandleStatus(QStringLiteral("checking"));
        handleTimer_->start();
    } else {
        setHandleStatus({});
    }
}

bool AccountScreenState::checkPending() const
{
    return handleTimer_->isActive();
}

void AccountScreenState::setHandleStatus(const QString& status)
{
    if (status == handleStatus_)
        return;
    handleStatus_ = status;
    emit changed();
}

QString AccountScreenState::handleStatusMessage() const
{
    if (handleStatus_ == QLatin1String("available"))
        return QStringLiteral("Available");
    if (handleStatus_ == QLatin1String("taken"))
        return QStringLiteral("Already taken");
    if (handleStatus_ == QLatin1String("invalid"))
        return QStringLiteral("3–32 chars: letters, numbers or _, starting with a letter");
    return {};
}

bool AccountScreenState::canSaveHandle() const
{
    const QString h = account::handleOf(handle_);
    return handleStatus_ == QLatin1String("available") && !h.isEmpty() &&
           h.compare(savedHandle_, Qt::CaseInsensitive) != 0;
}

QString AccountScreenState::displayName() const
{
    const QString name = (firstName_ + QLatin1Char(' ') + lastName_).trimmed();
    return name.isEmpty() ? userName_ : name;
}

QString AccountScreenState::initials() const
{
    return account::initials(firstName_, lastName_, userName_);
}

QString AccountScreenState::headerLine() const
{
    if (!savedHandle_.isEmpty())
        return QStringLiteral("@") + savedHandle_;
    return email_;
}

QString AccountScreenState::passwordExplanation() const
{
    const QString email = email_.trimmed().isEmpty() ? QStringLiteral("your email address") : email_.trimmed();
    return QStringLiteral("Tap the button below to receive a one-time reset code at ") + email +
           QStringLiteral(". Enter it on the next screen to set your password.");
}

void AccountScreenState::answerPhoneVerification(bool verified)
{
    emit phoneVerificationAnswered(verified);
}

QCoro::Task<bool> AccountScreenState::askSheet(QString phone)
{
    if (phoneVerifier_) {
        const bool ok = co_await phoneVerifier_(phone);
        co_return ok;
    }
    QPointer<AccountScreenState> self(this);
    emit phoneVerificationRequested(phone);
    const bool verified = co_await qCoro(this, &AccountScreenState::phoneVerificationAnswered);
    co_return verified;
}

// --- entry points ------------------------------------------------------------

void AccountScreenState::load() { spawnGuarded(doLoad(QPointer(this)), QStringLiteral("account.load")); }
void AccountScreenState::saveHandle() { spawnGuarded(doSaveHandle(QPointer(this)), QStringLiteral("account.saveHandle")); }
void AccountScreenState::saveProfile() { spawnGuarded(doSaveProfile(QPointer(this)), QStringLiteral("account.saveProfile")); }
void AccountScreenState::verifyPhone() { spawnGuarded(verifyPhoneNow(), QStringLiteral("account.verifyPhone")); }
void AccountScreenState::changePicture() { spawnGuarded(doUploadPicture(QPointer(this)), QStringLiteral("account.picture")); }
void AccountScreenState::removePicture() { spawnGuarded(doDeletePicture(QPointer(this)), QStringLiteral("account.picture")); }
void AccountScreenState::changePassword() { spawnGuarded(doChangePassword(QPointer(this)), QStringLiteral("account.password")); }
void AccountScreenState::setPasswordViaEmail() { spawnGuarded(doSetPasswordViaEmail(QPointer(this)), QStringLiteral("account.password")); }

QCoro::Task<> AccountScreenState::loadNow() { co_await doLoad(QPointer(this)); }
QCoro::Task<> AccountScreenState::saveHandleNow() { co_await doSaveHandle(QPointer(this)); }
QCoro::Task<> AccountScreenState::saveProfileNow() { co_await doSaveProfile(QPointer(this)); }
QCoro::Task<> AccountScreenState::changePictureNow() { co_await doUploadPicture(QPointer(this)); }
QCoro::Task<> AccountScreenState::removePictureNow() { co_await doDeletePicture(QPointer(this)); }
QCoro::Task<> AccountScreenState::changePasswordNow() { co_await doChangePassword(QPointer(this)); }
QCoro::Task<> AccountScreenState::setPasswordViaEmailNow() { co_await doSetPasswordViaEmail(QPointer(this)); }

QCoro::Task<> AccountScreenState::verifyPhoneNow()
{
    if (phone_.trimmed() != savedPhone_) {
        MessageService::show(QStringLiteral("Save your profile first, then verify."));
        co_return;
    }
    co_await doStartPhoneVerification(QPointer(this), savedPhone_);
}

void AccountScreenState::applyProfile(const Json& d)
{
    firstName_ = firstText(d, {"firstName", "FirstName"});
    lastName_ = firstText(d, {"lastName", "LastName"});
    phone_ = firstText(d, {"phone", "Phone", "phoneNumber", "PhoneNumber", "mobile", "Mobile"});
    savedPhone_ = phone_.trimmed();
    phoneVerified_ = firstIsTrue(
        d, {"phoneNumberConfirmed", "PhoneNumberConfirmed", "isPhoneConfirmed", "phoneConfirmed", "PhoneConfirmed"});
    email_ = firstText(d, {"email", "Email"});
    userName_ = firstText(d, {"userName", "UserName"});
    handleTimer_->stop();
    handle_ = firstText(d, {"accountName", "AccountName"});
    savedHandle_ = handle_.trimmed();
    handleStatus_.clear();
    pictureUrl_ = account::normalizeMediaUrl(firstText(d, {"pictureUrl", "PictureUrl", "pictureURL"}), apiBaseUrl());
    hasPassword_ = keyIsTrue(d, "hasPassword") || keyIsTrue(d, "HasPassword");
    emit fieldsChanged();
}

// --- load --------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doLoad(QPointer<AccountScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->loadFailed_ = false;
    emit self->changed();

    const QString userId = co_await storedUserId();
    // The screen waits at most 15 s for the profile, whatever the client's
    // renewal and repetition take.
    struct Outcome {
        std::optional<ApiResponse> answer;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<Completion>();
    spawnGuarded(
        [outcome, done, userId]() -> QCoro::Task<> {
            try {
                ApiRequestOptions o;
                o.query = {{QStringLiteral("UserId"), userId}};
                outcome->answer = co_await ApiClient::request(QStringLiteral("/user/get"), o);
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            done->finish();
        },
        QStringLiteral("account.load"));
    const bool finished = co_await waitFor(done, kLoadTimeoutMs);
    if (!self)
        co_return;
    std::exception_ptr failure = outcome->failure;
    if (!finished)
        failure = std::make_exception_ptr(std::runtime_error("the profile did not arrive in time"));
    else if (!failure && outcome->answer)
        self->applyProfile(outcome->answer->dataOrEmpty());

    bool loadAgain = false;
    if (failure) {
        bool sessionExpired = false;
        try {
            std::rethrow_exception(failure);
        } catch (const SessionExpiredException&) {
            sessionExpired = true;
        } catch (...) {
        }
        if (sessionExpired) {
            // The session end has taken over; the form stays as it was.
        } else if (statusOf(failure) == 401) {
            const RecoveryOutcome outcome = co_await AppNavigator::recoverSessionOrRoute();
            if (!self)
                co_return;
            if (outcome == RecoveryOutcome::recovered)
                loadAgain = true;
            else if (outcome == RecoveryOutcome::transient)
                self->loadFailed_ = true;
        } else {
            MessageService::show(isNetworkFailure(failure) ? QStringLiteral("Network not connected")
                                                           : QStringLiteral("Failed to load account"));
            self->loadFailed_ = true;
        }
    }
    self->loading_ = false;
    emit self->changed();
    if (loadAgain)
        co_await doLoad(self);
}

// --- handle ------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doCheckHandle(QPointer<AccountScreenState> self, QString handle)
{
    std::optional<Json> data;
    try {
        ApiRequestOptions o;
        o.query = {{QStringLiteral("accountName"), handle}};
        o.autoHandleUnauthorized = false;
        const ApiResponse r = co_await ApiClient::request(QStringLiteral("/User/CheckAccountName"), o);
        data = r.dataOrEmpty();
    } catch (...) {
    }
    if (!self)
        co_return;
    // An answer for text the field no longer holds is stale.
    if (account::handleOf(self->handle_) != handle || self->handleTimer_->isActive())
        co_return;
    if (!data) {
        self->setHandleStatus({});
        co_return;
    }
    if (keyIsTrue(*data, "available")) {
        self->setHandleStatus(QStringLiteral("available"));
    } else {
        const auto reason = data->find("reason");
        const bool invalid = reason != data->end() && reason->is_string() && reason->get<std::string>() == "invalid";
        self->setHandleStatus(invalid ? QStringLiteral("invalid") : QStringLiteral("taken"));
    }
}

QCoro::Task<> AccountScreenState::doSaveHandle(QPointer<AccountScreenState> self)
{
    if (!self || self->savingHandle_)
        co_return;
    const QString handle = account::handleOf(self->handle_);
    if (handle.isEmpty() || handle.compare(self->savedHandle_, Qt::CaseInsensitive) == 0)
        co_return;
    self->savingHandle_ = true;
    emit self->changed();
    std::exception_ptr failure;
    QString saved;
    try {
        ApiRequestOptions o;
        o.method = QStringLiteral("PUT");
        o.body = Json{{"accountName", handle.toStdString()}};
        o.autoHandleUnauthorized = false;
        const ApiResponse r = co_await ApiClient::request(QStringLiteral("/User/UpdateAccountName"), o);
        saved = savedNameIn(r.dataOrEmpty());
        if (saved.isEmpty())
            saved = handle;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        MessageService::show(QStringLiteral("Account name saved."));
        if (self) {
            self->savedHandle_ = saved.trimmed();
            self->handleTimer_->stop();
            self->handle_ = saved;
            self->handleStatus_.clear();
            emit self->fieldsChanged();
        }
    } else {
        const std::optional<int> status = statusOf(failure);
        if (status == 409) {
            MessageService::show(QStringLiteral("That account name is already taken"));
            if (self)
                self->handleStatus_ = QStringLiteral("taken");
        } else if (status == 400) {
            MessageService::show(QStringLiteral("Invalid account name"));
            if (self)
                self->handleStatus_ = QStringLiteral("invalid");
        } else {
            MessageService::show(QStringLiteral("Failed to save account name"));
        }
    }
    if (!self)
        co_return;
    self->savingHandle_ = false;
    emit self->changed();
}

// --- profile and phone ---------------------------------------------------------

QCoro::Task<> AccountScreenState::doSaveProfile(QPointer<AccountScreenState> self)
{
    if (!self || self->savingProfile_)
        co_return;
    self->savingProfile_ = true;
    emit self->changed();
    const QString userId = co_await storedUserId();
    if (!self)
        co_return;
    const QString phone = self->phone_.trimmed();
    if (!account::phoneAcceptable(phone)) {
        MessageService::show(QStringLiteral("Include country code, e.g. +447911123456"));
        self->savingProfile_ = false;
        emit self->changed();
        co_return;
    }
    std::exception_ptr failure;
    try {
        ApiRequestOptions o;
        o.method = QStringLiteral("PUT");
        o.query = {{QStringLiteral("UserId"), userId}};
        o.body = Json{{"firstName", self->firstName_.trimmed().toStdString()},
                      {"lastName", self->lastName_.trimmed().toStdString()},
                      {"phone", phone.toStdString()}};
        co_await ApiClient::request(QStringLiteral("/user/update"), o);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(isNetworkFailure(failure) ? QStringLiteral("Network not connected")
                                                       : QStringLiteral("Failed to save profile"));
    } else {
        MessageService::show(QStringLiteral("Profile saved."));
        if (self && phone != self->savedPhone_) {
            self->savedPhone_ = phone;
            self->phoneVerified_ = false;
            emit self->changed();
            if (!phone.isEmpty()) {
                self->savingProfile_ = false;
                emit self->changed();
                co_await doStartPhoneVerification(self, phone);
            }
        }
    }
    if (!self)
        co_return;
    self->savingProfile_ = false;
    emit self->changed();
}

QCoro::Task<> AccountScreenState::doStartPhoneVerification(QPointer<AccountScreenState> self, QString phone)
{
    bool sent = false;
    try {
        sent = co_await PhoneVerificationService::requestCode(phone);
    } catch (...) {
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
    self->phoneVerified_ = verified;
    emit self->changed();
    MessageService::show(verified ? QStringLiteral("Phone number verified.")
                                  : QStringLiteral("Phone not verified yet — use Verify to finish."));
}

// --- picture -------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doUploadPicture(QPointer<AccountScreenState> self)
{
    if (!self || self->pictureBusy_)
        co_return;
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
    if (!picked || !self)
        co_return;
    self->pictureBusy_ = true;
    self->uploadProgress_ = 0;
    emit self->changed();

    const QString userId = co_await storedUserId();
    std::exception_ptr failure;
    ApiResponse answer;
    try {
        MultipartPart part;
        part.name = QStringLiteral("file");
        part.data = picked->bytes;
        part.fileName = uploadName(picked->name.isEmpty() ? picked->path : picked->name);
        part.contentType = QStringLiteral("image/jpeg");
        auto progress = [self](qint64 sent, qint64 total) {
            if (self && total > 0) {
                self->uploadProgress_ = static_cast<double>(sent) / static_cast<double>(total);
                emit self->changed();
            }
        };
        std::vector<MultipartPart> parts;
        parts.push_back(part);
        ApiQuery query;
        query.emplace_back(QStringLiteral("userId"), userId);
        auto upload = ApiClient::upload(QStringLiteral("/user/picture"), std::move(parts), progress, std::move(query));
        answer = co_await std::move(upload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<int> status = statusOf(failure);
        if (status && (*status < 200 || *status > 299) && *status != 0)
            MessageService::show(QStringLiteral("Upload failed (%1)").arg(*status));
        else
            MessageService::show(QStringLiteral("Failed to upload picture"));
    } else {
        const QString body = answer.data ? QString::fromStdString(answer.data->dump()) : QString();
        if (self) {
            self->pictureUrl_ = account::normalizeMediaUrl(account::pictureUrlIn(body), apiBaseUrl());
            emit self->changed();
        }
        MessageService::show(QStringLiteral("Profile picture updated"));
    }
    if (!self)
        co_return;
    self->pictureBusy_ = false;
    emit self->changed();
}

QCoro::Task<> AccountScreenState::doDeletePicture(QPointer<AccountScreenState> self)
{
    if (!self || self->pictureBusy_)
        co_return;
    self->pictureBusy_ = true;
    emit self->changed();
    const QString userId = co_await storedUserId();
    bool ok = false;
    try {
        ApiRequestOptions o;
        o.method = QStringLiteral("DELETE");
        o.query = {{QStringLiteral("userId"), userId}};
        co_await ApiClient::request(QStringLiteral("/user/picture"), o);
        ok = true;
    } catch (...) {
    }
    if (ok) {
        if (self) {
            self->pictureUrl_.clear();
            emit self->changed();
        }
        MessageService::show(QStringLiteral("Profile picture removed"));
    } else {
        MessageService::show(QStringLiteral("Failed to delete picture"));
    }
    if (!self)
        co_return;
    self->pictureBusy_ = false;
    emit self->changed();
}

// --- password ------------------------------------------------------------------

QCoro::Task<> AccountScreenState::doChangePassword(QPointer<AccountScreenState> self)
{
    if (!self || self->changingPassword_)
        co_return;
    self->changingPassword_ = true;
    emit self->changed();
    const QString userId = co_await storedUserId();
    if (!self)
        co_return;
    const QString current = self->currentPassword_;
    const QString fresh = self->newPassword_;
    const QString confirm = self->confirmPassword_;
    // The rules are checked before anything is sent; the two simpler
    // failures above them read as the request's own failure texts.
    if (!current.isEmpty() && !fresh.isEmpty() && !confirm.isEmpty() && fresh == confirm) {
        const QStringList missing = account::missingPasswordRules(fresh);
        if (!missing.isEmpty()) {
            MessageService::show(QStringLiteral("Password must have: ") + missing.join(QStringLiteral(", ")));
            self->changingPassword_ = false;
            emit self->changed();
            co_return;
        }
    }
    std::exception_ptr failure;
    try {
        if (current.isEmpty() || fresh.isEmpty() || confirm.isEmpty())
            throw account::UserFacingError(QStringLiteral("Please fill all password fields."));
        if (fresh != confirm)
            throw account::UserFacingError(QStringLiteral("New passwords do not match."));
        ApiRequestOptions o;
        o.method = QStringLiteral("PUT");
        o.query = {{QStringLiteral("userId"), userId}};
        o.body = Json{{"currentPassword", current.toStdString()},
                      {"newPassword", fresh.toStdString()},
                      {"confirmNewPassword", confirm.toStdString()}};
        o.autoHandleUnauthorized = false;
        co_await ApiClient::request(QStringLiteral("/password/changepassword"), o);
        MessageService::show(QStringLiteral("Password changed successfully."));
        if (self) {
            self->currentPassword_.clear();
            self->newPassword_.clear();
            self->confirmPassword_.clear();
            emit self->fieldsChanged();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        MessageService::show(account::passwordChangeFailure(failure));
    if (!self)
        co_return;
    self->changingPassword_ = false;
    emit self->changed();
}

QCoro::Task<> AccountScreenState::doSetPasswordViaEmail(QPointer<AccountScreenState> self)
{
    if (!self || self->changingPassword_)
        co_return;
    const QString email = self->email_.trimmed();
    if (email.isEmpty()) {
        MessageService::show(QStringLiteral("Could not determine your email address."));
        co_return;
    }
    self->changingPassword_ = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        ApiRequestOptions o;
        o.method = QStringLiteral("POST");
        o.body = Json{{"email", email.toStdString()}};
        o.autoHandleUnauthorized = false;
        co_await ApiClient::request(QStringLiteral("/Password/ForgetPassword"), o);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        MessageService::show(statusOf(failure) == 0 ? QStringLiteral("Network not connected")
                                                    : QStringLiteral("Failed to send reset code — please try again."));
    } else {
        MessageService::show(QStringLiteral("A password-reset code has been sent to ") + email + QStringLiteral("."));
        if (self) {
            if (self->routeOpener_)
                self->routeOpener_(QStringLiteral("/reset-password"));
            else if (NavigatorState* nav = AppNavigator::key())
                nav->pushNamed(QStringLiteral("/reset-password"));
        }
    }
    if (!self)
        co_return;
    self->changingPassword_ = false;
    emit self->changed();
}

}  // namespace casoru
