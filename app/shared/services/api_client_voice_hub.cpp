// The voice-hub requests of ApiClient: rules, the spoken command, settings
// and the interaction logs.
#include <QDateTime>
#include <QList>
#include <QString>

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

// Gives the UTF-8 std::string that the Json bodies below are built from.
std::string s(const QString& text)
{
    return text.toStdString();
}

}  // namespace

QCoro::Task<Json> ApiClient::getVoiceHubRules(QString userId, QString voiceHubId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("voiceHubId"), voiceHubId}};
    const ApiResponse r = co_await request(QStringLiteral("/VoiceHub/rules/get"), o);
    // Callers can rely on an object: missing data, or data of another type such as an array,
    // becomes {}.
    co_return r.data&& r.data->is_object() ? *r.data : Json::object();
}

QCoro::Task<> ApiClient::upsertVoiceHubRules(QString userId, QString voiceHubId, QList<Json> rules, bool enabled)
{
    // Starting from an array sends an empty rule list as [] and not as null.
    Json list = Json::array();
    // rules is the coroutine's own parameter, so its elements can be moved out instead of copied.
    for (Json& rule : rules)
        list.push_back(std::move(rule));
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}};
    // The hub id goes in the body here, while the other requests send it in the query.
    o.body = Json{{"voiceHubId", s(voiceHubId)}, {"rules", std::move(list)}, {"enabled", enabled}};
    co_await request(QStringLiteral("/VoiceHub/rules/upsert"), o);
}

QCoro::Task<> ApiClient::sendVoiceHubCommand(QString userId, QString voiceHubId, Json payload)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("voiceHubId"), voiceHubId}};
    // The command is fixed to "say"; only the payload varies with the caller.
    o.body = Json{{"command", "say"}, {"payload", std::move(payload)}};
    co_await request(QStringLiteral("/VoiceHub/command"), o);
}

QCoro::Task<> ApiClient::updateVoiceHubSettings(QString userId, QString voiceHubId, QString wakeWord, QString voice,
                                                int volume, bool muted)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    // This request names the hub "deviceId" in its query, unlike the "voiceHubId" of the rules and
    // command requests.
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("deviceId"), voiceHubId}};
    o.body = Json{{"WakeWord", s(wakeWord)}, {"Voice", s(voice)}, {"Volume", volume}, {"Muted", muted}};
    co_await request(QStringLiteral("/VoiceHub/update"), o);
}

// Both ends of the range are converted to UTC text before they are sent.
QCoro::Task<QList<Json>> ApiClient::getVoiceHubLogs(QDateTime from, QDateTime to, std::optional<QString> voiceHubId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("from"), toIsoUtc(from)}, {QStringLiteral("to"), toIsoUtc(to)}};
    // An empty id is treated like none: the parameter is left out, so the request names no hub.
    if (voiceHubId && !voiceHubId->isEmpty())
        o.query.emplace_back(QStringLiteral("voiceHubId"), *voiceHubId);
    const ApiResponse r = co_await request(QStringLiteral("/VoiceHub/logs"), o);
    QList<Json> out;
    if (!r.data || !r.data->is_object())
        co_return out;
    // The first key that exists decides, and later ones are not read: {"value": [], "logs": [{}]}
    // gives an empty list.
    for (const char* key : {"value", "data", "logs", "Logs"}) {
        const auto it = r.data->find(key);
        if (it == r.data->end())
            continue;
        if (it->is_array()) {
            for (const Json& e : *it) {
                // Entries that are not objects are skipped, so callers can look up fields without
                // checking the type.
                if (e.is_object())
                    out.append(e);
            }
        }
        break;
    }
    co_return out;
}

}  // namespace casoru
