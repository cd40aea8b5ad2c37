/*
 * Turns account actions into single backend requests and their JSON answers into plain values. The
 * reading helpers accept several spellings of a key and replace missing or oddly typed values with
 * empty text or false, so a sparse answer still gives a usable profile. Request failures pass
 * through to the caller, except in the handle check, which reports them as no result. A caller
 * that catches such a failure can hand it to the classifying functions at the end.
 */
#include "app/features/settings/data/account_service.h"

#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The text of the first present key (spelled exactly); empty when none.
QString firstText(const Json& o, std::initializer_list<const char*> keys)
{
    if (!o.is_object())
        return {};
    for (const char* k : keys) {
        const auto it = o.find(k);
        if (it == o.end())
            continue;
        // A present null ends the search as empty text; later spellings are not tried.
        if (it->is_null())
            return {};
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        // Other types are kept as their JSON text, so a phone sent as the number 5551234 reads as
        // "5551234".
        return QString::fromStdString(it->dump());
    }
    return {};
}

// The first present key equals true.
bool firstIsTrue(const Json& o, std::initializer_list<const char*> keys)
{
    if (!o.is_object())
        return false;
    for (const char* k : keys) {
        const auto it = o.find(k);
        // The first key found decides, whatever it holds: with "phoneNumberConfirmed" false and
        // "phoneConfirmed" true the result is false. Text such as "true" or the number 1 also
        // counts as false.
        if (it != o.end())
            return it->is_boolean() && it->get<bool>();
    }
    return false;
}

bool keyIsTrue(const Json& o, const char* key)
{
    if (!o.is_object())
        return false;
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

AccountProfile AccountProfile::fromJson(const Json& d)
{
    AccountProfile p;
    p.firstName = firstText(d, {"firstName", "FirstName"});
    p.lastName = firstText(d, {"lastName", "LastName"});
    p.phone = firstText(d, {"phone", "Phone", "phoneNumber", "PhoneNumber", "mobile", "Mobile"});
    p.phoneVerified = firstIsTrue(
        d, {"phoneNumberConfirmed", "PhoneNumberConfirmed", "isPhoneConfirmed", "phoneConfirmed", "PhoneConfirmed"});
    p.email = firstText(d, {"email", "Email"});
    p.userName = firstText(d, {"userName", "UserName"});
    p.accountName = firstText(d, {"accountName", "AccountName"});
    p.pictureUrl = firstText(d, {"pictureUrl", "PictureUrl", "pictureURL"});
    // Either spelling may say yes here, so a false under one does not hide a true under the other,
    // unlike phoneVerified above.
    p.hasPassword = keyIsTrue(d, "hasPassword") || keyIsTrue(d, "HasPassword");
    return p;
}

QCoro::Task<QString> AccountService::storedUserId()
{
    const SessionRecord s = co_await AuthStorage::read();
    co_return s.userId.value_or(QString());
}

QCoro::Task<AccountProfile> AccountService::profile(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("UserId"), userId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/user/get"), o);
    co_return AccountProfile::fromJson(r.dataOrEmpty());
}

QCoro::Task<std::optional<HandleAvailability>> AccountService::checkHandle(QString handle)
{
    // Lives outside the try so that, still empty afterwards, it marks a failed check; a request
    // that succeeds fills it even when the answer carries no data.
    std::optional<Json> data;
    try {
        ApiRequestOptions o;
        o.query = {{QStringLiteral("accountName"), handle}};
        // Switched off for the handle, password change and reset code requests; the other calls in
        // this class keep the default.
        o.autoHandleUnauthorized = false;
        const ApiResponse r = co_await ApiClient::request(QStringLiteral("/User/CheckAccountName"), o);
        data = r.dataOrEmpty();
    } catch (...) {
    }
    if (!data)
        co_return std::nullopt;
    if (keyIsTrue(*data, "available"))
        co_return HandleAvailability::available;
    const QString reason = firstText(*data, {"reason"});
    // Only the exact reason "invalid" gives that result. An empty answer therefore ends as taken,
    // so a handle is never offered as free without a clear yes.
    co_return reason == QLatin1String("invalid") ? HandleAvailability::invalid : HandleAvailability::taken;
}

QCoro::Task<QString> AccountService::saveHandle(QString handle)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = Json{{"accountName", handle.toStdString()}};
    o.autoHandleUnauthorized = false;
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/User/UpdateAccountName"), o);
    const QString saved = firstText(r.dataOrEmpty(), {"accountName"});
    // When the answer names no handle, the one that was sent is taken as saved, so the result is
    // empty only if the input was.
    co_return saved.isEmpty() ? handle : saved;
}

