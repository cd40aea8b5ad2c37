// What a user does to direct messages, through the real screen state, the
// fake direct-message hub and backend over TLS and a real chat cache: the
// menu (checked through the real menu card), reactions and pins, forward
// and copy, deleting for me or for everyone with the hub as fallback, the
// deferred delete of a message still on its way, and deleting conversations.

#include "app/features/messages/presentation/message_actions.h"

#include "app/features/messages/data/dm_message_merge.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/features/messages/presentation/live_messages_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

// Gives an empty string for a missing key or a value that isn't text, so the lookups below can
// compare fields without checking the record first.
std::string actionText(const Json& record, const char* key)
{
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

// Without a given time, mine() is dated one minute before theirs(), so the order of a pair is
// fixed. Both id and messageId are set, as opposed to the bubbles still on their way, which carry
// just a localId.
Json mine(const char* id, const char* body, const char* at = "2024-05-01T10:00:00Z")
{
    return Json{{"id", id},     {"messageId", id}, {"from", "U1"},    {"to", "P1"},
                {"body", body}, {"type", "text"},  {"timestamp", at}, {"isDelivered", true}};
}

Json theirs(const char* id, const char* body, const char* at = "2024-05-01T10:01:00Z")
{
    return Json{{"id", id},     {"messageId", id}, {"from", "P1"},    {"to", "U1"},
                {"body", body}, {"type", "text"},  {"timestamp", at}, {"isDelivered", true}};
}

// Tests steer the screen's actions and then compare the open thread, the cache, the requests at
// the hub and backend, and the notices. Work that goes on after a call returns is awaited with
// waitUntil(); a runSync() call has its task finished on return.
class MessageActionsTest : public LiveMessagesTest {
protected:
    MessageActions& actions() { return screen->actions(); }

    // P1's chat open with these cached messages.
    void openWith(std::vector<Json> messages)
    {
        // The messages go into the cache before the screen exists, so opening the chat can read
        // them from there; the hub itself answers with an empty list.
        runSync(db().saveMessages("U1", "P1", std::move(messages)));
        start();
        // The same row goes into the cache and into the list in memory, so that deleting a
        // conversation can be checked in both.
        runSync(db().saveConversation(
            "U1",
            Json{{"userId", "P1"}, {"displayName", "Pia"}, {"lastMessage", "x"}, {"lastAt", "2024-05-01T10:01:00Z"}}));
        list().replaceConversation(
            Json{{"userId", "P1"}, {"displayName", "Pia"}, {"lastMessage", "x"}, {"lastAt", "2024-05-01T10:01:00Z"}});
        open("P1");
    }
    // Matches the server id or the local id, so a bubble without a server id can be found too. The
    // pointer leads into the thread's own list: look the message up again after a step that may
    // change the list, and expect null once it is deleted.
    const Json* find(const char* id)
    {
        for (const Json& m : thread().messages())
            if (actionText(m, "id") == id || actionText(m, "localId") == id)
                return &m;
        return nullptr;
    }
    QString keyOf(const char* id) { return find(id) ? dmMessageKey(*find(id)) : QString(); }
    QList<RecordedRequest> deletes() const { return backend->requestsTo("DELETE", "/DirectMessage/message"); }
};

// ---------------------------------------------------------------- the menu

struct MenuCase {
    const char* name;
    Json message;
    bool starred;
    QStringList entries;  // empty: no menu
    // Whether the row of quick reactions is shown; in the cases below it is absent for messages
    // without an id from the server.
    bool reactions;
};

TEST_F(MessageActionsTest, TheMenuCardOffersWhatTheMessageAllows)
{
    start();
    DesignFixture design;
    QTemporaryDir root;
    const QString media = QDir(root.path()).filePath("chat_media");
    ASSERT_TRUE(QDir().mkpath(media));
    actions().setMediaFolder([media] { return media; });
    const auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    ASSERT_TRUE(touch(media + "/copy.jpg"));
    ASSERT_TRUE(touch(root.path() + "/x.jpg"));
    // The link lies in chat_media but its target x.jpg lies outside it. Together with the path
    // through .. it shows that the place a path leads to counts, not how it is spelled.
    ASSERT_TRUE(QFile::link(root.path() + "/x.jpg", media + "/link.jpg"));
    const auto withAttachment = [](const QString& path) {
        Json m{
            {"id", "a1"}, {"from", "P1"}, {"to", "U1"}, {"type", "attachment"}, {"timestamp", "2024-05-01T10:00:00Z"}};
        m["attachment"] = Json{{"url", "https://media.casoru.test/a.jpg"},
                               {"fileName", "a.jpg"},
                               {"kind", "image"},
                               {"localPath", path.toStdString()}};
        return m;
    };
    const QStringList peerAttachment{"menu-reply", "menu-forward", "menu-star",  "menu-pin",
                                     "menu-save",  "menu-select",  "menu-delete"};
    QStringList peerDownloaded = peerAttachment;
    // Index 4 is menu-save: a message with a copy on disk offers to delete that copy in place of
    // saving it, and the other entries stay the same.
    peerDownloaded.replace(4, "menu-deleteLocalCopy");

    Json ownVoice{{"id", "v1"},      {"from", "U1"},    {"to", "P1"},
                  {"type", "voice"}, {"audio", "AAAA"}, {"timestamp", "2024-05-01T10:00:00Z"}};
    Json ownPinned = mine("m4", "pinned one");
    ownPinned["isPinned"] = true;
    Json deleted = theirs("d1", "gone");
    deleted["isDeleted"] = true;
    // The cases differ in what a message allows: a deleted one has no menu, one without a server
    // id has neither pin nor reactions, info is for the user's own messages, and edit is for an
    // own text the server knows. The queued text carries its local id in id as well, so having an
    // id is not enough to count as sent.
    const std::vector<MenuCase> cases{
        {"deleted", deleted, false, {}, false},
        {"still sending",
         Json{{"localId", "local-9"}, {"from", "U1"}, {"to", "P1"}, {"body", "hi"}, {"type", "text"}},
         false,
         {"menu-reply", "menu-forward", "menu-copy", "menu-star", "menu-info", "menu-select", "menu-delete"},
         false},
        {"a queued text read back from the cache",
         Json{{"id", "obx-1-2"}, {"localId", "obx-1-2"}, {"from", "U1"}, {"to", "P1"}, {"body", "later"}},
         false,
         {"menu-reply", "menu-forward", "menu-copy", "menu-star", "menu-info", "menu-select", "menu-delete"},
         false},
        {"a peer's text",
         theirs("m2", "yo"),
         false,
         {"menu-reply", "menu-forward", "menu-copy", "menu-star", "menu-pin", "menu-select", "menu-delete"},
         true},
        {"an own voice note",
         ownVoice,
         false,
         {"menu-reply", "menu-forward", "menu-star", "menu-pin", "menu-info", "menu-select", "menu-delete"},
         true},
        {"an own pinned, starred text",
         ownPinned,
         true,
         {"menu-reply", "menu-forward", "menu-copy", "menu-unstar", "menu-unpin", "menu-edit", "menu-info",
          "menu-select", "menu-delete"},
         true},
        {"a copy in chat_media", withAttachment(media + "/copy.jpg"), false, peerDownloaded, true},
        {"a path out of chat_media by ..", withAttachment(media + "/../x.jpg"), false, peerAttachment, true},
        {"a link inside chat_media", withAttachment(media + "/link.jpg"), false, peerAttachment, true},
        {"a copy that is gone", withAttachment(media + "/missing.jpg"), false, peerAttachment, true},
    };

    QmlHarness harness;
    QQuickItem* card = harness.show("import Casoru.Features\nMessageContextMenuCard {}", {320, 640});
    ASSERT_NE(card, nullptr);
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<QString> stars;
        if (c.starred)
            stars.insert(MessageActions::starIdOf(c.message));
        actions().setStarredIds(stars);
        const QVariantMap menu = actions().menuFor(c.message, {100, 100}, {1280, 720});
        if (c.entries.isEmpty()) {
            EXPECT_TRUE(menu.isEmpty());
            continue;
        }
        ASSERT_FALSE(menu.isEmpty());
        // The map's values are passed to the card by hand, so the rows checked below reflect what
        // menuFor() returned.
        card->setProperty("actions", menu.value("actions"));
        card->setProperty("showReactions", menu.value("showReactions"));
        card->setProperty("myReactions", menu.value("myReactions"));
        harness.settle();
        QStringList shown;
        const QQuickItem* column = QmlHarness::find(card, "menuActions");
        ASSERT_NE(column, nullptr);
        // Rows that are not expected are probed too, so an entry too many fails the comparison as
        // well as a missing one.
        for (const char* name :
             {"menu-reply", "menu-forward", "menu-copy", "menu-star", "menu-unstar", "menu-pin", "menu-unpin",
              "menu-edit", "menu-save", "menu-deleteLocalCopy", "menu-info", "menu-select", "menu-delete"}) {
            QQuickItem* row = QmlHarness::find(card, QString::fromLatin1(name));
            if (row && row->isVisible())
                shown << QString::fromLatin1(name);
        }
        // In the card's own order.
        std::sort(shown.begin(), shown.end(), [&](const QString& a, const QString& b) {
            return QmlHarness::find(card, a)->y() < QmlHarness::find(card, b)->y();
        });
        EXPECT_EQ(shown, c.entries);
        EXPECT_EQ(QmlHarness::find(card, "quickReactions")->isVisible(), c.reactions);
        // The menu's height has to match its content: 40 per row, 56 for the quick reactions and
        // 16 more. A peer's text with 7 rows and reactions gives 280 + 56 + 16 = 352; a text still
        // sending gives 280 + 16 = 296.
        EXPECT_EQ(menu.value("height").toReal(), double(c.entries.size() * 40 + (c.reactions ? 56 : 0) + 16));
        if (c.entries.contains("menu-deleteLocalCopy")) {
            EXPECT_EQ(QmlHarness::find(QmlHarness::find(card, "menu-deleteLocalCopy"), "menuLabel")->property("text"),
                      "Delete downloaded copy");
        }
    }
}

