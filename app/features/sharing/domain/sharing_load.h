#pragma once
// The sharing page's load without its waits: the sixteen sources it asks at
// once, how each answer is read, the one list of devices and socket entries
// they combine into, the sockets a person gets with a whole plug, and the
// record the page keeps in the per-user cache.
//
//   SharingSourceData data = readSharingSources(answers, &failures);   // answers[i]: source i's data
//   ... complete the plugs' sockets ...
//   QList<DeviceItem> devices = combineSharingDevices(data, userId);
//   QList<SharedPerson> people = expandPeopleSockets(data.people, data.extensions);
//
// A failing source costs only its own list: a family whose list key holds
// something other than a list, or a list element that is not an object, is
// read as an empty family and reported in failures, like a request that
// failed, rather than ending the whole load.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/features/sharing/data/sharing_models.h"
#include "app/shared/services/connections_api.h"

namespace casoru {

// In the order the load starts them.
enum class SharingSource {
    extensions,
    temperatures,
    cameras,
    ir,
    hubs,
    myShares,
    owners,
    accessibleIds,
    flameDetectors,
    gasDetectors,
    smokeDetectors,
    curtains,
    garageDoors,
    windows,
    doorRails,
    blinds,
};
inline constexpr int kSharingSourceCount = 16;

// "/Extension/getByUserId" ... "/Blind/getByUserId". Only the cameras'
// request carries a query ("userId").
QString sharingSourcePath(SharingSource source);

// Each source's data, by index: the answer's data object, or none when the
// request failed or brought no data.
using SharingAnswers = std::array<std::optional<nlohmann::ordered_json>, kSharingSourceCount>;

struct SharingSourceData {
    QList<DeviceItem> extensions;
    QList<DeviceItem> temperatures;
    QList<DeviceItem> cameras;
    QList<DeviceItem> ir;
    QList<DeviceItem> hubs;
    // Flame, gas and smoke detectors, then curtains, garage doors, windows,
    // door rails and blinds, each family in its answer's order.
    QList<DeviceItem> detectorsAndCovers;
    QList<SharedPerson> people;
    QMap<QString, QString> ownerEmails;  // owner's user id to e-mail
    QStringList accessibleIds;           // without repeats, in answer order
};

// failures: one text per family whose answer could not be read.
SharingSourceData readSharingSources(const SharingAnswers& answers, QStringList* failures = nullptr);

// Extensions; temperature sensors; cameras (owned by userId when the source
// named no owner); one entry per socket of every extension; infrared
// devices; hubs; detectors and covers. Entries without an id are left out.
QList<DeviceItem> combineSharingDevices(const SharingSourceData& data, const QString& userId);

// The non-empty ids of the plug's sockets, in order.
QStringList sharingSocketIds(const DeviceItem& device);

// A person who holds a whole plug also holds each of its sockets: the
// socket ids the person's list lacks are appended, plug by plug.
QList<SharedPerson> expandPeopleSockets(QList<SharedPerson> people, const QList<DeviceItem>& extensions);

// The cache record of the page.
struct SharingCacheContent {
    QList<DeviceItem> devices;
    QList<SharedPerson> people;
    QList<ConnectionListItem> connections;
    QMap<QString, QString> ownerEmails;
    QStringList accessibleIds;
};
nlohmann::ordered_json sharingCacheRecord(const SharingCacheContent& content);
// A list that is not a list reads as empty and its elements that are not
// objects are skipped; an "ownerMap" that is not an object, "accessibleIds"
// that are not a list, or a connection whose user is not an object make the
// record unreadable: throws JsonTypeError.
SharingCacheContent readSharingCacheRecord(const nlohmann::ordered_json& record);

}  // namespace casoru
