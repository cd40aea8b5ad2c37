// The people with access on the sharing page: their cards by label, the
// edits of a person's set and its change flag, the save and its refusal,
// people known by e-mail alone, and the device question that emergency
// access and ownership transfer start with.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/features/sharing/sharing_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Adds the save route to the sharing fixture. A test that needs other data changes answers before
// it calls loaded(), then edits the screen state and reads back with puts() what a save has sent.
class PeopleSection : public Sharing {
protected:
    void SetUp() override
    {
        Sharing::SetUp();
        // The handler reads saveFails when a request arrives, not when the route is added, so a
        // test can load normally and make a later save fail. The refusal carries a message that
        // the error text has to repeat.
        backend->route("PUT", "/Sharing/share", [this](const RecordedRequest&) {
            return saveFails ? FakeResponse::json(500, Json{{"success", false}, {"message", "Try later"}})
                             : FakeResponse::envelope(nullptr);
        });
    }

    QList<Json> puts() const
    {
        QList<Json> out;
        for (const RecordedRequest& r : backend->requestsTo("PUT", "/Sharing/share"))
            out << r.json;
        return out;
    }
    // Every family empty but the given ones.
    void onlyDevices(const Json& families)
    {
        // rfind with position 0 is a prefix test: paths under /Sharing/ keep their answers, so the
        // people are still there when the devices are gone. The given families go in afterwards,
        // or this loop could blank them again.
        for (const char* path : kSharingPaths) {
            const std::string p = path;
            if (p.rfind("/Sharing/", 0) != 0)
                answers[p] = Json::array();
        }
        for (const auto& [path, answer] : families.items())
            answers[path] = answer;
    }

    bool saveFails = false;
};

TEST_F(PeopleSection, ASaveSendsTheWholeSetAndADeviceTheOwnerLacksGoesAgain)
{
    // p1 is a plug, of whose sockets the answer names s2 alone. The load appends the missing s1 at
    // the end, and that completion is not counted as an edit.
    answers["/Sharing/my-shares"] =
        Json::array({{{"sharedUserId", "u2"}, {"sharedEmail", "mia@x.test"}, {"deviceIds", {"p1", "s2", "gone"}}}});
    auto s = loaded();
    // The whole plug brought its other socket along.
    ASSERT_EQ(s->people()[0].deviceIds, (QStringList{"p1", "s2", "gone", "s1"}));
    EXPECT_FALSE(s->personChanged("u2"));

    s->setPersonRow("u2", "device", "c2", "", true);
    EXPECT_TRUE(s->personChanged("u2"));
    EXPECT_TRUE(s->hasUnsavedPeople());
    s->setPersonRow("u2", "device", "c2", "", false);
    EXPECT_FALSE(s->personChanged("u2")) << "ticked and unticked again";
    EXPECT_FALSE(s->hasUnsavedPeople());

    s->setPersonRow("u2", "device", "cu1", "", true);
    // From p1, s2, gone, s1, cu1 this takes out s1 and, as the plug is no longer complete, p1 too.
    // What is left, s2, gone, cu1, is the body checked below, in that order.
    s->setPersonRow("u2", "socket", "s1", "p1", false);
    EXPECT_EQ(s->personRowState("u2", "plug", "p1", "p1"), 1) << "one socket left: mixed";
    runSync(s->savePersonNow("u2"));
    const QList<Json> sent = puts();
    ASSERT_EQ(sent.size(), 1);
    // The body is the full set, not the difference, so gone has to be in it although no row shows
    // it. The person is named by user id alone, even with an e-mail known.
    EXPECT_EQ(sent[0], (Json{{"sharedUserId", "u2"}, {"deviceIds", {"s2", "gone", "cu1"}}})) << sent[0].dump();
    EXPECT_EQ(s->infoText(), "Updated access");
    EXPECT_TRUE(shown.contains("Updated access"));
    EXPECT_FALSE(s->personChanged("u2")) << "the sent set is the saved one now";
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(backend->requestsTo("GET", "/Sharing/my-shares").size(), 1) << "a save does not reload";

    // The device the owner no longer has is in no row of the card.
    for (const QVariant& g : s->inviteGroups()) {
        for (const QVariant& r : g.toMap().value("rows").toList())
            EXPECT_NE(r.toMap().value("id").toString(), "gone");
    }
}