TEST_F(MessageActionsTest, TheMenuKeepsEightPixelsFromTheEdgesAndMarksTheUsersOwnReaction)
{
    start();
    Json m = theirs("m2", "yo");
    m["reactions"] = Json::array({{{"userId", "U1"}, {"emoji", "😂"}}, {{"userId", "P1"}, {"emoji", "👍"}}});
    // A press at 1270, 700 is too close to the right and lower edges. The menu is 260 wide, so x
    // becomes 1280 - 260 - 8 = 1012, and y becomes 700 minus the height, which puts the menu above
    // the press.
    const QVariantMap low = actions().menuFor(m, {1270, 700}, {1280, 720});
    const qreal height = low.value("height").toReal();
    EXPECT_EQ(low.value("x").toReal(), 1280.0 - 260 - 8);
    EXPECT_EQ(low.value("y").toReal(), 700.0 - height);
    const QVariantMap corner = actions().menuFor(m, {2, 3}, {1280, 720});
    EXPECT_EQ(corner.value("x").toReal(), 8.0);
    EXPECT_EQ(corner.value("y").toReal(), 8.0);
    EXPECT_EQ(low.value("myReactions").toStringList(), QStringList{"😂"});
}

TEST_F(MessageActionsTest, InSelectionModeAPressTogglesTheMessageAndTheLastDeselectionEndsIt)
{
    openWith({mine("m1", "one", "2024-05-01T10:00:00Z"), theirs("m2", "two", "2024-05-01T10:01:00Z")});
    actions().chooseAction(keyOf("m1"), "select");
    EXPECT_TRUE(actions().selectionMode());
    // In this mode menuFor() is more than a query: it returns no menu and selects m2 as a side
    // effect, which is why the count is 2 on the next line.
    EXPECT_TRUE(actions().menuFor(*find("m2"), {10, 10}, {800, 600}).isEmpty());
    EXPECT_EQ(screen->selection().count(), 2);
    ASSERT_EQ(actions().selectedMessages().size(), 2u);
    EXPECT_EQ(actionText(actions().selectedMessages()[0], "id"), "m2");  // newest first
    actions().toggleMessageSelection(*find("m1"));
    actions().toggleMessageSelection(*find("m2"));
    EXPECT_FALSE(actions().selectionMode());
}

