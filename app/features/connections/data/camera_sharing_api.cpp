/*
 * Reads and changes the list of device ids shared with one person. sharedWith() fetches all shares
 * and leaves it to deviceIdsIn() to pick out that person's ids; setShared() and revokeAll() send a
 * PUT and a DELETE to the same path. A caller that wants to add one device has to read the list,
 * extend it and send it back whole, because setShared() replaces what was there.
 */
#include "app/features/connections/data/camera_sharing_api.h"

#include "app/shared/models/device_models.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/sharing_notice.h"
#include "app/shared/utils/json_text.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

constexpr auto kSharePath = u"/Sharing/share";

}  // namespace

QStringList CameraSharingApi::deviceIdsIn(const std::optional<Json>& data, const QString& sharedUserId)
{
    QStringList ids;
    if (!data || !data->is_object())
        return ids;
    const Json* shares = nullptr;
    // The first key present wins, even when its value is null or no list: that value then fails
    // below, and later keys are not tried.
    for (const char* key : {"value", "data", "Data", "items"}) {
        const auto it = data->find(key);
        if (it != data->end()) {
            shares = &*it;
            break;
        }
    }
    if (!shares)
        return ids;
    if (!shares->is_array())
        throw JsonTypeError("the share list is not a list");
    for (const Json& share : *shares) {
        if (!share.is_object())
            continue;
        const auto who = share.find("sharedUserId");
        if (who == share.end() || jsontext::textOf(*who).value_or(QString()) != sharedUserId)
            continue;
        const auto devices = share.find("deviceIds");
        // Missing or null device ids mean nothing is shared. The search ends here, as later shares
        // with the same person are not merged in.
        if (devices == share.end() || devices->is_null())
            return ids;
        if (!devices->is_array())
            throw JsonTypeError("a share's device ids are not a list");
        // An entry without an id names no device: it is left out rather
        // than sent back as a made-up one.
        for (const Json& id : *devices) {
            const QString text = jsontext::textOf(id).value_or(QString()).trimmed();
            if (!text.isEmpty())
                ids << text;
        }
        return ids;
    }
    return ids;
}

QCoro::Task<QStringList> CameraSharingApi::sharedWith(QString sharedUserId)
{
    // Never the cached answer: a Save sends the whole list back, so a stale
    // one would undo shares made elsewhere.
    ApiRequestOptions o;
    o.offlineCache = false;
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/Sharing/my-shares"), std::move(o));
    co_return deviceIdsIn(response.data, sharedUserId);
}

QCoro::Task<> CameraSharingApi::setShared(QString sharedUserId, QStringList deviceIds)
{
    Json ids = Json::array();
    for (const QString& id : deviceIds)
        ids.push_back(id.toStdString());
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = Json{{"sharedUserId", sharedUserId.toStdString()}, {"deviceIds", std::move(ids)}};
    co_await ApiClient::request(QString::fromUtf16(kSharePath), std::move(o));
    // Reached only when the request did not throw, so a failed change is not announced.
    SharingNotice::instance().announce(sharedUserId);
}

QCoro::Task<> CameraSharingApi::revokeAll(QString sharedUserId)
{
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.deleteWithBody = true;
    // No device ids go along: the person alone names what is to be removed.
    o.body = Json{{"sharedUserId", sharedUserId.toStdString()}};
    co_await ApiClient::request(QString::fromUtf16(kSharePath), std::move(o));
    SharingNotice::instance().announce(sharedUserId);
}

}  // namespace casoru
