#include "app/features/support/data/support_access_api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

QCoro::Task<std::optional<SupportAccessCode>> SupportAccessApi::pendingCode()
{
    ApiRequestOptions o;
    o.offlineCache = false;
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/support/access/my-pending-code"), o);
    co_return readPending(answer.dataOrEmpty());
}

std::optional<SupportAccessCode> SupportAccessApi::readPending(const nlohmann::ordered_json& data)
{
    if (!data.is_object())
        return std::nullopt;
    const auto codes = data.find("codes");
    if (codes == data.end() || codes->is_null())
        return std::nullopt;
    if (!codes->is_array())
        throw JsonTypeError("\"codes\" is not a list");
    if (codes->empty())
        return std::nullopt;
    const nlohmann::ordered_json& first = codes->front();
    if (!first.is_object())
        throw JsonTypeError("a pending code is not an object");
    SupportAccessCode c;
    if (const auto v = first.find("code"); v != first.end() && !v->is_null()) {
        if (v->is_string())
            c.code = QString::fromStdString(v->get<std::string>());
        else if (v->is_number_integer())
            c.code = QString::fromStdString(v->dump());
        else
            throw JsonTypeError("the code is neither text nor a whole number");
    }
    const auto textOf = [&first](const char* key) {
        const auto v = first.find(key);
        return v == first.end() || v->is_null() ? QString() : jsonread::asString(*v).value_or(QString());
    };
    c.requestedBy = textOf("requestedBy");
    c.reason = textOf("reason");
    if (const auto v = first.find("expiresInSeconds"); v != first.end()) {
        const std::optional<double> seconds = jsonread::asDouble(*v);
        if (seconds && std::isfinite(*seconds) && *seconds > 0)
            c.expiresInSeconds = static_cast<qint64>(std::min(*seconds, 1e9));
    }
    return c;
}

}  // namespace casoru
