// The sharing page's readers: each device family's fallbacks, a plug's
// socket entries, people with their access levels, the answer wrappers, the
// reading of all sixteen sources with a malformed family, and the cache
// record read back.
#include <gtest/gtest.h>

#include "app/features/sharing/data/sharing_models.h"
#include "app/features/sharing/domain/sharing_load.h"
#include "app/shared/models/device_models.h"

using namespace casoru;

namespace {

using Json = nlohmann::ordered_json;

QStringList idsOf(const QList<DeviceItem>& devices)
{
    QStringList out;
    for (const DeviceItem& d : devices)
        out << d.deviceId;
    return out;
}

// A source left unset reads as empty and is not reported as a failure, so a test fills in just the
// sources it is about.
SharingAnswers noAnswers()
{
    return SharingAnswers{};
}

// The value of the enum is the position in the answers, so the order of the enum and the layout of
// the answers belong together.
void answer(SharingAnswers& a, SharingSource s, Json data)
{
    a[static_cast<std::size_t>(s)] = std::move(data);
}

}  // namespace

// One row of the table below: `family` picks the reader, and `id` and `name` are what it must
// give.
struct NameCase {
    const char* family;
    Json row;
    const char* id;
    const char* name;
};

TEST(SharingReaders, NamesFallBackToTheIdOrTheFamilysWord)
{
    // A family not named here ends in the garage door's reader. A misspelt one in the table would
    // therefore be read as a garage door rather than rejected.
    const auto read = [](const std::string& family, const Json& row) {
        if (family == "temperature")
            return DeviceItem::temperatureFromMap(row);
        if (family == "hub")
            return DeviceItem::hubFromMap(row);
        if (family == "ir")
            return DeviceItem::irFromMap(row);
        if (family == "extension")
            return DeviceItem::extensionFromMap(row);
        if (family == "camera")
            return DeviceItem::cameraFromMap(row);
        return DeviceItem::detectorFromMap(row, QStringLiteral("garagedoor"), "garageDoorName");
    };
    // The fallbacks differ by family. A temperature sensor takes its id as name when the key is
    // "Id" but stays nameless when it is "id", while a garage door uses either. A hub without an
    // id becomes "Hub", and an IR device gets "IR Device" even though it has an id. A null counts
    // as absent, so "Label" is used after a null "label". A camera's empty name gives way to its
    // id. The number 17 becomes the text "17".
    const std::vector<NameCase> cases{
        {"temperature", {{"Id", "t-7"}, {"userId", "u1"}}, "t-7", "t-7"},
        {"temperature", {{"id", 17}, {"temperatureName", "Hall"}}, "17", "Hall"},
        {"hub", {{"userId", "u1"}}, "", "Hub"},
        {"hub", {{"Id", "h1"}}, "h1", "h1"},
        {"ir", {{"id", "i1"}}, "i1", "IR Device"},
        {"ir", {{"id", "i1"}, {"label", nullptr}, {"Label", "TV"}}, "i1", "TV"},
        {"extension", {{"Id", "p1"}}, "p1", "p1"},
        {"extension", {{"deviceId", "p1"}, {"DeviceName", "Desk"}}, "p1", "Desk"},
        {"garagedoor", {{"id", "g1"}}, "g1", "g1"},
        {"garagedoor", {{"Id", "g1"}, {"DeviceName", "Side"}}, "g1", "Side"},
        {"temperature", {{"id", "t1"}}, "t1", ""},
        {"garagedoor", {{"id", "g1"}, {"garageDoorName", "Barn"}, {"deviceName", "x"}}, "g1", "Barn"},
        {"camera", {{"cameraId", "c1"}, {"name", ""}}, "c1", "c1"},
        {"camera", {{"id", "c2"}, {"DeviceName", "Porch"}}, "c2", "Porch"},
    };
    for (const NameCase& c : cases) {
        const DeviceItem d = read(c.family, c.row);
        // The row is printed with a failure, since the line number is the same for every case.
        EXPECT_EQ(d.deviceId, QString::fromUtf8(c.id)) << c.row.dump();
        EXPECT_EQ(d.deviceName, QString::fromUtf8(c.name)) << c.row.dump();
    }
}

