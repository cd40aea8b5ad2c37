/*
 * Turns the server's answers into the sharing page's data, and that data into a cache record and
 * back. readSharingSources reads each source inside sharingReadFamily, which catches what the
 * reading throws, so one bad answer leaves its own part empty while the others still load.
 * combineSharingDevices joins the device parts into one list, and expandPeopleSockets completes
 * people's ids from the plugs. The two cache functions share their key names, which must change
 * together.
 */
#include "app/features/sharing/domain/sharing_load.h"

#include <QSet>

#include <functional>
#include <initializer_list>

#include "app/shared/models/device_models.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// One entry drives both the request path and the reading of a source, so the two cannot drift
// apart. The table below states its size: an entry too many does not compile, and one too few
// leaves a last entry with null strings, so the number must be changed along with the entries.
struct SharingFamily {
    SharingSource source;
    const char* path;
    const char* listKey;
    const char* listKeyPascal;
    const char* type;     // detectors and covers
    const char* nameKey;  // detectors and covers
};

// The detectors and covers, in the order of the combined list.
constexpr std::array<SharingFamily, 8> kSharingDetectorFamilies{{
    {SharingSource::flameDetectors, "/FlameDetector/getByUserId", "flameDetectors", "FlameDetectors", "flamedetector",
     "flameDetectorName"},
    {SharingSource::gasDetectors, "/GasDetector/getByUserId", "gasDetectors", "GasDetectors", "gasdetector",
     "gasDetectorName"},
    {SharingSource::smokeDetectors, "/SmokeDetector/getByUserId", "smokeDetectors", "SmokeDetectors", "smokedetector",
     "smokeDetectorName"},
    {SharingSource::curtains, "/Curtain/getByUserId", "curtains", "Curtains", "curtain", "curtainName"},
    {SharingSource::garageDoors, "/GarageDoor/getByUserId", "garageDoors", "GarageDoors", "garagedoor",
     "garageDoorName"},
    {SharingSource::windows, "/Window/getByUserId", "windows", "Windows", "window", "windowName"},
    {SharingSource::doorRails, "/DoorRail/getByUserId", "doorRails", "DoorRails", "doorrail", "doorRailName"},
    {SharingSource::blinds, "/Blind/getByUserId", "blinds", "Blinds", "blind", "blindName"},
}};

// The enumerator's numeric value is the index, so whoever fills the answers must use the same
// numbering. The result refers into answers and is valid only as long as they are.
const std::optional<Json>& sharingAnswerOf(const SharingAnswers& answers, SharingSource source)
{
    return answers[static_cast<std::size_t>(source)];
}

// The rows under the first present key; an absent key (or no data) gives no
// rows. Throws JsonTypeError when the key holds something else than a list
// of objects.
Json sharingRowsUnder(const std::optional<Json>& data, std::initializer_list<const char*> keys)
{
    if (!data || !data->is_object())
        return Json::array();
    // A null value counts as absent and the next key is tried, but an empty list counts as
    // present: {"value": [], "data": [1]} read with the keys value and data gives no rows.
    for (const char* key : keys) {
        const auto it = data->find(key);
        if (it == data->end() || it->is_null())
            continue;
        if (!it->is_array())
            throw JsonTypeError(std::string("\"") + key + "\" holds " + it->type_name() + ", not a list");
        return *it;
    }
    return Json::array();
}

// Every row must be an object.
QList<DeviceItem> sharingReadRows(const Json& rows, const std::function<DeviceItem(const Json&)>& reader)
{
    // Rows gather in a local list, so a single bad row throws the whole list away and the caller's
    // field is left untouched.
    QList<DeviceItem> out;
    for (const Json& row : rows) {
        if (!row.is_object())
            throw JsonTypeError(std::string("a row holds ") + row.type_name() + ", not an object");
        out.append(reader(row));
    }
    return out;
}

