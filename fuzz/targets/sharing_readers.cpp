// What the sharing page reads from the backend and from its own cache record:
// one JSON document handed to every family reader, to all sixteen sources at
// once, and to the cache reader. The combined list never holds an entry
// without id, a person never holds an id twice more than the answer did, and
// whatever the cache reader accepts writes out and reads back the same.
#include "app/core/json_depth.h"
#include "app/features/sharing/data/sharing_models.h"
#include "app/features/sharing/domain/sharing_load.h"
#include "app/shared/models/device_models.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(sharing_readers)
{
    using casoru::DeviceItem;
    const nlohmann::ordered_json json =
        casoru::parseJsonBounded(std::string_view(reinterpret_cast<const char*>(data), size));
    if (json.is_discarded())
        return 0;

    const DeviceItem plug = DeviceItem::extensionFromMap(json);
    for (const casoru::DeviceSocket& s : plug.sockets)
        CASORU_FUZZ_CHECK(DeviceItem::socketFromExtension(plug, s).type == QStringLiteral("socket"));
    (void)DeviceItem::temperatureFromMap(json);
    CASORU_FUZZ_CHECK(!DeviceItem::hubFromMap(json).deviceName.isNull());
    CASORU_FUZZ_CHECK(DeviceItem::irFromMap(json).controllerId.has_value());
    (void)DeviceItem::detectorFromMap(json, QStringLiteral("blind"), "blindName");
    const DeviceItem camera = DeviceItem::cameraFromMap(json);
    CASORU_FUZZ_CHECK(!camera.cameraType || !camera.cameraType->isEmpty());
    (void)casoru::SharedPerson::fromMap(json);
    (void)casoru::sharingPayloadToList(json);
    (void)casoru::sharingCameraPayloadToList(json);

    casoru::SharingAnswers answers;
    for (auto& a : answers)
        a = json;
    QStringList failures;
    const casoru::SharingSourceData read = casoru::readSharingSources(answers, &failures);
    const QList<DeviceItem> devices = casoru::combineSharingDevices(read, QStringLiteral("me"));
    for (const DeviceItem& d : devices)
        CASORU_FUZZ_CHECK(!d.deviceId.isEmpty());
    const QList<casoru::SharedPerson> people = casoru::expandPeopleSockets(read.people, read.extensions);
    CASORU_FUZZ_CHECK(people.size() == read.people.size());
    for (int i = 0; i < people.size(); ++i)
        CASORU_FUZZ_CHECK(people[i].deviceIds.mid(0, read.people[i].deviceIds.size()) == read.people[i].deviceIds);

    try {
        const casoru::SharingCacheContent content = casoru::readSharingCacheRecord(json);
        const casoru::SharingCacheContent back = casoru::readSharingCacheRecord(casoru::sharingCacheRecord(content));
        CASORU_FUZZ_CHECK(back.devices == content.devices);
        CASORU_FUZZ_CHECK(back.ownerEmails == content.ownerEmails);
        CASORU_FUZZ_CHECK(back.accessibleIds == content.accessibleIds);
        CASORU_FUZZ_CHECK(back.people.size() == content.people.size());
        CASORU_FUZZ_CHECK(back.connections.size() == content.connections.size());
    } catch (const casoru::JsonTypeError&) {
        // an unreadable record is ignored by the page
    }
    return 0;
}
