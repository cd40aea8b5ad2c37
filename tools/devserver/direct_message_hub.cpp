/*
 * Gives the direct-message routes one way to read rows and arguments, to turn a connection into a
 * user and to push to all of a user's connections. Messages live in one JSON array in the store,
 * which callers change in place.
 */
#include "tools/devserver/direct_message_hub.h"

namespace casoru::devserver::dm {

std::string text(const QString& s)
{
    return s.toStdString();
}

QString field(const Json& row, const char* key)
{
    // The row must be an object, as value() throws on other types.
    return QString::fromStdString(row.value(key, std::string()));
}

QString argumentText(const Hub::Invocation& inv, std::size_t index)
{
    if (!inv.arguments.is_array() || inv.arguments.size() <= index || !inv.arguments[index].is_string())
        return {};
    return QString::fromStdString(inv.arguments[index].get<std::string>());
}

Json& messages(DevServer& dev)
{
    // Created on first use. Adding a message may move the rows, so keep no reference to one across
    // a push_back.
    Json& area = dev.store().areas["direct_messages"];
    if (area.is_null())
        area = Json::array();
    return area;
}

QString callerOn(DevServer& dev, const char* path, const Hub::Invocation& inv)
{
    for (const Hub::Client& client : dev.hub(QString::fromLatin1(path)).clients()) {
        if (client.connectionId == inv.connectionId)
            return dev.hubUser(client).value_or(QString());
    }
    return {};
}

QString callerOf(DevServer& dev, const Hub::Invocation& inv)
{
    return callerOn(dev, kHubPath, inv);
}

void toUser(DevServer& dev, const char* path, const QString& userId, const QString& target, const Json& payload)
{
    // An empty userId would match connections without a live user.
    Hub& hub = dev.hub(QString::fromLatin1(path));
    for (const Hub::Client& client : hub.clients()) {
        if (dev.hubUser(client).value_or(QString()) == userId)
            hub.invokeClient(target, Json::array({payload}), client.connectionId);
    }
}

void toUser(DevServer& dev, const QString& userId, const QString& target, const Json& payload)
{
    toUser(dev, kHubPath, userId, target, payload);
}

}  // namespace casoru::devserver::dm
