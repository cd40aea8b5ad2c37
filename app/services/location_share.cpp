#include "app/services/location_share.h"

#include "app/platform/preferences_store.h"
#include "app/shared/services/api_client.h"

namespace casoru {

namespace {

QString textAt(const nlohmann::ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

QCoro::Task<bool> LocationConsentGate::ensureLoaded()
{
    co_return consent();
}

bool LocationConsentGate::consent()
{
    return PreferencesStore::instance().getBool(QString::fromLatin1(kConsentKey)).value_or(false);
}

QList<LocationConsumer> LocationSharingState::activeConsumers(const QDateTime& now) const
{
    QList<LocationConsumer> out;
    for (const LocationConsumer& c : consumers) {
        if (!c.expiresAt || *c.expiresAt > now)
            out.append(c);
    }
    return out;
}

LocationSharingState LocationSharingState::fromJson(const nlohmann::ordered_json& data)
{
    LocationSharingState s;
    if (!data.is_object())
        return s;
    const auto enabled = data.find("enabled");
    s.enabled = enabled != data.end() && enabled->is_boolean() && enabled->get<bool>();
    s.precision = textAt(data, "precision");
    if (const auto h = data.find("defaultExpiryHours"); h != data.end() && h->is_number_integer())
        s.defaultExpiryHours = h->get<int>();
    const auto list = data.find("consumers");
    if (list == data.end() || !list->is_array())
        return s;
    for (const auto& entry : *list) {
        if (!entry.is_object())
            continue;
        LocationConsumer c;
        c.userId = textAt(entry, "userId");
        const QString ends = textAt(entry, "expiresAt");
        if (!ends.isEmpty()) {
            const QDateTime at = QDateTime::fromString(ends, Qt::ISODateWithMs);
            if (at.isValid())
                c.expiresAt = at;
        }
        s.consumers.append(c);
    }
    return s;
}

QCoro::Task<LocationSharingState> LocationShareApi::getState()
{
    const ApiResponse r = co_await ApiClient::request(QStringLiteral("/location-share/state"));
    co_return LocationSharingState::fromJson(r.data.value_or(nlohmann::ordered_json()));
}

}  // namespace casoru