// The kind is optional: no value means that nothing in the row tells it.
TEST(SharingReaders, CameraKindsAndOwners)
{
    struct KindCase {
        Json row;
        std::optional<QString> kind;
    };
    // "network" in any spelling of case becomes "ip". Another non-empty text is put in lower case
    // but not trimmed, so " Local" gives " local". An empty text is passed over and the token
    // decides, giving "iot". An empty token tells nothing.
    const std::vector<KindCase> cases{
        {{{"cameraId", "c"}, {"type", "Network"}}, QStringLiteral("ip")},
        {{{"cameraId", "c"}, {"CameraType", "NETWORK"}}, QStringLiteral("ip")},
        {{{"cameraId", "c"}, {"deviceToken", "tok"}}, QStringLiteral("iot")},
        {{{"cameraId", "c"}, {"cameraType", ""}, {"DeviceToken", "tok"}}, QStringLiteral("iot")},
        {{{"cameraId", "c"}, {"cameraType", " Local"}}, QStringLiteral(" local")},
        {{{"cameraId", "c"}, {"deviceToken", ""}}, std::nullopt},
        {{{"cameraId", "c"}}, std::nullopt},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(DeviceItem::cameraFromMap(c.row).cameraType, c.kind) << c.row.dump();

    // "ownerUserId" comes before "userId" when a row has both.
    EXPECT_EQ(DeviceItem::cameraFromMap({{"ownerUserId", "o"}, {"userId", "u"}}).ownerUserId, "o");
    EXPECT_EQ(DeviceItem::cameraFromMap({{"UserId", "u"}}).ownerUserId, "u");
    // An IR device without a controller has an empty text here, while a hub has no value at all.
    // Code that tests has_value() sees the two differently.
    EXPECT_EQ(DeviceItem::irFromMap({{"id", "i"}}).controllerId, QString());
    EXPECT_EQ(DeviceItem::irFromMap({{"id", "i"}, {"ControllerId", "hub1"}}).controllerId, "hub1");
    EXPECT_FALSE(DeviceItem::hubFromMap({{"id", "h"}}).controllerId.has_value());
}

// A socket can be shared without its plug, so it needs a device entry that stands by itself.
TEST(SharingReaders, APlugsSocketsBecomeEntriesOfTheirOwn)
{
    // The sockets come in two spellings, the second without a name. The 7 is no object and is
    // skipped without spoiling the others.
    const DeviceItem plug = DeviceItem::extensionFromMap(
        {{"deviceId", "p1"},
         {"deviceName", "Desk"},
         {"userId", "owner"},
         {"sockets", Json::array({{{"socketId", "s1"}, {"socketName", "A"}}, {{"Id", "s2"}}, 7})}});
    ASSERT_EQ(plug.sockets, (QList<DeviceSocket>{{"s1", "A"}, {"s2", ""}}));
    const DeviceItem a = DeviceItem::socketFromExtension(plug, plug.sockets[0]);
    const DeviceItem b = DeviceItem::socketFromExtension(plug, plug.sockets[1]);
    EXPECT_EQ(a.deviceId, "s1");
    EXPECT_EQ(a.deviceName, "Desk - A");
    // The missing name is filled in when the entry is made, from the socket's id. The socket
    // itself keeps its empty name.
    EXPECT_EQ(b.deviceName, "Desk - s2");
    // The owner is taken over from the plug, but the list of sockets is not, so an entry cannot be
    // expanded a second time.
    for (const DeviceItem& d : {a, b}) {
        EXPECT_EQ(d.ownerUserId, "owner");
        EXPECT_EQ(d.type, "socket");
        EXPECT_TRUE(d.sockets.isEmpty());
        EXPECT_FALSE(d.controllerId || d.cameraType);
    }
    // The "sockets" key wins even when it is empty; a list elsewhere is not looked for.
    EXPECT_TRUE(DeviceItem::extensionFromMap({{"sockets", Json::array()}, {"Sockets", Json::array({{{"id", "x"}}})}})
                    .sockets.isEmpty());
    EXPECT_EQ(plug.copyWithOwner("o2").ownerUserId, "o2");
    // The copy differs in the owner alone, and the plug it came from still has its sockets.
    EXPECT_EQ(plug.copyWithOwner("o2").sockets, plug.sockets);
    EXPECT_TRUE(plug.copyWithSockets({}).sockets.isEmpty());
}

// A person's own fields are read in one spelling, but the rows with access levels in two.
TEST(SharingReaders, PeopleReadCamelCaseOnlyAndTheLastLevelWins)
{
    // "SharedUserId" is not recognised, while "Devices" is. Among the ids, 5 becomes text and null
    // is dropped. The second group has no name and no list, yet it is kept as an empty group.
    const SharedPerson p = SharedPerson::fromMap(
        {{"SharedUserId", "ignored"},
         {"sharedEmail", "Mia@X.test"},
         {"deviceIds", Json::array({"a", 5, nullptr})},
         {"groups", Json::array({{{"groupName", "Kitchen"}, {"deviceIds", Json::array({"a"})}}, {{"deviceIds", 3}}})},
         {"Devices",
          Json::array({{{"deviceId", "a"}, {"accessLevel", "VIEW"}},
                       {{"DeviceId", "5"}, {"AccessLevel", "admin"}},
                       {{"deviceId", ""}, {"accessLevel", "view"}},
                       {{"deviceId", "a"}},
                       "junk"})}});
    EXPECT_EQ(p.sharedUserId, "");
    EXPECT_EQ(p.deviceIds, (QStringList{"a", "5"}));
    ASSERT_EQ(p.groups.size(), 2);
    EXPECT_EQ(p.groups[0], (SharedPersonGroup{"Kitchen", {"a"}}));
    EXPECT_EQ(p.groups[1], (SharedPersonGroup{"", {}}));
    // Five rows leave two entries: the one with an empty id and the "junk" are dropped, and the
    // two rows for "a" share one entry.
    EXPECT_EQ(p.deviceAccess.size(), 2);
    EXPECT_EQ(p.deviceAccess.value("a").accessLevel, "control");  // the later row replaced "view"
    // A level the reader does not know, here "admin", counts as "control". So does a missing one,
    // as in the last row for "a".
    EXPECT_EQ(p.deviceAccess.value("5").accessLevel, "control");
    // "View" by itself, without a later row to replace it, shows that the case of the letters does
    // not matter.
    EXPECT_EQ(SharedPerson::fromMap({{"devices", Json::array({{{"deviceId", "d"}, {"accessLevel", "View"}}})}})
                  .deviceAccess.value("d")
                  .accessLevel,
              "view");
    // Known by e-mail alone: the e-mail names the person.
    EXPECT_EQ(p.key(), "mia@x.test");
    // A user id comes first and keeps its capitals, whereas an e-mail used as the key is put in
    // lower case.
    EXPECT_EQ(SharedPerson::fromMap({{"sharedUserId", "U2"}, {"sharedEmail", "a@b.c"}}).key(), "U2");
    // Replaces the ids and leaves the access levels alone, so "b" is in the list without a level
    // of its own.
    const SharedPerson longer = p.copyWith({"a", "5", "b"});
    EXPECT_EQ(longer.deviceIds, (QStringList{"a", "5", "b"}));
    EXPECT_EQ(longer.deviceAccess, p.deviceAccess);
}

// A wrapper is the field that holds the rows. The flag tells an answer that is really empty from
// one whose wrapper holds the wrong kind of value.
TEST(SharingReaders, AnswerWrappers)
{
    const Json rows = Json::array({{{"id", 1}}});
    EXPECT_EQ(sharingPayloadToList(rows), rows);
    EXPECT_EQ(sharingPayloadToList({{"Items", rows}}), rows);
    // A null wrapper counts as absent, so the search goes on to "Value".
    EXPECT_EQ(sharingPayloadToList({{"value", nullptr}, {"Value", rows}}), rows);
    bool malformed = false;
    // The first present wrapper decides, even when it holds no list.
    EXPECT_EQ(sharingPayloadToList({{"data", 5}, {"items", rows}}, &malformed), Json::array());
    EXPECT_TRUE(malformed);
    // The flag is still true from the call before. An answer without a known wrapper must set it
    // back to false, not merely leave it.
    EXPECT_EQ(sharingPayloadToList({{"other", rows}}, &malformed), Json::array());
    EXPECT_FALSE(malformed);
    EXPECT_EQ(sharingPayloadToList("text"), Json::array());

    EXPECT_EQ(sharingCameraPayloadToList({{"Cameras", rows}}), rows);
    EXPECT_EQ(sharingCameraPayloadToList({{"data", rows}}), rows);
    // The camera reader goes one level deeper and finds the list inside "data".
    EXPECT_EQ(sharingCameraPayloadToList({{"data", {{"cameras", rows}}}}), rows);
    EXPECT_EQ(sharingCameraPayloadToList(rows), Json::array());  // a bare list is not the cameras' shape
    EXPECT_EQ(sharingCameraPayloadToList({{"cameras", "x"}}, &malformed), Json::array());
    EXPECT_TRUE(malformed);
}

// Reads a full set of answers in mixed wrappers and spellings, then joins them into one device
// list and completes the people.
TEST(SharingSources, EveryFamilyInTheCombinedOrder)
{
    SharingAnswers a = noAnswers();
    // The second plug has no id and must not appear in the combined list.
    answer(a, SharingSource::extensions,
           {{"Extensions",
             Json::array({{{"deviceId", "p1"},
                           {"deviceName", "Desk"},
                           {"userId", "me"},
                           {"sockets", Json::array({{{"id", "s1"}, {"name", "A"}}, {{"id", "s2"}}})}},
                          {{"deviceName", "No id"}}})}});
    answer(a, SharingSource::temperatures, {{"temperatures", Json::array({{{"id", "t1"}}})}});
    // c1 names no owner, c2 does. The difference shows after combining, where "me" is passed in as
    // the user.
    answer(a, SharingSource::cameras,
           {{"cameras", Json::array({{{"cameraId", "c1"}}, {{"cameraId", "c2"}, {"ownerUserId", "mia"}}})}});
    answer(a, SharingSource::ir, {{"value", Json::array({{{"id", "i1"}, {"controllerId", "h1"}}})}});
    answer(a, SharingSource::hubs, {{"data", Json::array({{{"id", "h1"}}})}});
    answer(a, SharingSource::blinds, {{"Blinds", Json::array({{{"id", "b1"}, {"blindName", "Study"}}})}});
    answer(a, SharingSource::flameDetectors, {{"flameDetectors", Json::array({{{"id", "f1"}}})}});
    answer(a, SharingSource::garageDoors, {{"garageDoors", Json::array({{{"id", "g1"}, {"userId", "mia"}}})}});
    answer(a, SharingSource::myShares,
           Json{{"value", Json::array({{{"sharedUserId", "u2"}, {"deviceIds", Json::array({"p1", "s2"})}}})}});
    // The row with an empty id is skipped. Of the two rows for mia the later address stays, and 42
    // becomes the key "42" with an empty address.
    answer(a, SharingSource::owners,
           Json{{"value",
                 Json::array({{{"userId", "mia"}, {"email", "old@x"}},
                              {{"userId", ""}, {"email", "nobody"}},
                              {{"userId", "mia"}, {"email", "mia@x"}},
                              {{"userId", 42}}})}});
    // The null and the empty text are dropped, 9 becomes "9" and the second g1 is not repeated,
    // which leaves g1 and 9.
    answer(a, SharingSource::accessibleIds, Json{{"value", Json::array({"g1", nullptr, 9, "g1", ""})}});

    QStringList failures;
    const SharingSourceData data = readSharingSources(a, &failures);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    const QList<DeviceItem> devices = combineSharingDevices(data, "me");
    // The order is plugs, temperatures, cameras, sockets, IR devices, hubs, then detectors and
    // covers. It does not follow the order of the calls above: the blind was answered before the
    // flame detector and still comes last. The indexes below rely on this order.
    EXPECT_EQ(idsOf(devices), (QStringList{"p1", "t1", "c1", "c2", "s1", "s2", "i1", "h1", "f1", "g1", "b1"}));
    EXPECT_EQ(devices[2].ownerUserId, "me");  // a camera without owner is the user's
    EXPECT_EQ(devices[3].ownerUserId, "mia");
    EXPECT_EQ(devices[4].deviceName, "Desk - A");
    EXPECT_EQ(devices[5].deviceName, "Desk - s2");
    EXPECT_EQ(devices[5].ownerUserId, "me");
    EXPECT_EQ(devices[10].deviceName, "Study");
    EXPECT_EQ(devices[10].type, "blind");
    EXPECT_EQ(data.ownerEmails, (QMap<QString, QString>{{"mia", "mia@x"}, {"42", ""}}));
    EXPECT_EQ(data.accessibleIds, (QStringList{"g1", "9"}));

    // Whoever holds a plug holds its sockets too. The person has p1 and s2, so s1 is what gets
    // added, at the end.
    const QList<SharedPerson> people = expandPeopleSockets(data.people, data.extensions);
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people[0].deviceIds, (QStringList{"p1", "s2", "s1"}));  // s2 is not added twice
}