// Reads one family; a family that does not read is empty and reported.
void sharingReadFamily(SharingSource source, QStringList* failures, const std::function<void()>& read)
{
    // The read callbacks assign their result only after everything has been read, which is what
    // keeps a failed source empty and not half filled. The failures list may be null, and the
    // error is then dropped silently. An entry is the source's path, a colon and the exception's
    // text.
    try {
        read();
    } catch (const std::exception& e) {
        if (failures)
            failures->append(sharingSourcePath(source) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// The rows of a source read through the general wrappers; a wrapper that
// holds something else than a list throws JsonTypeError.
Json sharingWrappedRows(const std::optional<Json>& data, bool cameras = false)
{
    if (!data)
        return Json::array();
    // The flag carries a wrong shape out of the list helpers; turning it into an exception lets
    // sharingReadFamily record it, where an empty list alone would look like an answer without
    // rows.
    bool malformed = false;
    Json rows = cameras ? sharingCameraPayloadToList(*data, &malformed) : sharingPayloadToList(*data, &malformed);
    if (malformed)
        throw JsonTypeError("the answer's list holds something else than a list");
    return rows;
}

// Gives ids and addresses one text form, so the number 7 and the string "7" come out equal. Null
// becomes the empty text, which the readers of ids treat as no id. Fractions, lists and objects
// fall through to their JSON text.
QString sharingValueText(const Json& v)
{
    if (v.is_null())
        return {};
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Must come before the integer test, which is true for unsigned numbers too; a value above the
    // signed 64-bit range would otherwise turn negative.
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(v.dump());
}

}  // namespace

// Also used to name the source in failure messages. Detectors and covers are looked up in the
// table, and a source found in neither place gives an empty path.
QString sharingSourcePath(SharingSource source)
{
    switch (source) {
    case SharingSource::extensions: return QStringLiteral("/Extension/getByUserId");
    case SharingSource::temperatures: return QStringLiteral("/Temperature/getByUserId");
    case SharingSource::cameras: return QStringLiteral("/cameras");
    case SharingSource::ir: return QStringLiteral("/IR/devices");
    case SharingSource::hubs: return QStringLiteral("/Hub/getByUserId");
    case SharingSource::myShares: return QStringLiteral("/Sharing/my-shares");
    case SharingSource::owners: return QStringLiteral("/Sharing/owners");
    case SharingSource::accessibleIds: return QStringLiteral("/Sharing/accessible-device-ids");
    default: break;
    }
    for (const SharingFamily& f : kSharingDetectorFamilies) {
        if (f.source == source)
            return QString::fromLatin1(f.path);
    }
    return {};
}

SharingSourceData readSharingSources(const SharingAnswers& answers, QStringList* failures)
{
    SharingSourceData out;
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // whole answer at each use.
    const auto answer = [&](SharingSource s) -> const std::optional<Json>& { return sharingAnswerOf(answers, s); };

    sharingReadFamily(SharingSource::extensions, failures, [&] {
        out.extensions =
            sharingReadRows(sharingRowsUnder(answer(SharingSource::extensions), {"extensions", "Extensions"}),
                            &DeviceItem::extensionFromMap);
    });
    sharingReadFamily(SharingSource::temperatures, failures, [&] {
        out.temperatures =
            sharingReadRows(sharingRowsUnder(answer(SharingSource::temperatures), {"temperatures", "Temperatures"}),
                            &DeviceItem::temperatureFromMap);
    });
    sharingReadFamily(SharingSource::cameras, failures, [&] {
        // The flag selects the camera variant of the list helper; the other wrapped sources below
        // use the general one.
        out.cameras =
            sharingReadRows(sharingWrappedRows(answer(SharingSource::cameras), true), &DeviceItem::cameraFromMap);
    });
    sharingReadFamily(SharingSource::ir, failures, [&] {
        out.ir =
            sharingReadRows(sharingRowsUnder(answer(SharingSource::ir), {"value", "data"}), &DeviceItem::irFromMap);
    });
    sharingReadFamily(SharingSource::hubs, failures, [&] {
        out.hubs = sharingReadRows(sharingRowsUnder(answer(SharingSource::hubs), {"Hubs", "hubs", "data"}),
                                   &DeviceItem::hubFromMap);
    });
    for (const SharingFamily& f : kSharingDetectorFamilies) {
        // Declared outside the callback, so a family that fails appends an empty list and the loop
        // goes on with the next. Families therefore follow one another in table order.
        QList<DeviceItem> rows;
        sharingReadFamily(f.source, failures, [&] {
            const QString type = QString::fromLatin1(f.type);
            rows = sharingReadRows(sharingRowsUnder(answer(f.source), {f.listKey, f.listKeyPascal}),
                                   [&](const Json& row) { return DeviceItem::detectorFromMap(row, type, f.nameKey); });
        });
        out.detectorsAndCovers.append(rows);
    }
    sharingReadFamily(SharingSource::myShares, failures, [&] {
        // Filled locally and moved out at the end, so a bad person in the middle leaves out.people
        // empty.
        QList<SharedPerson> people;
        for (const Json& row : sharingWrappedRows(answer(SharingSource::myShares))) {
            if (!row.is_object())
                throw JsonTypeError(std::string("a person holds ") + row.type_name() + ", not an object");
            people.append(SharedPerson::fromMap(row));
        }
        out.people = std::move(people);
    });
    sharingReadFamily(SharingSource::owners, failures, [&] {
        QMap<QString, QString> owners;
        for (const Json& row : sharingWrappedRows(answer(SharingSource::owners))) {
            if (!row.is_object())
                throw JsonTypeError(std::string("an owner holds ") + row.type_name() + ", not an object");
            // A row without a usable user id is skipped, while one without an e-mail is kept with
            // an empty text. When an id comes twice, the later row replaces the earlier.
            const auto id = row.find("userId");
            const QString userId = id == row.end() ? QString() : sharingValueText(*id);
            if (userId.isEmpty())
                continue;
            const auto email = row.find("email");
            owners.insert(userId, email == row.end() ? QString() : sharingValueText(*email));
        }
        out.ownerEmails = std::move(owners);
    });
    sharingReadFamily(SharingSource::accessibleIds, failures, [&] {
        // A bare list, {"deviceIds": [...]} or the usual wrappers: one set.
        const std::optional<Json>& data = answer(SharingSource::accessibleIds);
        // Starts as the whole answer and is narrowed to the inner list when one of the two keys
        // holds something. Without such a key the general wrappers get their turn in
        // sharingWrappedRows.
        std::optional<Json> ids = data;
        if (data && data->is_object()) {
            for (const char* key : {"deviceIds", "DeviceIds"}) {
                const auto it = data->find(key);
                if (it != data->end() && !it->is_null()) {
                    ids = *it;
                    break;
                }
            }
        }
        // The set answers the duplicate check while the list keeps the order of arrival: ["a", 7,
        // "a", null] gives {"a", "7"}.
        QSet<QString> seen;
        QStringList accessible;
        for (const Json& id : sharingWrappedRows(ids)) {
            const QString text = sharingValueText(id);
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.insert(text);
                accessible << text;
            }
        }
        out.accessibleIds = std::move(accessible);
    });
    return out;
}

// Sockets without an id are left out, so a plug whose sockets all lack one gives an empty list,
// and the tick functions then read the plug's own id. Duplicates are kept.
QStringList sharingSocketIds(const DeviceItem& device)
{
    QStringList ids;
    for (const DeviceSocket& s : device.sockets) {
        if (!s.id.isEmpty())
            ids << s.id;
    }
    return ids;
}

QList<DeviceItem> combineSharingDevices(const SharingSourceData& data, const QString& userId)
{
    QList<DeviceItem> all;
    // Counts each plug three times, for itself and two sockets. This is only room set aside; a
    // plug with more sockets makes the list grow.
    all.reserve(data.extensions.size() * 3 + data.temperatures.size() + data.cameras.size() + data.ir.size() +
                data.hubs.size() + data.detectorsAndCovers.size());
    all.append(data.extensions);
    all.append(data.temperatures);
    // A camera without an owner is put down to the given user, so its row carries an owner id like
    // those that came with one.
    for (const DeviceItem& c : data.cameras)
        all.append(c.ownerUserId.isEmpty() ? c.copyWithOwner(userId) : c);
    for (const DeviceItem& e : data.extensions) {
        for (const DeviceSocket& s : e.sockets)
            all.append(DeviceItem::socketFromExtension(e, s));
    }
    all.append(data.ir);
    all.append(data.hubs);
    all.append(data.detectorsAndCovers);
    QList<DeviceItem> out;
    out.reserve(all.size());
    // Filtering after the join lets one check cover rows of every kind. The rows are moved out, so
    // all must not be read after this loop.
    for (DeviceItem& d : all) {
        if (!d.deviceId.isEmpty())
            out.append(std::move(d));
    }
    return out;
}

// Adds the socket ids of each plug a person holds, because personExtensionValue looks only at
// sockets when there are any. A person with {p}, where p has sockets a and b, becomes {p, a, b};
// without this the plug would read as unticked. A second run adds nothing.
QList<SharedPerson> expandPeopleSockets(QList<SharedPerson> people, const QList<DeviceItem>& extensions)
{
    // The socket ids are collected once here and not again for each person. Plugs without an id
    // are left out, since no person could be matched to them sensibly.
    QList<QPair<QString, QStringList>> plugs;
    for (const DeviceItem& e : extensions) {
        if (!e.deviceId.isEmpty())
            plugs.append({e.deviceId, sharingSocketIds(e)});
    }
    for (SharedPerson& p : people) {
        QStringList ids = p.deviceIds;
        // Mirrors ids for quick lookup, so both must be extended together; otherwise a socket
        // listed twice would be added twice.
        QSet<QString> held(ids.begin(), ids.end());
        bool grown = false;
        for (const auto& [plugId, sockets] : plugs) {
            if (!held.contains(plugId))
                continue;
            for (const QString& s : sockets) {
                if (!held.contains(s)) {
                    held.insert(s);
                    ids << s;
                    grown = true;
                }
            }
        }
        // A person who gained nothing stays as is and is not rebuilt.
        if (grown)
            p = p.copyWith(std::move(ids));
    }
    return people;
}

Json sharingCacheRecord(const SharingCacheContent& content)
{
    Json devices = Json::array();
    for (const DeviceItem& d : content.devices)
        devices.push_back(d.toCacheMap());
    // These maps are read back by SharedPerson::fromMap, the same reader that takes the server's
    // rows, so toCacheMap has to keep to the shape it understands.
    Json people = Json::array();
    for (const SharedPerson& p : content.people)
        people.push_back(p.toCacheMap());
    Json connections = Json::array();
    for (const ConnectionListItem& c : content.connections)
        connections.push_back(c.toJson());
    Json owners = Json::object();
    for (auto it = content.ownerEmails.begin(); it != content.ownerEmails.end(); ++it)
        owners[it.key().toStdString()] = it.value().toStdString();
    Json accessible = Json::array();
    for (const QString& id : content.accessibleIds)
        accessible.push_back(id.toStdString());
    // Each inner pair starts with a string, which is what makes the JSON library build an object
    // here and not a list of lists.
    return Json{{"devices", std::move(devices)},
                {"people", std::move(people)},
                {"connections", std::move(connections)},
                {"ownerMap", std::move(owners)},
                {"accessibleIds", std::move(accessible)}};
}

// Strictness differs by part. A missing or wrongly typed devices, people or connections entry
// reads as empty and rows that are not objects are skipped, while owners or accessible ids of the
// wrong type throw. What the row readers throw is not caught here either, so the caller gets a
// whole result or an exception.
SharingCacheContent readSharingCacheRecord(const Json& record)
{
    if (!record.is_object())
        throw JsonTypeError("the sharing record is not an object");
    // Collects pointers into record to avoid copying rows; they hold because record outlives each
    // loop that uses them.
    const auto objects = [&](const char* key) {
        std::vector<const Json*> out;
        const auto it = record.find(key);
        if (it != record.end() && it->is_array()) {
            for (const Json& row : *it) {
                if (row.is_object())
                    out.push_back(&row);
            }
        }
        return out;
    };
    SharingCacheContent c;
    for (const Json* row : objects("devices"))
        c.devices.append(DeviceItem::fromCacheMap(*row));
    for (const Json* row : objects("people"))
        c.people.append(SharedPerson::fromMap(*row));
    for (const Json* row : objects("connections"))
        c.connections.append(ConnectionListItem::fromJson(*row));
    if (const auto owners = record.find("ownerMap"); owners != record.end() && !owners->is_null()) {
        if (!owners->is_object())
            throw JsonTypeError("the cached owners are not an object");
        // Values go through sharingValueText, so a null address comes back as an empty text and
        // the owner stays in the map.
        for (auto it = owners->begin(); it != owners->end(); ++it)
            c.ownerEmails.insert(QString::fromStdString(it.key()), sharingValueText(it.value()));
    }
    if (const auto ids = record.find("accessibleIds"); ids != record.end() && !ids->is_null()) {
        if (!ids->is_array())
            throw JsonTypeError("the cached accessible ids are not a list");
        // Drops empties and repeats in the same way as readSharingSources, so a cached list obeys
        // the same rule as a fresh one.
        QSet<QString> seen;
        for (const Json& id : *ids) {
            const QString text = sharingValueText(id);
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.insert(text);
                c.accessibleIds << text;
            }
        }
    }
    return c;
}

}  // namespace casoru