QCoro::Task<> AccountService::saveProfile(QString userId, QString firstName, QString lastName, QString phone)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("UserId"), userId}};
    o.body = Json{
        {"firstName", firstName.toStdString()}, {"lastName", lastName.toStdString()}, {"phone", phone.toStdString()}};
    // The answer is not read; returning without an exception is the only sign of success.
    co_await ApiClient::request(QStringLiteral("/user/update"), o);
}

QCoro::Task<QString> AccountService::uploadPicture(QString userId, QByteArray jpeg, QString pickedName,
                                                   Progress progress)
{
    MultipartPart part;
    part.name = QStringLiteral("file");
    // The picture bytes are moved from the by-value parameter into the part, and the part into the
    // list, so a large image is not duplicated on the way.
    part.data = std::move(jpeg);
    part.fileName = uploadName(pickedName);
    part.contentType = QStringLiteral("image/jpeg");
    std::vector<MultipartPart> parts;
    parts.push_back(std::move(part));
    ApiQuery query;
    query.emplace_back(QStringLiteral("userId"), userId);
    auto upload =
        ApiClient::upload(QStringLiteral("/user/picture"), std::move(parts), std::move(progress), std::move(query));
    const ApiResponse answer = co_await std::move(upload);
    // The data is written out as JSON, so a bare string keeps its quotes and the caller has to
    // parse the result. No data gives empty text.
    co_return answer.data ? QString::fromStdString(answer.data->dump()) : QString();
}

QCoro::Task<> AccountService::deletePicture(QString userId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.query = {{QStringLiteral("userId"), userId}};
    co_await ApiClient::request(QStringLiteral("/user/picture"), o);
}

QCoro::Task<> AccountService::changePassword(QString userId, QString current, QString fresh, QString confirm)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}};
    o.body = Json{{"currentPassword", current.toStdString()},
                  {"newPassword", fresh.toStdString()},
                  {"confirmNewPassword", confirm.toStdString()}};
    o.autoHandleUnauthorized = false;
    co_await ApiClient::request(QStringLiteral("/password/changepassword"), o);
}

QCoro::Task<> AccountService::sendPasswordResetCode(QString email)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"email", email.toStdString()}};
    o.autoHandleUnauthorized = false;
    co_await ApiClient::request(QStringLiteral("/Password/ForgetPassword"), o);
}

// An exception_ptr can only be inspected by rethrowing it, so it must not be null. ApiException is
// caught ahead of the general handler because its status is needed: 0 counts as a network failure
// whatever the message says. The search for "Network" is case-sensitive.
bool AccountService::isNetworkFailure(const std::exception_ptr& error)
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

std::optional<int> AccountService::statusOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.status();
    } catch (...) {
        // No value means the failure was not an ApiException, which callers must keep apart from a
        // status of 0.
        return std::nullopt;
    }
}

bool AccountService::isSessionExpired(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SessionExpiredException&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString AccountService::uploadName(const QString& picked)
{
    QString name = picked;
    // The later of the two slash kinds wins: "a\b/me.png" is cut at index 3 and gives "me.png".
    // Without a slash both searches give -1 and the name stays whole, while "photos/" leaves
    // nothing and falls back to the default.
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    return name.isEmpty() ? QStringLiteral("profile.jpg") : name;
}

}  // namespace casoru
