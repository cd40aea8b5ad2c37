// The sharing page's pure views: grouping the owned devices by kind, the
// invite ticks of a plug and its sockets, the camera kind's label, the
// shared-with-me cards and the usage banner.
#include <gtest/gtest.h>

#include "app/features/sharing/domain/device_groupings.h"

namespace casoru {
namespace {

// The name is the id in upper case, so the card of "c1" reads "C1" unless a test sets deviceName.
// Without an owner argument ownerUserId is empty, which the ownership test below counts as the
// user's own device.
DeviceItem device(const char* id, const char* type, const char* owner = "")
{
    DeviceItem d;
    d.deviceId = QString::fromLatin1(id);
    d.deviceName = QString::fromLatin1(id).toUpper();
    d.type = QString::fromLatin1(type);
    d.ownerUserId = QString::fromLatin1(owner);
    return d;
}

DeviceItem plugABC()
{
    DeviceItem p = device("p", "extension");
    p.sockets = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    return p;
}

// Ids come out in the order the selection stores them, not in the order they were ticked. The
// tests expect p before a, b and c, which a container sorted by key would not give.
QStringList ticked(const InviteSelection& s)
{
    QStringList out;
    for (const auto& [id, on] : s) {
        if (on)
            out << id;
    }
    return out;
}

TEST(DeviceGroupings, SortsByKindInListOrderAndLeavesSocketRowsAndUnknownKindsOut)
{
    DeviceItem irOnHub = device("ir1", "ir");
    irOnHub.controllerId = QStringLiteral("h1");
    DeviceItem looseIr = device("ir2", "ir");
    looseIr.controllerId = QString();
    const QList<DeviceItem> rows = {device("h1", "hub"),
                                    irOnHub,
                                    device("p1", "extension"),
                                    device("s1", "socket"),
                                    device("cu", "curtain"),
                                    device("t1", "temperature"),
                                    device("sm", "smokedetector"),
                                    device("x", "toaster"),
                                    looseIr,
                                    device("c1", "camera"),
                                    device("fl", "flamedetector"),
                                    device("bl", "blind")};
    // ir1 lands in two lists, its hub's group and irDevices, so adding up the lists counts it
    // twice. s1 and x are in none of the lists checked below. Within a list the rows keep their
    // order.
    const DeviceGroupings g = DeviceGroupings::fromDevices(rows);
    const auto idsOf = [](const QList<DeviceItem>& list) {
        QStringList out;
        for (const DeviceItem& d : list)
            out << d.deviceId;
        return out;
    };
    ASSERT_EQ(g.hubGroups.size(), 1);
    EXPECT_EQ(g.hubGroups[0].hub.deviceId, "h1");
    EXPECT_EQ(idsOf(g.hubGroups[0].devices), QStringList{"ir1"});
    EXPECT_EQ(idsOf(g.irDevices), (QStringList{"ir1", "ir2"}));
    EXPECT_EQ(idsOf(g.extensions), QStringList{"p1"});
    EXPECT_EQ(idsOf(g.temperatures), QStringList{"t1"});
    EXPECT_EQ(idsOf(g.cameras), QStringList{"c1"});
    EXPECT_EQ(idsOf(g.safetyDetectors), (QStringList{"sm", "fl"}));
    EXPECT_EQ(idsOf(g.covers), (QStringList{"cu", "bl"}));
}

TEST(DeviceGroupings, OwnedAndSharedCompareUserIdsWithoutBracesCaseOrBlanks)
{
    EXPECT_EQ(normalizeSharingUserId(QStringLiteral(" {AB-12} ")), "ab-12");
    const QList<DeviceItem> rows = {device("mine", "hub", "{U1}"), device("loose", "hub"),
                                    device("theirs", "garagedoor", "mia"), device("granted", "camera")};
    const QStringList owned = [&] {
        QStringList out;
        for (const DeviceItem& d : ownedSharingDevices(rows, QStringLiteral("u1")))
            out << d.deviceId;
        return out;
    }();
    EXPECT_EQ(owned, (QStringList{"mine", "loose", "granted"}));
    QStringList shared;
    for (const DeviceItem& d : sharedWithMeDevices(rows, {QStringLiteral("granted")}, QStringLiteral("u1")))
        shared << d.deviceId;
    // granted is in both results: with no owner it counts as owned, and its id in the granted list
    // makes it shared as well. theirs needs no such entry, since its owner mia is not u1.
    EXPECT_EQ(shared, (QStringList{"theirs", "granted"}));
}

TEST(InviteTicks, APlugFollowsItsSocketsAndSetsThemAll)
{
    const DeviceItem plug = plugABC();
    // Each toggle returns the new selection, so the result is assigned back for the next step to
    // build on.
    InviteSelection s = {{"p", false}, {"a", false}, {"b", false}, {"c", false}};
    s = toggleInviteSocket(s, plug, "a", true);
    s = toggleInviteSocket(s, plug, "b", true);
    EXPECT_EQ(inviteExtensionValue(s, plug), TriState::Mixed);
    EXPECT_EQ(ticked(s), (QStringList{"a", "b"}));
    // With a and b already ticked, c completes the plug and the same call ticks p. Unticking b
    // later takes p away again and leaves a and c.
    s = toggleInviteSocket(s, plug, "c", true);
    EXPECT_EQ(inviteExtensionValue(s, plug), TriState::Ticked);
    EXPECT_EQ(ticked(s), (QStringList{"p", "a", "b", "c"}));
    s = toggleInviteSocket(s, plug, "b", false);
    EXPECT_EQ(ticked(s), (QStringList{"a", "c"}));
    EXPECT_EQ(inviteExtensionValue(s, plug), TriState::Mixed);

    InviteSelection fresh = {{"p", false}, {"a", false}, {"b", false}, {"c", false}};
    EXPECT_EQ(inviteExtensionValue(fresh, plug), TriState::Unticked);
    fresh = setInviteExtensionSelection(fresh, plug, true);
    EXPECT_EQ(ticked(fresh), (QStringList{"p", "a", "b", "c"}));
    fresh = setInviteExtensionSelection(fresh, plug, false);
    EXPECT_TRUE(ticked(fresh).isEmpty());
    // Unticking sets the four entries to false and keeps them, so the size stays 4.
    EXPECT_EQ(fresh.size(), 4);
}

TEST(InviteTicks, APlugWhoseSocketsLackIdsIsOneDevice)
{
    DeviceItem plug = device("p", "extension");
    plug.sockets = {{"", "Left"}, {"", "Right"}};
    InviteSelection s = {{"p", false}};
    s = setInviteExtensionSelection(s, plug, true);
    EXPECT_EQ(ticked(s), QStringList{"p"});
    EXPECT_EQ(inviteExtensionValue(s, plug), TriState::Ticked);
    // A socket tick cannot complete a plug that has no socket ids.
    s = toggleInviteSocket(s, plug, "", true);
    // The plug was ticked a moment ago, so the call above is not ignored: asked to tick the empty
    // socket id, it clears p's own tick.
    EXPECT_EQ(inviteExtensionValue(s, plug), TriState::Unticked);
}

TEST(CameraTypeLabel, NamesTheKnownKindsInAnyCaseAndShowsOthersLowerCased)
{
    // The match ignores case but not blanks: "IP" is known, while " local" is not and comes back
    // with its blank. A null string and an absent value both give an empty label; Qt's == treats
    // null and empty strings as equal.
    const std::pair<std::optional<QString>, const char*> cases[] = {{QStringLiteral("IP"), "Network Camera"},
                                                                    {QStringLiteral("network"), "Network Camera"},
                                                                    {QStringLiteral("local"), "Local Camera"},
                                                                    {QStringLiteral("iot"), "IoT Camera"},
                                                                    {QStringLiteral(" local"), " local"},
                                                                    {QStringLiteral("Thermal"), "thermal"},
                                                                    {QString(), ""},
                                                                    {std::nullopt, ""}};
    for (const auto& [kind, label] : cases)
        EXPECT_EQ(cameraTypeLabel(kind), QString::fromLatin1(label)) << kind.value_or("(none)").toStdString();
}

TEST(SharedWithMeCards, PlugsFirstThenOtherKindsThenLoneSocketsEachWithItsOwner)
{
    DeviceItem plug = device("p1", "extension", "mia");
    plug.deviceName = QStringLiteral("Desk");
    plug.sockets = {{"s1", "A"}, {"s2", ""}};
    // This row repeats socket s2 of plug p1, so it gets no card. s9 belongs to no plug in the list
    // and does.
    DeviceItem socketOfPlug = device("s2", "socket", "mia");
    DeviceItem loneSocket = device("s9", "socket", "ghost");
    loneSocket.deviceName = QStringLiteral("Hall - 1");
    DeviceItem cam = device("c1", "camera", "mia");
    cam.cameraType = QStringLiteral("ip");
    DeviceItem plainCam = device("c2", "camera", "mia");
    // The lone socket goes in first and the plug fourth, so the expected order cannot come from
    // the input. The owner map has an empty address for nobody and no entry for ghost.
    const QList<SharedWithMeCard> cards =
        sharedWithMeCards({loneSocket, cam, socketOfPlug, plug, plainCam, device("g9", "garagedoor", "nobody")},
                          {{"mia", "mia@x.test"}, {"nobody", ""}});
    // An owner missing from the map is shown by id ("Owner: ghost"), while a mapped but empty
    // address leaves "Owner: " bare. The unnamed socket is listed by its id s2, and c2 has no
    // cameraType, so its Type line is left out.
    const QList<SharedWithMeCard> expected = {
        {"p1", "Desk", {"Sockets: A, s2", "Owner: mia@x.test"}},
        {"c1", "C1", {"Type: Network Camera", "Owner: mia@x.test"}},
        {"c2", "C2", {"Owner: mia@x.test"}},
        {"g9", "G9", {"Owner: "}},
        {"s9", "Hall - 1", {"Owner: ghost"}},
    };
    EXPECT_EQ(cards, expected);
    EXPECT_TRUE(sharedWithMeCards({}, {}).isEmpty());
}

TEST(UsageBanner, SaysHowManyAreLeftInTheToneOfWhatIsLeft)
{
    using Tone = UsageBanner::Tone;
    struct Case {
        int used;
        int limit;
        const char* plan;
        const char* text;
        Tone tone;
    };
    // The tone follows limit minus used: 3 of 3 and 0 of 0 leave none (Danger), 2 of 3 leaves one
    // (Warning), 1 of 5 leaves four (Secondary). An empty plan is shown as Free.
    const Case cases[] = {
        {3, 3, "pro", "You've shared with all 3 people on the Pro plan. Upgrade to share with more.", Tone::Danger},
        {0, 0, "", "You've shared with all 0 people on the Free plan. Upgrade to share with more.", Tone::Danger},
        {2, 3, "", "Sharing with 2 of 3 people (Free plan).", Tone::Warning},
        {1, 5, "family", "Sharing with 1 of 5 people (Family plan).", Tone::Secondary},
    };
    for (const Case& c : cases) {
        const auto banner = sharingUsageBanner(c.used, c.limit, QString::fromLatin1(c.plan));
        // Reading from an empty optional is undefined, so the test stops here if there is no
        // banner.
        ASSERT_TRUE(banner.has_value()) << c.text;
        EXPECT_EQ(banner->text, QString::fromLatin1(c.text));
        EXPECT_EQ(banner->tone, c.tone) << c.text;
    }
    // A limit of -1 gives no banner at all, unlike a limit of 0, which counts as full.
    EXPECT_EQ(sharingUsageBanner(0, -1, QStringLiteral("pro")), std::nullopt);
}

}  // namespace
}  // namespace casoru
