#include "app/services/calls/ice_config.h"

#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// A scalar in text form; none for null, objects and lists.
std::optional<QString> iceTextForm(const Json& v)
{
    if (v.is_null() || v.is_object() || v.is_array())
        return std::nullopt;
    return jsonread::asString(v);
}

const Json* iceEntry(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

}  // namespace

namespace ice {

Json normalizeKeys(const Json& map)
{
    Json out = Json::object();
    if (!map.is_object())
        return out;
    for (const auto& [key, value] : map.items()) {
        const QString k = QString::fromStdString(key);
        out[key] = value;
        out[k.toLower().toStdString()] = value;
        if (!k.isEmpty())
            out[(k.left(1).toLower() + k.mid(1)).toStdString()] = value;
    }
    return out;
}

}  // namespace ice

WebRtcIceServerConfig WebRtcIceServerConfig::fromMap(const Json& raw)
{
    const Json map = ice::normalizeKeys(raw);
    WebRtcIceServerConfig server;
    const Json* urls = iceEntry(map, "urls");
    if (!urls)
        urls = iceEntry(map, "url");
    if (urls && urls->is_array()) {
        for (const Json& u : *urls) {
            const std::optional<QString> text = iceTextForm(u);
            if (text && !text->isEmpty())
                server.urls << *text;
        }
    } else if (urls && urls->is_string()) {
        const QString text = QString::fromStdString(urls->get<std::string>());
        if (!text.isEmpty())
            server.urls << text;
    }
    if (const Json* u = iceEntry(map, "username"))
        server.username = iceTextForm(*u);
    if (const Json* c = iceEntry(map, "credential"))
        server.credential = iceTextForm(*c);
    return server;
}

Json WebRtcIceServerConfig::toJson() const
{
    Json urlList = Json::array();
    for (const QString& u : urls)
        urlList.push_back(u.toStdString());
    Json out = {{"urls", urlList}};
    if (username)
        out["username"] = username->toStdString();
    if (credential)
        out["credential"] = credential->toStdString();
    return out;
}

WebRtcConfiguration WebRtcConfiguration::fromMap(const Json& raw)
{
    Json map = ice::normalizeKeys(raw);
    for (const auto& [key, lower] :
         {std::pair{"iceServers", "iceservers"}, std::pair{"credentialTtlSeconds", "credentialttlseconds"},
          std::pair{"credentialExpiresAt", "credentialexpiresat"}}) {
        if (!map.contains(key) && map.contains(lower))
            map[key] = map[lower];
    }
    WebRtcConfiguration config;
    const Json* servers = iceEntry(map, "iceServers");
    if (servers && servers->is_array()) {
        for (const Json& entry : *servers) {
            if (!entry.is_object())
                continue;
            WebRtcIceServerConfig server = WebRtcIceServerConfig::fromMap(entry);
            if (!server.urls.isEmpty())
                config.iceServers.push_back(std::move(server));
        }
    }
    const Json* expiry = iceEntry(map, "credentialExpiresAt");
    if (!expiry)
        expiry = iceEntry(map, "expiresat");
    if (expiry && expiry->is_string()) {
        const QString text = QString::fromStdString(expiry->get<std::string>()).trimmed();
        if (!text.isEmpty())
            config.credentialExpiresAt = parseIsoTime(text);
    }
    if (const Json* ttl = iceEntry(map, "credentialTtlSeconds")) {
        const std::optional<qint64> seconds = jsonread::asInt(*ttl);
        // A lifetime past a century is no lifetime: adding it would overflow.
        if (seconds && *seconds >= 0 && *seconds < 100LL * 365 * 24 * 3600)
            config.credentialTtlSeconds = seconds;
    }
    return config;
}

QString iceConfigStatusName(IceConfigStatus status)
{
    switch (status) {
    case IceConfigStatus::empty: return QStringLiteral("empty");
    case IceConfigStatus::stunOnly: return QStringLiteral("stunOnly");
    case IceConfigStatus::usable: return QStringLiteral("usable");
    }
    return {};
}

QString iceConfigStatusText(IceConfigStatus status)
{
    return QStringLiteral("IceConfigStatus.") + iceConfigStatusName(status);
}

IceConfigStatus iceConfigStatus(const std::vector<Json>& servers)
{
    if (servers.empty())
        return IceConfigStatus::empty;
    bool seen = false;
    for (const Json& server : servers) {
        if (!server.is_object())
            continue;
        const Json* urls = iceEntry(server, "urls");
        if (!urls)
            urls = iceEntry(server, "url");
        if (!urls)
            continue;
        const Json list = urls->is_array() ? *urls : Json::array({*urls});
        for (const Json& u : list) {
            const QString text = iceTextForm(u).value_or(QString()).toLower();
            if (text.startsWith(QLatin1String("turn:")) || text.startsWith(QLatin1String("turns:")))
                return IceConfigStatus::usable;
            seen = true;
        }
    }
    return seen ? IceConfigStatus::stunOnly : IceConfigStatus::empty;
}

}  // namespace casoru