// ---------------------------------------------------------------- reactions and pins

TEST_F(MessageActionsTest, AQuickReactionGoesToTheHubAndTheUsersOwnAgainTakesItBack)
{
    openWith({theirs("m2", "yo")});
    actions().react(keyOf("m2"), "👍");
    ASSERT_TRUE(waitUntil([&] { return invoked("AddReaction").size() == 1; }));
    EXPECT_EQ(invoked("AddReaction")[0].arguments, Json::array({"m2", "👍"}));
    ASSERT_EQ(find("m2")->at("reactions").size(), 1u);
    // react() returns before its work is done, so the cached row is polled until it holds the
    // reaction.
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& r : cached("P1"))
            if (actionText(r, "id") == "m2")
                return r.value("reactions", Json::array()).size() == 1;
        return false;
    }));
    // The same emoji by the same user toggles: the second press calls RemoveReaction and empties
    // the list instead of adding a second entry.
    actions().react(keyOf("m2"), "👍");
    ASSERT_TRUE(waitUntil([&] { return invoked("RemoveReaction").size() == 1; }));
    EXPECT_EQ(invoked("RemoveReaction")[0].arguments, Json::array({"m2", "👍"}));
    EXPECT_TRUE(find("m2")->at("reactions").empty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(MessageActionsTest, AReactionOrPinWithoutServerIdOrHubSaysSoAndKeepsTheLocalChange)
{
    openWith({theirs("m2", "yo")});
    const Json sending{
        {"localId", "local-5"}, {"from", "U1"}, {"to", "P1"}, {"body", "wait"}, {"timestamp", "2024-05-01T10:02:00Z"}};
    // A bubble with just a localId has no id the hub would know, so reacting and pinning each give
    // the still-sending notice even while the hub is connected.
    thread().insertOrUpdateMessage(sending);
    actions().react(keyOf("local-5"), "👍");
    runSync(actions().setPinned(*find("local-5"), true));
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices, QStringList({MessageActions::kStillSending, MessageActions::kStillSending}));

    runSync(dms().disconnect());
    // Disconnecting alone might not do, since the service may connect again when it is needed;
    // refusing the next 100 negotiations keeps it offline for the rest of the test.
    dm().failNegotiations(100);
    notices.clear();
    runSync(actions().toggleReaction(*find("m2"), "🔥"));
    runSync(actions().setPinned(*find("m2"), true));
    EXPECT_EQ(notices, QStringList({MessageActions::kReactionOffline, MessageActions::kPinOffline}));
    EXPECT_EQ(find("m2")->at("reactions").size(), 1u);
    EXPECT_EQ(find("m2")->value("isPinned", false), true);
    EXPECT_TRUE(invoked("AddReaction").empty());
    EXPECT_TRUE(invoked("PinMessage").empty());
}

