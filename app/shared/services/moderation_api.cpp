#include "app/shared/services/moderation_api.h"

#include "app/shared/services/api_client.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

QCoro::Task<bool> ModerationApi::block(QString userId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"userId", sstr(userId)}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Report/block"), std::move(o));
    co_return r.success;
}

QCoro::Task<bool> ModerationApi::report(QString targetType, std::optional<QString> targetId, QString reason,
                                        QString details, QString reportedText)
{
    Json body = Json::object();
    body["targetType"] = sstr(targetType);
    if (targetId)
        body["targetId"] = sstr(*targetId);
    body["reason"] = sstr(reason);
    if (!details.isEmpty())
        body["details"] = sstr(details);
    if (!reportedText.isEmpty())
        body["reportedText"] = sstr(reportedText);
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = std::move(body);
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/Report"), std::move(o));
    co_return r.success;
}

}  // namespace casoru
