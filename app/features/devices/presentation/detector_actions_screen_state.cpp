/*
 * Feeds the rule list of its base class with what differs between flame, gas and smoke detectors:
 * titles, readings, request words, storage key and device names. chosenBy turns the route
 * arguments into kind_ and a device id, and the other overrides derive their answers from kind_.
 * So chosenBy has to run before titles, keys or fetches are asked for; until then they speak of a
 * flame detector.
 */
#include "app/features/devices/presentation/detector_actions_screen_state.h"

#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client_devices.h"

namespace casoru {
namespace {

// A null value counts as missing, so the caller moves on to its next key; an empty text still
// counts as present.
QVariant presentArg(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull() ? v : QVariant();
}

}  // namespace

DetectorActionsScreenState::DetectorActionsScreenState(QObject* parent) : RuleListScreenState(parent) {}

QString DetectorActionsScreenState::kindTitle(DetectorKind kind)
{
    switch (kind) {
    case DetectorKind::gas: return QStringLiteral("Gas Detector");
    case DetectorKind::smoke: return QStringLiteral("Smoke Detector");
    case DetectorKind::flame: break;
    }
    return QStringLiteral("Flame Detector");
}

QString DetectorActionsScreenState::title() const
{
    return kindTitle(kind_) + QStringLiteral(" Actions");
}

QString DetectorActionsScreenState::pickerLabel() const
{
    return kindTitle(kind_);
}

QVariantList DetectorActionsScreenState::metricOptionsList() const
{
    QVariantList out;
    for (const MetricOption& o : AlarmRule::metricOptions(kind_))
        out.append(QVariantMap{
            {QStringLiteral("key"), o.key}, {QStringLiteral("label"), o.label}, {QStringLiteral("isBool"), o.isBool}});
    return out;
}

QString DetectorActionsScreenState::chosenBy(const QVariant& arguments)
{
    // Reset first, so that arguments which are no map leave the flame default and not the kind of
    // an earlier call.
    kind_ = DetectorKind::flame;
    if (arguments.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = arguments.toMap();
    QVariant word = presentArg(map, "detector");
    if (!word.isValid())
        word = presentArg(map, "deviceType");
    kind_ = detectorKindFromArg(word.toString()).value_or(DetectorKind::flame);
    for (const char* key : {"deviceId", "flameDetectorId", "gasDetectorId", "smokeDetectorId"}) {
        const QVariant id = presentArg(map, key);
        if (id.isValid())
            return id.toString();
    }
    return {};
}

QString DetectorActionsScreenState::pathWord() const
{
    return restName(kind_);
}

QString DetectorActionsScreenState::idKey() const
{
    // Derived from the rest name, so a rest name of "GasDetector" gives "gasDetectorId".
    return lowerFirst(restName(kind_)) + QStringLiteral("Id");
}

QString DetectorActionsScreenState::storageKey(const QString& userId) const
{
    return AlarmRule::storageKey(kind_, userId, deviceId());
}

QCoro::Task<QList<Json>> DetectorActionsScreenState::fetchDevices(QString userId) const
{
    return fetchByUser(kind_, std::move(userId));
}

QString DetectorActionsScreenState::pickerName(const Json& record) const
{
    // The text has to stay in a local: the key list below holds only a pointer into it.
    const std::string key = nameKey(kind_).toStdString();
    return model_json::firstText(record, {key.c_str(), "deviceName", "DeviceName", "id"}).value_or(QString());
}

QString DetectorActionsScreenState::headerNameOf(const Json& record) const
{
    const std::string key = nameKey(kind_).toStdString();
    // Unlike the picker, the header leaves the record's "id" out and falls back to the device id
    // chosen for the screen.
    return model_json::firstText(record, {key.c_str(), "deviceName", "DeviceName"}).value_or(deviceId());
}

}  // namespace casoru