TEST_F(MessageActionsTest, ATwentyFirstEmojiLeavesTheListAsItWasButStillGoesToTheHub)
{
    Json crowded = theirs("m2", "popular");
    // Splitting at spaces gives 21 emojis: the first 20 fill the message's list and emojis[20] is
    // the one too many. The 20 are all P1's, so the user's press is a new reaction and not a
    // toggle.
    const QStringList emojis =
        QStringLiteral(
            "👍 👎 ❤️ 🔥 🥰 👏 😁 😂 🤣 😊 😍 🤩 😘 😜 🤔 🤨 😐 😴 😮 😢 "
            "😭")
            .split(QLatin1Char(' '));
    Json reactions = Json::array();
    for (int i = 0; i < 20; ++i)
        reactions.push_back(Json{{"userId", "P1"}, {"emoji", emojis[i].toStdString()}});
    crowded["reactions"] = reactions;
    openWith({crowded});
    runSync(actions().toggleReaction(*find("m2"), emojis[20]));
    EXPECT_EQ(find("m2")->at("reactions").size(), 20u);
    ASSERT_TRUE(waitUntil([&] { return invoked("AddReaction").size() == 1; }));
    EXPECT_EQ(invoked("AddReaction")[0].arguments[1], emojis[20].toStdString());
}

TEST_F(MessageActionsTest, PinningShowsTheBannerAndUnpinningFromItTakesItAway)
{
    openWith({theirs("m2", "remember this")});
    actions().chooseAction(keyOf("m2"), "pin");
    ASSERT_TRUE(waitUntil([&] { return invoked("PinMessage").size() == 1; }));
    EXPECT_EQ(invoked("PinMessage")[0].arguments, Json::array({"m2", true}));
    EXPECT_EQ(screen->timeline().pinned().value("text").toString(), "remember this");
    EXPECT_EQ(actionText(*find("m2"), "pinnedByUserId"), "U1");
    // Unpinning uses the message id rather than the menu key, and reaches the hub as PinMessage
    // with false, so the same target counts up to 2.
    actions().unpinMessage("m2");
    ASSERT_TRUE(waitUntil([&] { return invoked("PinMessage").size() == 2; }));
    EXPECT_EQ(invoked("PinMessage")[1].arguments, Json::array({"m2", false}));
    EXPECT_TRUE(screen->timeline().pinned().isEmpty());
}

// ---------------------------------------------------------------- stars, copy, forward

