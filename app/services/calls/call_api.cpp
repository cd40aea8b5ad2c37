/*
 * Talks to the backend's call endpoints through ApiClient and unpacks the different shapes its
 * answers may take. The static parsing helpers send no request, so they can be used on any JSON
 * value. The request methods send first, pass the answer's data through a helper and build typed
 * values from what it finds. Request failures are not caught here and reach whoever awaits the
 * task.
 */
#include "app/services/calls/call_api.h"

#include <stdexcept>

#include "app/core/clock.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

WebRtcConfiguration CallApi::parseIceAnswer(const nlohmann::ordered_json& data)
{
    // Data that is no object gives a default configuration, not an error.
    if (!data.is_object())
        return {};
    const auto value = data.find("value");
    // A wrapper counts only when it holds an object, and "value" is tried before "data". With
    // {"value": 5} the search goes on and ends at the whole object.
    if (value != data.end() && value->is_object())
        return WebRtcConfiguration::fromMap(*value);
    const auto inner = data.find("data");
    if (inner != data.end() && inner->is_object())
        return WebRtcConfiguration::fromMap(*inner);
    return WebRtcConfiguration::fromMap(data);
}

QCoro::Task<WebRtcConfiguration> CallApi::loadIceConfiguration()
{
    const ApiResponse response = co_await ApiClient::request(QString::fromLatin1(kIceConfigPath));
    co_return parseIceAnswer(response.dataOrEmpty());
}

std::vector<nlohmann::ordered_json> CallApi::extractCallLogItems(const nlohmann::ordered_json& data)
{
    std::vector<nlohmann::ordered_json> out;
    if (!data.is_object())
        return out;
    const nlohmann::ordered_json* items = nullptr;
    // The first key present decides, whatever it holds: {"items": [], "data": [{"id": "1"}]} gives
    // an empty list, because "data" is never looked at.
    for (const char* key : {"items", "Items", "value", "data"}) {
        const auto it = data.find(key);
        if (it != data.end()) {
            items = &*it;
            break;
        }
    }
    if (items && items->is_array()) {
        for (const auto& element : *items) {
            if (element.is_object())
                out.push_back(element);
        }
        return out;
    }
    if (items && items->is_object()) {
        out.push_back(*items);
        return out;
    }
    // With no list or object found under those keys, the data counts as a single log; an empty
    // object gives no items.
    if (!data.empty())
        out.push_back(data);
    return out;
}

std::optional<nlohmann::ordered_json> CallApi::extractCallLogPayload(const nlohmann::ordered_json& data)
{
    if (!data.is_object())
        return std::nullopt;
    // "data" comes before "value" here, the reverse of parseIceAnswer, which matters when an
    // answer holds both as objects.
    for (const char* key : {"data", "value"}) {
        const auto it = data.find(key);
        if (it != data.end() && it->is_object())
            return *it;
    }
    return data;
}

QString CallApi::callLogIdProblem(const QString& id)
{
    if (id.isEmpty())
        return QStringLiteral("Call log id is required");
    // Dots are unreserved in URLs, so percent-encoding may leave them as they are. "/Call/logs/.."
    // would then resolve to "/Call/", and the DELETE would go to another resource.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("Call log id is not valid");
    for (const QChar c : id) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Call log id is not valid");
    }
    return {};
}

QCoro::Task<std::vector<CallLogDto>> CallApi::fetchCallLogs()
{
    ApiRequestOptions options;
    options.query = {{QStringLiteral("limit"), QString::number(kCallLogLimit)}};
    // The history keeps its own copy; a stale answer must not replace it.
    options.offlineCache = false;
    const ApiResponse response = co_await ApiClient::request(QString::fromLatin1(kCallLogsPath), std::move(options));
    // One clock reading serves the whole list, so entries without a readable start time share the
    // same fallback.
    const QDateTime now = Clock::instance().now();
    std::vector<CallLogDto> out;
    for (const nlohmann::ordered_json& item : extractCallLogItems(response.dataOrEmpty()))
        out.push_back(CallLogDto::fromMap(item, now));
    co_return out;
}

QCoro::Task<CallLogDto> CallApi::createCallLog(CallLogCreateRequest request)
{
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    options.body = request.toJson();
    const ApiResponse response = co_await ApiClient::request(QString::fromLatin1(kCallLogsPath), std::move(options));
    const std::optional<nlohmann::ordered_json> payload =
        response.data ? extractCallLogPayload(*response.data) : std::nullopt;
    if (!payload)
        throw std::runtime_error("Unexpected response when creating call log");
    co_return CallLogDto::fromMap(*payload, Clock::instance().now());
}

QCoro::Task<bool> CallApi::deleteCallLog(QString id)
{
    // The check runs inside the coroutine, so the caller meets the exception when it awaits the
    // task, not at the call.
    const QString problem = callLogIdProblem(id);
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    ApiRequestOptions options;
    options.method = QStringLiteral("DELETE");
    const QString path =
        QString::fromLatin1(kCallLogsPath) + QLatin1Char('/') + QString::fromLatin1(encodePathSegment(id));
    const ApiResponse response = co_await ApiClient::request(path, std::move(options));
    co_return response.success;
}

}  // namespace casoru