// Four shapes of the same answer, one with a wrapper inside a wrapper, must give the same two ids
// with the nulls gone.
TEST(SharingSources, AccessibleIdsComeAsOneSetWhateverTheirWrapper)
{
    for (const Json& data :
         {Json{{"value", Json::array({"a", nullptr, "b"})}}, Json{{"deviceIds", Json::array({"a", "b", nullptr})}},
          Json{{"DeviceIds", {{"items", Json::array({"a", "b"})}}}},
          Json{{"items", Json::array({nullptr, "a", "b"})}}}) {
        SharingAnswers a = noAnswers();
        answer(a, SharingSource::accessibleIds, data);
        EXPECT_EQ(readSharingSources(a).accessibleIds, (QStringList{"a", "b"})) << data.dump();
    }
}

// A source is read as a whole: it gives its rows, or nothing and a line in the failures.
TEST(SharingSources, AMalformedFamilyIsEmptyAndReportedWhileTheOthersRead)
{
    SharingAnswers a = noAnswers();
    // The lower-case key is present and so decides, although the other one holds a good list.
    answer(a, SharingSource::temperatures, {{"temperatures", 5}, {"Temperatures", Json::array({{{"id", "t"}}})}});
    // One bad row empties the family, so the good hub h1 is lost as well. This is stricter than a
    // plug's socket list, where a bad entry is merely skipped.
    answer(a, SharingSource::hubs, {{"hubs", Json::array({{{"id", "h1"}}, "not a hub"})}});
    answer(a, SharingSource::myShares, {{"items", 5}});
    answer(a, SharingSource::curtains, {{"curtains", Json::array({{{"id", "c1"}}})}});
    QStringList failures;
    const SharingSourceData data = readSharingSources(a, &failures);
    EXPECT_TRUE(data.temperatures.isEmpty());
    EXPECT_TRUE(data.hubs.isEmpty());
    EXPECT_TRUE(data.people.isEmpty());
    EXPECT_EQ(idsOf(data.detectorsAndCovers), QStringList{"c1"});
    // Three bad sources give three lines, each beginning with the path it was read from. The
    // sources without an answer add none.
    ASSERT_EQ(failures.size(), 3);
    EXPECT_TRUE(failures[0].startsWith("/Temperature/getByUserId: ")) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].startsWith("/Hub/getByUserId: "));
    EXPECT_TRUE(failures[2].startsWith("/Sharing/my-shares: "));
}