TEST_F(MessageActionsTest, BulkStarStarsWhatIsNotYetStarredAndCountsTheWholeSelection)
{
    openWith({mine("m1", "a", "2024-05-01T10:00:00Z"), theirs("m2", "b", "2024-05-01T10:01:00Z"),
              theirs("m3", "c", "2024-05-01T10:02:00Z")});
    // m2 is starred before the selection starts. The bulk star leaves it starred rather than
    // toggling it off, adds m1 and m3, and reports 3, the size of the selection.
    runSync(actions().toggleStar(*find("m2")));
    actions().enterSelectionMode(*find("m1"));
    actions().toggleMessageSelection(*find("m2"));
    actions().toggleMessageSelection(*find("m3"));
    notices.clear();
    runSync(actions().bulkStarSelected());
    EXPECT_EQ(notices, QStringList{"Starred 3 message(s)"});
    EXPECT_FALSE(actions().selectionMode());
    EXPECT_EQ(runSync(db().getStarredMessageIds("U1")), (QSet<QString>{"m1", "m2", "m3"}));
    const auto entries = runSync(db().getStarredMessages("U1"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(actionText(entries[0], "otherUserId"), "P1");
}

TEST_F(MessageActionsTest, CopyingASelectionPutsOneLineEachOldestFirstOnTheClipboard)
{
    Json attachmentOnly{{"id", "a1"},
                        {"from", "P1"},
                        {"to", "U1"},
                        {"timestamp", "2024-05-01T10:05:00Z"},
                        {"attachment", {{"url", "https://media.casoru.test/r.pdf"}, {"fileName", "report.pdf"}}}};
    // Neither the order in the chat nor the order of selecting matches the result: the lines
    // follow the timestamps, 10:00, 10:05 and 10:09. The text of m1 loses its outer spaces, and
    // a1, which has no body, is written as its file name in brackets.
    openWith({theirs("m3", "third", "2024-05-01T10:09:00Z"), mine("m1", "  first  ", "2024-05-01T10:00:00Z"),
              attachmentOnly});
    actions().enterSelectionMode(*find("m3"));
    actions().toggleMessageSelection(*find("m1"));
    actions().toggleMessageSelection(*find("a1"));
    screen->copySelected();
    ASSERT_TRUE(waitUntil([&] { return notices.contains("Copied to clipboard"); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\n[Attachment: report.pdf]\nthird");
    // The bar leaves selection once the copy is done.
    EXPECT_TRUE(waitUntil([&] { return !actions().selectionMode(); }));
}

TEST_F(MessageActionsTest, ForwardingSendsEachItemOldestFirstToEachPersonWithoutTheLocalPath)
{
    Json image{{"id", "i1"},
               {"from", "P1"},
               {"to", "U1"},
               {"body", " look "},
               {"timestamp", "2024-05-01T10:05:00Z"},
               {"attachment",
                {{"url", "https://media.casoru.test/p.jpg"}, {"fileName", "p.jpg"}, {"localPath", "/home/u/p.jpg"}}}};
    openWith({image, mine("m1", "hello", "2024-05-01T10:00:00Z")});
    for (const char* target : {"SendAttachment"})
        dm().onInvoke(target, [](const Hub::Invocation&) { return Hub::Reply::none(); });
    int sheetCount = 0;
    QObject::connect(&actions(), &MessageActions::forwardSheetRequested, [&](int n) { sheetCount = n; });
    actions().enterSelectionMode(*find("i1"));
    actions().toggleMessageSelection(*find("m1"));
    screen->forwardSelected();
    EXPECT_EQ(sheetCount, 2);
    actions().forwardTo({"P2", "P3"});
    ASSERT_TRUE(waitUntil([&] { return notices.contains("Forwarded"); }));
    // Hides the fixture's call source of the same name. Two items for two people make four calls
    // in a fixed order: both items to P2, the older text first, then both to P3.
    std::vector<std::pair<QString, Json>> calls;
    for (const Hub::Invocation& i : dm().invocations())
        if (i.target == "SendMessage" || i.target == "SendAttachment")
            calls.emplace_back(i.target, i.arguments);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], std::make_pair(QString("SendMessage"), Json::array({"P2", "hello", ""})));
    EXPECT_EQ(calls[1].first, "SendAttachment");
    EXPECT_EQ(calls[1].second[0], "P2");
    EXPECT_EQ(calls[1].second[2], "look");
    // The attachment travels as JSON text inside the argument list, so it is parsed before its
    // fields are checked. localPath names a file on the sender's device and must not leave it.
    const Json sent = Json::parse(calls[1].second[1].get<std::string>());
    EXPECT_EQ(sent["url"], "https://media.casoru.test/p.jpg");
    EXPECT_FALSE(sent.contains("localPath"));
    EXPECT_EQ(calls[2], std::make_pair(QString("SendMessage"), Json::array({"P3", "hello", ""})));
    EXPECT_EQ(calls[3].second[0], "P3");
    EXPECT_FALSE(actions().selectionMode());

    // Just the attachment to P3 fails, so one of the four sends counts as a failure.
    dm().onInvoke("SendAttachment", [](const Hub::Invocation& i) {
        return i.arguments[0] == "P3" ? Hub::Reply::fail("nope") : Hub::Reply::none();
    });
    actions().forwardMessages({*find("m1"), *find("i1")});
    actions().forwardTo({"P2", "P3"});
    ASSERT_TRUE(waitUntil([&] { return notices.contains("Forwarded with 1 failure(s)"); }));

    // This voice note has an address but no inline audio, which leaves nothing to send. The notice
    // is there as soon as the call returns, before any choice of people.
    const Json remoteVoice{{"id", "v1"}, {"from", "P1"}, {"type", "voice"}, {"audioUrl", "https://x/v.m4a"}};
    actions().forwardMessages({remoteVoice});
    EXPECT_EQ(notices.back(), "Nothing to forward");
}

TEST_F(MessageActionsTest, InfoEditAndReplyStartFromTheMenu)
{
    Json edited = mine("m1", "first words", "2024-05-01T10:00:00Z");
    edited["isRead"] = false;
    // editedAt is what gives m1 a fourth row in its info dialog; m2 has none and gets three.
    edited["editedAt"] = "2024-05-01T10:30:00Z";
    openWith({edited, mine("m2", "plain", "2024-05-01T10:01:00Z")});
    std::vector<QVariantMap> dialogs;
    QObject::connect(&actions(), &MessageActions::dialogRequested, [&](const QVariantMap& d) { dialogs.push_back(d); });
    int focus = 0;
    QObject::connect(&actions(), &MessageActions::composerFocusRequested, [&] { ++focus; });
    actions().chooseAction(keyOf("m1"), "info");
    actions().chooseAction(keyOf("m2"), "info");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0]["title"], "Message info");
    const QVariantList rows = dialogs[0]["rows"].toList();
    ASSERT_EQ(rows.size(), 4);
    const auto row = [&](int i, const char* key) { return rows[i].toMap().value(key).toString(); };
    EXPECT_EQ(row(0, "label"), "Sent");
    // The expected text is built with a conversion to local time, so the test holds in any time
    // zone.
    EXPECT_EQ(row(0, "value"),
              QLocale(QLocale::English)
                  .toString(QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate).toLocalTime(),
                            QStringLiteral("MMM d, yyyy • HH:mm")));
    EXPECT_EQ(row(1, "value"), "Yes");
    EXPECT_EQ(row(1, "tint"), "delivered");
    EXPECT_EQ(row(2, "value"), "Not yet");
    EXPECT_EQ(row(3, "label"), "Edited");
    EXPECT_EQ(dialogs[1]["rows"].toList().size(), 3);

    // Editing replaces the draft with the message's text, and replying then ends the edit, so the
    // two modes don't overlap. Each asks for the composer's focus once, hence 2 at the end; the
    // two info dialogs ask for none.
    composer().setText("draft");
    actions().chooseAction(keyOf("m1"), "edit");
    EXPECT_TRUE(composer().isEditing());
    EXPECT_EQ(composer().editingMessageId(), "m1");
    EXPECT_EQ(composer().text(), "first words");
    actions().chooseAction(keyOf("m2"), "reply");
    EXPECT_FALSE(composer().isEditing());
    EXPECT_TRUE(composer().isReplying());
    EXPECT_EQ(focus, 2);
}