TEST_F(PeopleSection, ARefusedSaveShowsWhyAndKeepsTheEdits)
{
    auto s = loaded();
    saveFails = true;
    s->setPersonRow("u2", "device", "cu1", "", true);
    const QStringList edited = s->people()[0].deviceIds;
    runSync(s->savePersonNow("u2"));
    ASSERT_EQ(puts().size(), 1);
    EXPECT_TRUE(s->errorText().contains("Try later")) << s->errorText().toStdString();
    EXPECT_TRUE(s->infoText().isEmpty());
    EXPECT_FALSE(shown.contains("Updated access"));
    EXPECT_EQ(s->people()[0].deviceIds, edited);
    EXPECT_TRUE(s->personChanged("u2")) << "Save stays enabled for another try";
    EXPECT_FALSE(s->busy());

    // The reload drops what was not saved; the open cards stay open.
    s->togglePersonOpen("u2");
    runSync(s->loadData());
    EXPECT_FALSE(s->hasUnsavedPeople());
    EXPECT_TRUE(s->errorText().isEmpty());
    EXPECT_TRUE(s->isPersonOpen("u2"));
}

TEST_F(PeopleSection, PeopleKnownByEmailAloneAreEditedOpenedAndSavedApart)
{
    auto s = loaded();
    // Ann and Bob both have an empty user id.
    ASSERT_EQ(s->people()[1].sharedUserId, "");
    ASSERT_EQ(s->people()[2].sharedUserId, "");
    // The e-mail is the key where the user id is empty. The empty id would not tell Ann from Bob,
    // so the checks below read both of them after an edit to Bob alone. The save likewise names
    // him by sharedEmail and leaves sharedUserId out.
    s->setPersonRow("bob@x.test", "device", "cu1", "", true);
    s->togglePersonOpen("bob@x.test");
    EXPECT_EQ(s->people()[1].deviceIds, QStringList{"t-7"});
    EXPECT_EQ(s->people()[2].deviceIds, (QStringList{"i1", "cu1"}));
    EXPECT_FALSE(s->personChanged("ann@x.test"));
    EXPECT_TRUE(s->personChanged("bob@x.test"));
    EXPECT_FALSE(s->isPersonOpen("ann@x.test"));
    EXPECT_TRUE(s->isPersonOpen("bob@x.test"));

    runSync(s->savePersonNow("bob@x.test"));
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(puts()[0], (Json{{"sharedEmail", "bob@x.test"}, {"deviceIds", {"i1", "cu1"}}})) << puts()[0].dump();
    EXPECT_FALSE(s->personChanged("bob@x.test"));

    // A person or plug the page does not know changes nothing.
    const QList<SharedPerson> before = s->people();
    s->setPersonRow("nobody@x.test", "device", "cu1", "", true);
    s->setPersonRow("u2", "plug", "zz", "zz", true);
    EXPECT_EQ(s->people(), before);
}

TEST_F(PeopleSection, APersonInTwoGroupsHasACardUnderEachAndNamedLabelsComeFirst)
{
    // u5 has no groups and comes first in the answer, so its section Ungrouped leads; u2 follows
    // under Family and Work. Work has no device list of its own and still gets a section.
    answers["/Sharing/my-shares"] =
        Json::array({{{"sharedUserId", "u5"}, {"deviceIds", {"c2"}}},
                     {{"sharedUserId", "u2"},
                      {"sharedEmail", "mia@x.test"},
                      {"deviceIds", {"c2"}},
                      {"groups", {{{"groupName", "Family"}, {"deviceIds", {"c2"}}}, {{"groupName", "Work"}}}}}});
    auto s = loaded();
    const QVariantList sections = s->peopleSections();
    // This local list hides the fixture's shown, which holds the notices, for the rest of the
    // test.
    QStringList shown;
    for (const QVariant& v : sections) {
        const QVariantMap section = v.toMap();
        for (const QVariant& p : section.value("people").toList())
            shown << section.value("title").toString() + ":" + p.toMap().value("label").toString();
    }
    EXPECT_EQ(shown, (QStringList{"Ungrouped:u5", "Family:mia@x.test", "Work:mia@x.test"}))
        << "an e-mail-less person shows the user id";

    answers["/Sharing/my-shares"] = Json::array();
    runSync(s->loadData());
    EXPECT_TRUE(s->peopleSections().isEmpty());
}

