#include "app/shared/services/user_service.h"

#include <qcoro/qcorosignal.h>

#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/api_client_deps.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {

namespace {

struct ProfileMemory {
    std::optional<UserProfile> profile;
    std::optional<QString> userId;
};

ProfileMemory& profileMemory()
{
    return ServiceRegistry::current().state<ProfileMemory>();
}

struct CompanyState {
    QList<UserOrg> orgs;
    std::optional<QString> loadedFor;
    bool loading = false;
};

CompanyState& company()
{
    return ServiceRegistry::current().state<CompanyState>();
}

ApiQuery userQuery(const QString& userId)
{
    return {{QStringLiteral("userId"), userId}};
}

QCoro::Task<bool> putSetting(const char* path, const char* key, QString userId, bool value)
{
    ApiRequestOptions options;
    options.method = QStringLiteral("PUT");
    options.query = userQuery(userId);
    options.body = Json{{key, value}};
    co_await ApiClient::request(QString::fromLatin1(path), options);
    co_return true;
}

}  // namespace

QCoro::Task<UserProfile> UserService::getById(QString userId)
{
    auto& m = profileMemory();
    // A copy: co_return would move out of the remembered profile.
    if (m.profile && m.userId && *m.userId == userId)
        co_return UserProfile(*m.profile);
    ApiRequestOptions options;
    options.query = userQuery(userId);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/User/get"), options);
    UserProfile profile = UserProfile::fromMap(answer.dataOrEmpty());
    m.profile = profile;
    m.userId = userId;
    co_return profile;
}

void UserService::clearCachedProfile()
{
    profileMemory() = ProfileMemory{};
}

QCoro::Task<UserSettings> SettingsService::get(QString userId)
{
    ApiRequestOptions options;
    options.query = userQuery(userId);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Setting/get"), options);
    // A list or a bare value (which the envelope wraps as {"value": v}) is
    // not a settings record: read as one it would show every switch off and
    // let the user save that over the real settings.
    if (answer.data && answer.data->is_object() && answer.data->size() == 1 && answer.data->contains("value"))
        throw std::runtime_error(SettingsService::kUnreadableAnswer);
    co_return UserSettings::fromMap(answer.dataOrEmpty());
}

QCoro::Task<bool> SettingsService::getAllowSearch(QString userId)
{
    ApiRequestOptions options;
    options.query = userQuery(userId);
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Setting/get"), options);
    if (!answer.data)
        co_return false;
    const auto* value = model_json::entry(*answer.data, "AllowSearch");
    if (!value)
        value = model_json::entry(*answer.data, "allowSearch");
    co_return model_json::lenientBool(value);
}

QCoro::Task<bool> SettingsService::setAllowSearch(QString userId, bool value)
{
    return putSetting("/Setting/update-allow-search-option", "AllowSearch", userId, value);
}

QCoro::Task<bool> SettingsService::setTrackUserLocation(QString userId, bool value)
{
    return putSetting("/Setting/update-track-user-location-option", "trackUserLocation", userId, value);
}

QCoro::Task<bool> SettingsService::setAllowChatNotification(QString userId, bool value)
{
    return putSetting("/Setting/update-chat-notification-option", "AllowChatNotification", userId, value);
}

QCoro::Task<bool> SettingsService::setShowVoiceButton(QString userId, bool value)
{
    return putSetting("/Setting/update-voice-button-option", "ShowVoiceButton", userId, value);
}

QCoro::Task<bool> SettingsService::setAllowPush(QString userId, bool value)
{
    return putSetting("/Setting/update-push-notification-option", "AllowPushNotification", userId, value);
}

QCoro::Task<bool> SettingsService::setSaveLog(QString userId, bool value)
{
    return putSetting("/Setting/update-save-log-option", "SaveLog", userId, value);
}

QCoro::Task<bool> SettingsService::setAiHistory(QString userId, bool value)
{
    return putSetting("/Setting/update-ai-agent-History-option", "UseVekAiAgentHistory", userId, value);
}

QCoro::Task<bool> SettingsService::setShowCompanyOnDashboard(QString userId, bool value)
{
    return putSetting("/Setting/update-dashboard-company-view-option", "ShowCompanyOnDashboard", userId, value);
}

void CompanyFlag::setValue(bool value)
{
    if (value == value_)
        return;
    value_ = value;
    emit valueChanged(value_);
}

CompanyFlag& CompanyAccess::hasCompany()
{
    return ServiceRegistry::current().state<CompanyFlag>();
}

QCoro::Task<> CompanyAccess::ensureLoaded()
{
    QString userId;
    try {
        userId = (co_await api_deps::readSession()).userId.value_or(QString());
    } catch (...) {
    }
    if (company().loadedFor && *company().loadedFor == userId) {
        // A call while the load runs (the drawer, the bottom bar and the
        // dashboard start together) waits for its answer instead of reading
        // the flag before it is known.
        if (company().loading)
            co_await qCoro(&hasCompany(), &CompanyFlag::loadEnded);
        co_return;
    }
    // Remembered before the request, so a second call meanwhile sends none.
    company().loadedFor = userId;
    company().loading = true;
    co_await refresh();
    company().loading = false;
    emit hasCompany().loadEnded();
}

static QCoro::Task<bool> refreshOrThrow()
{
    {
        ApiRequestOptions options;
        options.allowRetry = false;
        options.autoHandleUnauthorized = false;
        const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/orgs"), options);
        const Json data = answer.dataOrEmpty();
        QList<UserOrg> orgs;
        for (const char* key : {"value", "data", "orgs", "Orgs"}) {
            const auto* entry = model_json::entry(data, key);
            if (!entry || entry->is_null())
                continue;
            if (entry->is_array()) {
                for (const auto& element : *entry) {
                    if (!element.is_object())
                        continue;
                    UserOrg org = UserOrg::fromJson(element);
                    if (!org.id.isEmpty())
                        orgs.append(org);
                }
            }
            break;
        }
        company().orgs = orgs;
        CompanyAccess::hasCompany().setValue(!orgs.isEmpty());
        co_return !orgs.isEmpty();
    }
}

QCoro::Task<bool> CompanyAccess::refresh()
{
    // On failure the list and the flag stay as they were.
    const bool known = hasCompany().value();
    return orFallback(refreshOrThrow(), known);
}

std::optional<UserOrg> CompanyAccess::primary(const QString& userId)
{
    const auto& orgs = company().orgs;
    if (orgs.isEmpty())
        return std::nullopt;
    for (const auto& org : orgs) {
        if (org.isOwnedBy(userId))
            return org;
    }
    return orgs.first();
}

QList<UserOrg> CompanyAccess::orgs()
{
    return company().orgs;
}

void CompanyAccess::reset()
{
    company() = CompanyState{};
    hasCompany().setValue(false);
}

}  // namespace casoru