// ---------------------------------------------------------------- deleting one message

struct DeleteCase {
    const char* name;
    int restStatus;
    bool hubFails;
    const char* removedBy;  // "rest", "hub", or nullptr: kept
};

TEST_F(MessageActionsTest, DeletingForEveryoneTriesRestThenTheHubAndOnlyRemovesWhatWasDeleted)
{
    openWith({mine("M", "regret", "2024-05-01T10:00:00Z"), theirs("k", "keep", "2024-05-01T10:01:00Z")});
    for (const DeleteCase& c :
         {DeleteCase{"done", 200, false, "rest"}, DeleteCase{"gone already", 404, false, "rest"},
          DeleteCase{"server error, hub up", 500, false, "hub"}, DeleteCase{"both fail", 500, true, nullptr}}) {
        SCOPED_TRACE(c.name);
        // The earlier cases delete M, so it is put back into both the thread and the cache;
        // without that the next find() would give null to dereference.
        if (!find("M")) {
            thread().insertOrUpdateMessage(mine("M", "regret", "2024-05-01T10:00:00Z"));
            runSync(db().saveMessage("U1", mine("M", "regret", "2024-05-01T10:00:00Z")));
        }
        backend->clearRequests();
        notices.clear();
        // The hub's record grows over the cases, unlike the backend's, which is cleared above, so
        // the hub calls are counted as a difference.
        const auto hubBefore = invoked("DeleteMessage").size();
        // 404 passes as success: the message is already gone on the server, so the hub isn't
        // asked. 500 leaves the matter open and brings in the hub.
        backend->route("DELETE", "/DirectMessage/message",
                       c.restStatus == 200 ? FakeResponse::envelope(Json::object())
                                           : FakeResponse::json(c.restStatus, Json{{"message", "no"}}));
        dm().onInvoke("DeleteMessage", [fails = c.hubFails](const Hub::Invocation&) {
            return fails ? Hub::Reply::fail("hub says no") : Hub::Reply::none();
        });
        runSync(actions().performMessageDelete(*find("M"), true));
        settle();
        ASSERT_EQ(deletes().size(), 1);
        EXPECT_EQ(deletes()[0].query.toString(), "userId=U1&messageId=M&deleteForEveryone=true");
        // Without a removedBy the empty text stands in, as a std::string can't be built from a
        // null pointer; the both-fail case then expects one hub call, like the hub case.
        EXPECT_EQ(invoked("DeleteMessage").size() - hubBefore,
                  std::string(c.removedBy ? c.removedBy : "") == "rest" ? 0u : 1u);
        if (c.removedBy) {
            EXPECT_EQ(find("M"), nullptr);
            EXPECT_FALSE(hasRow(cached("P1"), "id", "M"));
            EXPECT_TRUE(notices.isEmpty());
        } else {
            // After two failures the message must stay in the thread and the cache, or the user
            // would lose sight of something that was not deleted.
            EXPECT_NE(find("M"), nullptr);
            EXPECT_TRUE(hasRow(cached("P1"), "id", "M"));
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices[0].startsWith("Failed to delete message: ")) << notices[0].toStdString();
            EXPECT_EQ(invoked("DeleteMessage").back().arguments, Json::array({"M", true}));
        }
    }
    EXPECT_NE(find("k"), nullptr);
}

TEST_F(MessageActionsTest, APeersMessageOffersOnlyDeleteForMeAndASelectionWithOneGetsThatDialogForAll)
{
    openWith({mine("m1", "a", "2024-05-01T10:00:00Z"), theirs("m2", "b", "2024-05-01T10:01:00Z")});
    std::vector<QVariantMap> dialogs;
    QObject::connect(&actions(), &MessageActions::dialogRequested, [&](const QVariantMap& d) { dialogs.push_back(d); });
    actions().chooseAction(keyOf("m2"), "delete");
    actions().chooseAction(keyOf("m1"), "delete");
    actions().enterSelectionMode(*find("m1"));
    screen->deleteSelected();
    // Adding a peer's message to the selection changes the dialog from deleteSelection to
    // deleteForMe, because deleting for everyone is offered just for the user's own messages.
    actions().toggleMessageSelection(*find("m2"));
    screen->deleteSelected();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0]["kind"], "deleteForMe");
    EXPECT_EQ(dialogs[0]["title"], "Delete message?");
    EXPECT_EQ(dialogs[1]["kind"], "deleteOwn");
    EXPECT_EQ(dialogs[1]["title"], "Delete Message");
    EXPECT_EQ(dialogs[2]["kind"], "deleteSelection");
    EXPECT_EQ(dialogs[2]["title"], "Delete 1 message(s)");
    EXPECT_EQ(dialogs[3]["kind"], "deleteForMe");
    EXPECT_EQ(dialogs[3]["title"], "Delete 2 messages?");
    EXPECT_EQ(dialogs[3]["keys"].toStringList().size(), 2);

    backend->route("DELETE", "/DirectMessage/message", FakeResponse::envelope(Json::object()));
    // The keys handed out with the dialog go back in unchanged, so the confirmed delete covers the
    // messages it was opened for. m1 is the user's own, yet it too is sent with
    // deleteForEveryone=false.
    actions().deleteForMe(dialogs[3]["keys"].toStringList());
    EXPECT_FALSE(actions().selectionMode());
    ASSERT_TRUE(waitUntil([&] { return deletes().size() == 2; }));
    for (const RecordedRequest& r : deletes())
        EXPECT_EQ(r.query.queryItemValue("deleteForEveryone"), "false");
}

