/*
 * Wraps the rule, account, plug and socket endpoints as stateless coroutines. Each one fills the
 * query, awaits a single ApiClient request and, except for the upsert, returns what it finds in
 * the answer's data. The two list readers share listUnder, which copes with a key spelled in
 * either case.
 */
#include "app/features/devices/data/alarm_rule_requests.h"

#include "app/shared/services/api_client.h"

namespace casoru {
namespace {

// The first key that is present and not null decides: a null under a falls through to b, but an
// object there gives nullptr even if b holds a list. The pointer leads into data, which must
// outlive it.
const Json* listUnder(const Json& data, const char* a, const char* b)
{
    for (const char* key : {a, b}) {
        const auto it = data.is_object() ? data.find(key) : data.end();
        if (it != data.end() && !it->is_null())
            return it->is_array() ? &*it : nullptr;
    }
    return nullptr;
}

// Encoding keeps the word within one path segment, so a slash or space in it cannot change the
// path.
QString rulesPath(const QString& pathWord, const char* action)
{
    return QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(pathWord)) + QStringLiteral("/rules/") +
        QLatin1String(action);
}

}  // namespace

QCoro::Task<Json> AlarmRuleRequests::readRules(QString pathWord, QString userId, QString idKey, QString deviceId)
{
    ApiRequestOptions o;
    // The caller names the id parameter, which lets one method serve different kinds of device.
    o.query = {{QStringLiteral("userId"), userId}, {idKey, deviceId}};
    const ApiResponse r = co_await ApiClient::request(rulesPath(pathWord, "get"), o);
    co_return r.dataOrEmpty();
}

QCoro::Task<> AlarmRuleRequests::upsertRules(QString pathWord, QString userId, Json body)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.query = {{QStringLiteral("userId"), userId}};
    o.body = std::move(body);
    co_await ApiClient::request(rulesPath(pathWord, "upsert"), o);
}

QCoro::Task<Json> AlarmRuleRequests::readAccount(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/User/get"), o);
    co_return r.dataOrEmpty();
}

QCoro::Task<QList<Json>> AlarmRuleRequests::extensionsSecondTry(QString userId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Extension/getByUserId"), o);
    // Held in a variable because list points into it; a temporary would be gone before the loop.
    const Json data = r.dataOrEmpty();
    QList<Json> out;
    if (const Json* list = listUnder(data, "extensions", "Extensions")) {
        for (const Json& e : *list) {
            // Dropping other entries lets callers look up members without checking the type first.
            if (e.is_object())
                out.append(e);
        }
    }
    co_return out;
}

QCoro::Task<Json> AlarmRuleRequests::socketsOf(QString userId, QString extensionId)
{
    ApiRequestOptions o;
    o.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("extensionId"), extensionId}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/socket/getByExtensionId"), o);
    const Json data = r.dataOrEmpty();
    const Json* list = listUnder(data, "Sockets", "sockets");
    // Returns a copy, since data ends with this coroutine. Entries are not filtered here, unlike
    // the extensions above.
    co_return list ? *list : Json::array();
}

}  // namespace casoru