// A person read from the cache has no access levels until the server is asked again.
TEST(SharingCache, TheRecordReadsBackWithoutAccessLevels)
{
    DeviceItem cam = DeviceItem::cameraFromMap({{"cameraId", "c1"}, {"type", "network"}, {"userId", "me"}});
    DeviceItem plug = DeviceItem::extensionFromMap(
        {{"deviceId", "p1"}, {"deviceName", "Desk"}, {"sockets", Json::array({{{"id", "s1"}, {"name", "A"}}})}});
    DeviceItem ir = DeviceItem::irFromMap({{"id", "i1"}});
    SharedPerson mia =
        SharedPerson::fromMap({{"sharedUserId", "mia"},
                               {"deviceIds", Json::array({"p1"})},
                               {"groups", Json::array({{{"groupName", "G"}}})},
                               {"devices", Json::array({{{"deviceId", "p1"}, {"accessLevel", "view"}}})}});
    ConnectionListItem c = ConnectionListItem::fromJson(
        {{"connectionId", "k1"}, {"status", "Accepted"}, {"user", {{"userId", "mia"}, {"email", "mia@x"}}}});
    const SharingCacheContent content{{plug, cam, ir}, {mia}, {c}, {{"mia", "mia@x"}}, {"g1"}};

    // The record goes through text and back, as it would in storage, so a value that does not
    // survive being written out would show here.
    const SharingCacheContent back = readSharingCacheRecord(Json::parse(sharingCacheRecord(content).dump()));
    EXPECT_EQ(back.devices, content.devices);
    ASSERT_EQ(back.people.size(), 1);
    EXPECT_TRUE(back.people[0].deviceAccess.isEmpty());
    // Clearing the levels on a copy of the original makes the comparison cover the other fields,
    // the group among them.
    SharedPerson withoutLevels = mia;
    withoutLevels.deviceAccess.clear();
    EXPECT_EQ(back.people[0], withoutLevels) << "only the levels are left out";
    ASSERT_EQ(back.connections.size(), 1);
    EXPECT_EQ(back.connections[0].user.email, QString("mia@x"));
    EXPECT_EQ(back.ownerEmails, content.ownerEmails);
    EXPECT_EQ(back.accessibleIds, content.accessibleIds);
}