// ---------------------------------------------------------------- messages still on their way

TEST_F(MessageActionsTest, ADeletedSendIsDeletedOnTheServerWhenItsConfirmationComesWithinTenSeconds)
{
    openWith({theirs("k", "keep", "2024-05-01T09:00:00Z")});
    backend->route("DELETE", "/DirectMessage/message", FakeResponse::envelope(Json::object()));
    const auto bubble = [](const char* local, const char* body) {
        return Json{{"localId", local},    {"from", "U1"},   {"to", "P1"},
                    {"body", body},        {"type", "text"}, {"timestamp", "2024-05-01T10:00:00Z"},
                    {"isDelivered", false}};
    };
    thread().insertOrUpdateMessage(bubble("local-1", "oops"));
    thread().insertOrUpdateMessage(bubble("local-2", "late"));
    // Neither bubble has a server id, so no request can go out yet. Each leaves the thread at
    // once, and its delete is kept pending with the for-everyone choice until a matching
    // confirmation arrives.
    runSync(actions().performMessageDelete(*find("local-1"), true));
    runSync(actions().performMessageDelete(*find("local-2"), false));
    EXPECT_EQ(find("local-1"), nullptr);
    EXPECT_EQ(find("local-2"), nullptr);
    EXPECT_TRUE(deletes().isEmpty());

    // Both bubbles are stamped 10:00:00. S2 with the body late is dated 11 seconds later and
    // misses the window, while S1 with the body oops is dated exactly 10 seconds later and is
    // taken, so the limit itself is included. The delete of local-2 therefore stays pending, which
    // is the count of 1 below.
    event("DirectMessageSent",
          Json{{"id", "S2"}, {"from", "U1"}, {"to", "P1"}, {"body", "late"}, {"timestamp", "2024-05-01T10:00:11Z"}});
    event("DirectMessageSent",
          Json{{"id", "S1"}, {"from", "U1"}, {"to", "P1"}, {"body", "oops"}, {"timestamp", "2024-05-01T10:00:10Z"}});
    ASSERT_TRUE(waitUntil([&] { return deletes().size() == 1; }));
    settle();
    ASSERT_EQ(deletes().size(), 1);
    EXPECT_EQ(deletes()[0].query.toString(), "userId=U1&messageId=S1&deleteForEveryone=true");
    EXPECT_EQ(actions().pendingDeleteCount(), 1);
    // Nothing of the deleted send comes back into the chat or the cache.
    EXPECT_EQ(find("S1"), nullptr);
    EXPECT_FALSE(hasRow(cached("P1"), "id", "S1"));
}

TEST_F(MessageActionsTest, ADeletedVoiceNoteIsDeletedWhenItsConfirmationComes)
{
    openWith({});
    backend->route("DELETE", "/DirectMessage/message", FakeResponse::envelope(Json::object()));
    // The body is empty, so there is no text to tell this note by; the voice confirmation dated
    // two seconds later still finds the pending delete.
    thread().insertOrUpdateMessage(Json{{"localId", "voice-1-1"},
                                        {"from", "U1"},
                                        {"to", "P1"},
                                        {"type", "voice"},
                                        {"audio", "AAAA"},
                                        {"body", ""},
                                        {"timestamp", "2024-05-01T10:00:00Z"}});
    runSync(actions().performMessageDelete(*find("voice-1-1"), false));
    event("DirectVoiceSent",
          Json{{"id", "V1"}, {"from", "U1"}, {"to", "P1"}, {"type", "voice"}, {"timestamp", "2024-05-01T10:00:02Z"}});
    ASSERT_TRUE(waitUntil([&] { return deletes().size() == 1; }));
    EXPECT_EQ(deletes()[0].query.queryItemValue("messageId"), "V1");
}