TEST_F(PeopleSection, EmergencyAndTransferAskForADeviceOnlyWhenThereIsAChoice)
{
    auto s = loaded();
    QSignalSpy asked(s.get(), &SharingScreenState::devicePickRequested);
    QSignalSpy emergency(s.get(), &SharingScreenState::emergencySheetRequested);
    QSignalSpy transfer(s.get(), &SharingScreenState::transferSheetRequested);

    s->startEmergencyForPerson("u2");
    // The start call is not awaited, so the test waits for its signal. The answer goes back
    // through finishDevicePick, where an empty id means the question was dismissed.
    ASSERT_TRUE(eventually([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0][0].toString(), "Emergency access to which device?");
    QStringList offered;
    for (const QVariant& r : asked[0][1].toList())
        offered << r.toMap().value("deviceId").toString();
    EXPECT_TRUE(offered.contains("c2"));
    EXPECT_FALSE(offered.contains("g9")) << "Mia's garage door is hers";
    s->finishDevicePick("");
    // Lets pending work run before the count is read; otherwise a sheet that opens late would go
    // unseen.
    harness().settle();
    EXPECT_EQ(emergency.size(), 0) << "dismissed: no sheet";

    s->startTransferForPerson("u2");
    ASSERT_TRUE(eventually([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked[1][0].toString(), "Transfer which device?");
    s->finishDevicePick("c2");
    ASSERT_TRUE(eventually([&] { return transfer.size() == 1; }));
    EXPECT_EQ(transfer[0], (QVariantList{"c2", "Door", "mia@x.test", "u2"}));
    EXPECT_EQ(emergency.size(), 0);

    // A question still open when the screen goes is let go with it.
    s->startEmergencyForPerson("bob@x.test");
    ASSERT_TRUE(eventually([&] { return asked.size() == 3; }));
    // The question is unanswered when the test lets go of the state, and settle() then runs what
    // is still pending, so work that touches the screen too late could show up here.
    s.reset();
    harness().settle();
}

TEST_F(PeopleSection, EmergencyWithOneOwnedDeviceOpensItsSheetAndWithNoneOnlyANotice)
{
    onlyDevices(Json{{"/Temperature/getByUserId", {{"temperatures", {{{"Id", "t-7"}, {"temperatureName", "Hall"}}}}}}});
    auto s = loaded();
    QSignalSpy asked(s.get(), &SharingScreenState::devicePickRequested);
    QSignalSpy emergency(s.get(), &SharingScreenState::emergencySheetRequested);
    runSync(s->startEmergencyNow("ann@x.test"));
    EXPECT_EQ(asked.size(), 0);
    ASSERT_EQ(emergency.size(), 1);
    EXPECT_EQ(emergency[0], (QVariantList{"t-7", "Hall", "Ann@X.test", ""}));

    onlyDevices(Json::object());
    // The emptied answers take effect with this reload; until then t-7 is still the loaded device.
    runSync(s->loadData());
    runSync(s->startEmergencyNow("u2"));
    EXPECT_EQ(asked.size(), 0);
    // Still the one sheet from the first part: with nothing owned, a notice takes the place of a
    // second sheet.
    EXPECT_EQ(emergency.size(), 1);
    EXPECT_TRUE(shown.contains("You do not own any devices to use here."));
}

}  // namespace
