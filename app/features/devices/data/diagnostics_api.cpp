/*
 * Fetches the health report and switches auto-heal through ApiClient. all() passes the answer's
 * data through readReport, which does no network work and can be called alone; setAutoHeal() hands
 * back the success flag as it came.
 */
#include "app/features/devices/data/diagnostics_api.h"

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"

namespace casoru {

QList<DiagnosticsApi::Json> DiagnosticsApi::readReport(const std::optional<Json>& data)
{
    QList<Json> groups;
    if (!data || !data->is_object())
        return groups;
    const auto value = data->find("value");
    if (value == data->end() || value->is_null())
        return groups;
    if (!value->is_array())
        throw JsonTypeError("the health report is not a list");
    // Entries that are no objects are skipped without an error, so [{...}, 5] gives one group; the
    // rest keep their order.
    for (const Json& g : *value) {
        if (g.is_object())
            groups.append(g);
    }
    return groups;
}

QCoro::Task<QList<DiagnosticsApi::Json>> DiagnosticsApi::all()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/diagnostics/all"));
    co_return readReport(r.data);
}

QCoro::Task<bool> DiagnosticsApi::setAutoHeal(QString hwId, bool enabled)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"hwId", hwId.toStdString()}, {"enabled", enabled}};
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/diagnostics/setAutoHeal"), o);
    co_return r.success;
}

}  // namespace casoru