TEST_F(MessageActionsTest, ADeletedQueuedTextLeavesTheOutboxAndIsNeverSent)
{
    openWith({});
    // With the hub offline and negotiations failing, the text goes to the outbox and shows in the
    // chat with a localId that starts with obx-.
    runSync(dms().disconnect());
    dm().failNegotiations(100);
    composer().setText("never mind");
    runSync(composer().sendTextMessage());
    ASSERT_EQ(thread().messages().size(), 1u);
    const Json queued = thread().messages()[0];
    ASSERT_TRUE(QString::fromStdString(actionText(queued, "localId")).startsWith("obx-"));
    ASSERT_EQ(runSync(db().outboxAll("U1")).size(), 1u);
    runSync(actions().performMessageDelete(queued, true));
    ASSERT_TRUE(waitUntil([&] { return runSync(db().outboxAll("U1")).empty(); }));
    EXPECT_TRUE(thread().messages().empty());
    EXPECT_TRUE(cached("P1").empty());

    // The hub is back and the outbox is flushed, so a row that had survived the delete would be
    // sent now. The settle(200) gives such a send time to show.
    dm().failNegotiations(0);
    runSync(dms().connect());
    runSync(outbox().flush("U1"));
    settle(200);
    EXPECT_TRUE(invoked("SendMessage").empty());
}

// ---------------------------------------------------------------- conversations

TEST_F(MessageActionsTest, HidingTheOpenConversationClosesItAndReportsTheCallLogs)
{
    openWith({theirs("m1", "hi")});
    backend->route("DELETE", "/DirectMessage/conversation", FakeResponse::envelope(Json::object()));
    int found = 0;
    int removed = 0;
    QStringList asked;
    // found and removed are captured by reference, so the cases at the end change the answer
    // without installing a new deleter.
    actions().setCallLogDeleter([&](QString peer) -> QCoro::Task<MessageActions::CallLogDeletion> {
        asked << peer;
        co_return MessageActions::CallLogDeletion{found, removed};
    });
    ASSERT_TRUE(thread().chatOpen());
    // The spaces around the id are trimmed: the request, the deleter and the lookups below see P1.
    runSync(actions().deleteConversation(Json{{"userId", " P1 "}}, false));
    const auto requests = backend->requestsTo("DELETE", "/DirectMessage/conversation");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].query.toString(), "userId=U1&otherUserId=P1&deleteForEveryone=false");
    EXPECT_EQ(notices, QStringList{"Conversation hidden"});
    EXPECT_FALSE(thread().chatOpen());
    EXPECT_EQ(list().conversationOf("P1"), nullptr);
    EXPECT_TRUE(cached("P1").empty());
    for (const Json& c : runSync(db().getConversations("U1")))
        EXPECT_NE(actionText(c, "userId"), "P1");
    EXPECT_EQ(asked, QStringList{"P1"});
    EXPECT_FALSE(actions().isDeletingConversation("P1"));

    // f is the number of logs found and r the number removed: none of 2, 1 of 2, and both each
    // have their own wording. The last case also passes true for everyone, so its text covers both
    // changes at once.
    for (auto [f, r, expected] : {std::tuple{2, 0, "Conversation hidden; call logs could not be removed"},
                                  std::tuple{2, 1, "Conversation hidden; some call logs removed"},
                                  std::tuple{2, 2, "Conversation deleted and call logs deleted"}}) {
        found = f;
        removed = r;
        notices.clear();
        runSync(actions().deleteConversation(Json{{"userId", "P2"}}, r == 2));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(expected)});
    }
}

TEST_F(MessageActionsTest, ASecondDeleteOfAConversationWhileTheFirstRunsDoesNothingAndAFailureSaysSo)
{
    openWith({theirs("m1", "hi")});
    // The hold keeps the failing answer back, so the first delete is surely under way when the
    // second one is asked for; without it the first could end too soon and a second request would
    // be right.
    auto hold = std::make_shared<FakeHold>();
    backend->route("DELETE", "/DirectMessage/conversation",
                   FakeResponse::json(500, Json{{"message", "x"}}).heldBy(hold));
    actions().deleteConversationOf("P1", true);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(actions().isDeletingConversation("P1"));
    EXPECT_TRUE(screen->pane().data(screen->pane().index(0, 0), ConversationPaneModel::DeletingRole).toBool());
    // P1 is still marked as being deleted, so this call is dropped. One request and one notice at
    // the end prove it.
    actions().deleteConversationOf("P1", true);
    settle();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return !actions().isDeletingConversation("P1"); }));
    EXPECT_EQ(backend->requestsTo("DELETE", "/DirectMessage/conversation").size(), 1);
    EXPECT_EQ(notices, QStringList{MessageActions::kConversationFailed});
    // A failed request changes nothing here.
    EXPECT_NE(list().conversationOf("P1"), nullptr);
    EXPECT_TRUE(thread().chatOpen());
}

TEST_F(MessageActionsTest, DeletingTheLastVisibleMessageDropsTheConversationFromListAndCache)
{
    openWith({theirs("m1", "only one")});
    backend->route("DELETE", "/DirectMessage/message", FakeResponse::envelope(Json::object()));
    // m1 is the chat's one message, so deleting it leaves nothing to show and the conversation row
    // goes as well. The list and the cache may be updated after this call has returned, hence two
    // separate waits.
    runSync(actions().performMessageDelete(*find("m1"), false));
    ASSERT_TRUE(waitUntil([&] { return list().conversationOf("P1") == nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& c : runSync(db().getConversations("U1")))
            if (actionText(c, "userId") == "P1")
                return false;
        return true;
    }));
    // Unlike hiding a conversation, this leaves the chat open.
    EXPECT_TRUE(thread().chatOpen());
}

}  // namespace
