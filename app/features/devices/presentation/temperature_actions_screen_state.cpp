/*
 * Supplies what the shared rule list screen needs for temperature devices: the id chosen by the
 * route arguments, the local copy's key, the backend's records and the names shown for them.
 */
#include "app/features/devices/presentation/temperature_actions_screen_state.h"

#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"

namespace casoru {

TemperatureActionsScreenState::TemperatureActionsScreenState(QObject* parent) : RuleListScreenState(parent) {}

QString TemperatureActionsScreenState::chosenBy(const QVariant& arguments)
{
    // Any other type chooses no device, even one that could be converted to a map.
    if (arguments.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant id = arguments.toMap().value(QStringLiteral("temperatureId"));
    return id.isValid() && !id.isNull() ? id.toString() : QString();
}

QString TemperatureActionsScreenState::storageKey(const QString& userId) const
{
    // The key follows the device chosen at the time of the call.
    return AlarmRule::temperatureStorageKey(userId, deviceId());
}

QCoro::Task<QList<Json>> TemperatureActionsScreenState::fetchDevices(QString userId) const
{
    return ApiClient::getTemperaturesByUser(std::move(userId));
}

QString TemperatureActionsScreenState::pickerName(const Json& record) const
{
    return model_json::firstText(record, {"temperatureName", "TemperatureName", "Name", "id"}).value_or(QString());
}

QString TemperatureActionsScreenState::headerNameOf(const Json& record) const
{
    // Unlike the picker, the fallback is the chosen device's id, not the record's own.
    return model_json::firstText(record, {"temperatureName", "TemperatureName", "Name"}).value_or(deviceId());
}

}  // namespace casoru
