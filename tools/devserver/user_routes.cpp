// The signed-in user's profile, server-side settings and organisations.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using test::RecordedRequest;

struct SettingRoute {
    const char* path;
    const char* bodyKey;    // the key the client sends
    const char* storedKey;  // the key the settings answer carries
};

constexpr SettingRoute kSettingRoutes[] = {
    {"/Setting/update-allow-search-option", "AllowSearch", "AllowSearch"},
    {"/Setting/update-track-user-location-option", "trackUserLocation", "TrackUserLocation"},
    {"/Setting/update-chat-notification-option", "AllowChatNotification", "AllowChatNotification"},
    {"/Setting/update-voice-button-option", "ShowVoiceButton", "ShowVoiceButton"},
    {"/Setting/update-push-notification-option", "AllowPushNotification", "AllowPushNotification"},
    {"/Setting/update-save-log-option", "SaveLog", "SaveLog"},
    {"/Setting/update-ai-agent-History-option", "UseVekAiAgentHistory", "UseVekAiAgentHistory"},
    {"/Setting/update-dashboard-company-view-option", "ShowCompanyOnDashboard", "ShowCompanyOnDashboard"},
};

// The caller may only read and change its own data.
std::optional<QString> ownUser(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = r.query.queryItemValue(QStringLiteral("userId"), QUrl::FullyDecoded);
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

void install(DevServer& dev)
{
    test::FakeBackend& b = dev.backend();

    b.route("GET", "/User/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        const DevUser* u = dev.store().findById(*userId);
        if (!u)
            return DevServer::fail(404, QStringLiteral("User not found."));
        return DevServer::ok(Json{{"id", u->id.toStdString()},
                                  {"firstName", u->firstName.toStdString()},
                                  {"lastName", u->lastName.toStdString()},
                                  {"userName", u->userName.toStdString()},
                                  {"email", u->email.toStdString()},
                                  {"phone", u->phone.toStdString()},
                                  {"pictureUrl", u->pictureUrl.toStdString()}});
    });

    b.route("GET", "/Setting/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        return DevServer::ok(dev.store().settingsFor(*userId));
    });

    for (const SettingRoute& route : kSettingRoutes) {
        b.route("PUT", QString::fromLatin1(route.path), [&dev, route](const RecordedRequest& r) {
            const std::optional<QString> userId = ownUser(dev, r);
            if (!userId)
                return DevServer::unauthorized();
            if (!r.json.is_object() || !r.json.contains(route.bodyKey) || !r.json[route.bodyKey].is_boolean())
                return DevServer::fail(400, QStringLiteral("Expected a boolean \"%1\".").arg(QLatin1String(route.bodyKey)));
            Json& settings = dev.store().settingsFor(*userId);
            settings[route.storedKey] = r.json[route.bodyKey].get<bool>();
            settings["modifiedDate"] = dev.store().now().toString(Qt::ISODateWithMs).toStdString();
            return DevServer::ok(settings);
        });
    }

    b.route("GET", "/orgs", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(Json::array());
    });
}

}  // namespace

CASORU_DEVSERVER_ROUTES(install);

}  // namespace casoru::devserver
