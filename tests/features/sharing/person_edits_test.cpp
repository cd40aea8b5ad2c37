// The edits of one person's device set and the people section's views, on a
// small home: a plug with sockets A, B and C, a hub with one infrared device
// and a camera.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/features/sharing/domain/person_edits.h"

namespace casoru {
namespace {

// The plug's own id is an entry beside its socket ids in a person's set, so full access to this
// plug is four ids: p, a, b and c.
DeviceItem editsPlugABC()
{
    DeviceItem p;
    p.deviceId = QStringLiteral("p");
    p.deviceName = QStringLiteral("Desk");
    p.type = QStringLiteral("extension");
    p.sockets = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    return p;
}

SharedPerson editsPerson(const char* id, const char* email, QList<SharedPersonGroup> groups = {})
{
    SharedPerson p;
    p.sharedUserId = QString::fromLatin1(id);
    p.sharedEmail = QString::fromLatin1(email);
    p.groups = std::move(groups);
    return p;
}

TEST(PersonEdits, PlugAndSocketEditsKeepThePlugIdInStepWithItsSockets)
{
    const DeviceItem plug = editsPlugABC();
    // One row of the table: edit gets a copy of before and has to return after exactly, order
    // included; shown is the plug's state read from that result. The lambdas hold plug by
    // reference, so plug has to outlive the table.
    struct Step {
        const char* what;
        QStringList before;
        std::function<QStringList(QStringList)> edit;
        QStringList after;
        TriState shown;
    };
    // Ticks append at the end and leave the other ids where they are. Ticking the plug with b held
    // gives b, p, a, c: the missing ids follow, plug before sockets. Ticking the last socket puts
    // the plug after it instead: a, b, c, p.
    const std::vector<Step> steps = {
        {"holding A and B", {"a", "b"}, [](QStringList ids) { return ids; }, {"a", "b"}, TriState::Mixed},
        {"ticking C appends C, then the plug",
         {"a", "b"},
         [&](QStringList ids) { return PersonEdits::togglePersonSocket(std::move(ids), plug, "c", true); },
         {"a", "b", "c", "p"},
         TriState::Ticked},
        {"unticking A then removes A and the plug",
         {"a", "b", "c", "p"},
         [&](QStringList ids) { return PersonEdits::togglePersonSocket(std::move(ids), plug, "a", false); },
         {"b", "c"},
         TriState::Mixed},
        {"an unticked plug set ticked: the plug first, then A, B, C",
         {"x"},
         [&](QStringList ids) { return PersonEdits::setPersonExtensionSelection(std::move(ids), plug, true); },
         {"x", "p", "a", "b", "c"},
         TriState::Ticked},
        {"a mixed plug set ticked appends only what is missing",
         {"b"},
         [&](QStringList ids) { return PersonEdits::setPersonExtensionSelection(std::move(ids), plug, true); },
         {"b", "p", "a", "c"},
         TriState::Ticked},
        {"a mixed plug set unticked removes the plug and every socket, twice-listed ones too",
         {"c", "x", "p", "c", "a"},
         [&](QStringList ids) { return PersonEdits::setPersonExtensionSelection(std::move(ids), plug, false); },
         {"x"},
         TriState::Unticked},
        {"a socket ticked twice is listed once",
         {"a"},
         [&](QStringList ids) { return PersonEdits::togglePersonSocket(std::move(ids), plug, "a", true); },
         {"a"},
         TriState::Mixed},
    };
    for (const Step& s : steps) {
        const QStringList after = s.edit(s.before);
        EXPECT_EQ(after, s.after) << s.what << ": " << after.join(",").toStdString();
        EXPECT_EQ(PersonEdits::personExtensionValue(after, plug), s.shown) << s.what;
    }

    // A plug whose sockets carry no ids reads, and is set by, its own id.
    DeviceItem bare = plug;
    // With no socket id to look for, the plug reads as ticked when p itself is in the list, and
    // ticking it adds p alone.
    bare.sockets = {{"", "unnamed"}};
    EXPECT_EQ(PersonEdits::personExtensionValue({"p"}, bare), TriState::Ticked);
    EXPECT_EQ(PersonEdits::personExtensionValue({}, bare), TriState::Unticked);
    EXPECT_EQ(PersonEdits::setPersonExtensionSelection({}, bare, true), QStringList{"p"});
}

TEST(PersonEdits, AHubAndItsDeviceTickApartAndOnlyTheFirstOccurrenceLeaves)
{
    QStringList ids = PersonEdits::togglePersonDevice({}, "hub", true);
    EXPECT_EQ(ids, QStringList{"hub"}) << "the hub's infrared device stays unticked";
    ids = PersonEdits::togglePersonDevice(std::move(ids), "ir", true);
    // The second tick finds ir present and changes nothing, so the id is not listed twice.
    ids = PersonEdits::togglePersonDevice(std::move(ids), "ir", true);
    EXPECT_EQ(ids, (QStringList{"hub", "ir"}));
    // One copy of cam goes and the later one stays, unlike the plug unticked in the table above,
    // which loses both copies of c.
    EXPECT_EQ(PersonEdits::togglePersonDevice({"cam", "hub", "cam"}, "cam", false), (QStringList{"hub", "cam"}));
}

TEST(PersonEdits, ChangeDetectionIgnoresOrder)
{
    const QStringList saved = {"a", "b"};
    QStringList ids = PersonEdits::togglePersonDevice(saved, "cam", true);
    EXPECT_TRUE(PersonEdits::personChanged(ids, saved));
    ids = PersonEdits::togglePersonDevice(std::move(ids), "cam", false);
    EXPECT_FALSE(PersonEdits::personChanged(ids, saved)) << "ticked and unticked again";
    EXPECT_FALSE(PersonEdits::personChanged({"b", "a"}, saved));
    EXPECT_TRUE(PersonEdits::personChanged({"a", "c"}, saved));
    // Repeats count: a, a, b differs from a, b although both hold the same distinct ids. Comparing
    // the lists as sets would miss this.
    EXPECT_TRUE(PersonEdits::personChanged({"a", "a", "b"}, saved));
    EXPECT_TRUE(PersonEdits::personChanged({"a"}, {}));
    EXPECT_FALSE(PersonEdits::personChanged({}, {}));
}

TEST(PersonEdits, OpenFlagsFlipPerKey)
{
    QMap<QString, bool> open = PersonEdits::toggleUserOpen({}, "u2");
    EXPECT_TRUE(open.value("u2"));
    open = PersonEdits::toggleUserOpen(std::move(open), "ann@x.test");
    open = PersonEdits::toggleUserOpen(std::move(open), "u2");
    // value() gives false for a missing key too, so this holds whether the second flip stores
    // false or drops the key.
    EXPECT_FALSE(open.value("u2"));
    EXPECT_TRUE(open.value("ann@x.test"));
}

TEST(PersonEdits, PeopleStandUnderEachOfTheirLabelsInOrderOfFirstAppearance)
{
    EXPECT_TRUE(PersonEdits::peopleByLabel({}).isEmpty()) << "no people: no label, not even the empty one";
    const QList<SharedPerson> people = {
        editsPerson("u1", "", {{"Family", {}}}),
        editsPerson("u2", "", {}),
        editsPerson("u3", "", {{"Work", {}}, {"Family", {}}}),
        editsPerson("u4", "", {{"", {}}}),
        editsPerson("u5", "", {{"family", {}}, {"family", {}}}),
    };
    const QList<PeopleGroup> groups = PersonEdits::peopleByLabel(people);
    // The numbers are positions in people. u2 without groups and u4 with an empty label share ""
    // (1 and 3). Labels are case-sensitive, so family is apart from Family, and u5, who has family
    // twice, is listed once. Work arrives with u3, after u2 has brought "".
    const QList<PeopleGroup> expected = {
        {"Family", {0, 2}},
        {"", {1, 3}},
        {"Work", {2}},
        {"family", {4}},
    };
    // Stops on a wrong count, since the loop indexes groups by the expected size.
    ASSERT_EQ(groups.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(groups[i].label, expected[i].label) << i;
        EXPECT_EQ(groups[i].people, expected[i].people) << groups[i].label.toStdString();
    }
}

TEST(PersonEdits, AccessRefsNameLoadedDevicesAndTakeThePersonsLevel)
{
    SharedPerson p = editsPerson("u2", "mia@x.test");
    p.deviceIds = {"cam", "", "gone", "hub"};
    p.deviceAccess.insert("cam", SharedDeviceAccess{QStringLiteral("view")});
    DeviceItem cam;
    cam.deviceId = QStringLiteral("cam");
    cam.deviceName = QStringLiteral("Garden");
    DeviceItem hub;
    hub.deviceId = QStringLiteral("hub");
    hub.deviceName = QStringLiteral("Home hub");
    // The result follows the order of the person's ids (cam, gone, hub), not that of the devices
    // passed in (hub, cam). The empty id is skipped, so four ids give three refs. gone matches no
    // device and uses its id as name, and ids without an entry in deviceAccess get the level
    // control.
    const QList<AccessDeviceRef> refs = PersonEdits::sharedDeviceRefsFor(p, {hub, cam});
    ASSERT_EQ(refs.size(), 3);
    EXPECT_EQ((QStringList{refs[0].deviceId, refs[0].deviceName, refs[0].level}),
              (QStringList{"cam", "Garden", "view"}));
    EXPECT_EQ((QStringList{refs[1].deviceId, refs[1].deviceName, refs[1].level}),
              (QStringList{"gone", "gone", "control"}));
    EXPECT_EQ((QStringList{refs[2].deviceId, refs[2].deviceName, refs[2].level}),
              (QStringList{"hub", "Home hub", "control"}));
}

}  // namespace
}  // namespace casoru