// The record is read leniently in some fields and strictly in others, and a caller has to be ready
// for the exception.
TEST(SharingCache, WrongKindsReadEmptyOrMakeTheRecordUnreadable)
{
    // A text in place of the devices gives none, and the 5 among the people is skipped while the
    // object beside it is kept. Null connections and a missing owner map do no harm.
    const SharingCacheContent lenient = readSharingCacheRecord(
        {{"devices", "x"}, {"people", Json::array({5, {{"sharedUserId", "u"}}})}, {"connections", nullptr}});
    EXPECT_TRUE(lenient.devices.isEmpty());
    EXPECT_EQ(lenient.people.size(), 1);
    EXPECT_TRUE(lenient.ownerEmails.isEmpty());
    // The id 3 is read as text. Missing texts become empty, and the optional fields stay without a
    // value.
    const DeviceItem partial = readSharingCacheRecord({{"devices", Json::array({{{"deviceId", 3}}})}}).devices.at(0);
    EXPECT_EQ(partial.deviceId, "3");
    EXPECT_EQ(partial.deviceName, "");
    EXPECT_FALSE(partial.controllerId || partial.cameraType);

    // An owner map that is a list, ids that are a text, a connection whose user is a number and a
    // record that is no object at all each throw, so nothing of such a record is returned.
    for (const Json& bad : {Json{{"ownerMap", Json::array()}}, Json{{"accessibleIds", "g1"}},
                            Json{{"connections", Json::array({{{"user", 5}}})}}, Json::array()})
        EXPECT_THROW(readSharingCacheRecord(bad), JsonTypeError) << bad.dump();
}
