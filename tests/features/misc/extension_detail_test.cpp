// The extension detail page against a plug on loopback that checks the
// account's LAN signature: what the plug's socket list reads as, what a
// switch sends and when it moves back, and the addresses and keys that send
// nothing; then the page itself on the offscreen platform.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/core/row_list_model.h"
#include "app/core/service_registry.h"
#include "app/features/misc/presentation/extension_detail_screen_state.h"
#include "app/services/lan/lan_credentials.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_lan_device.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// SetUp gives this same text to the account's store and to the plug; a signature checks out only
// while both sides hold the same key.
const QString kKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");

// A case sets the plug's handler, opens a state on plug.host() and then reads both ends: the state
// for what the page knows, plug.requests() for what was really sent.
class ExtensionDetail : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        secure->data()[LanCredentials::idKeyFor("u1")] = "K1";
        secure->data()[LanCredentials::pskKeyFor("u1")] = kKey;
        plug.setKey("K1", kKey);
        // With the backend answering 404, the store is the only source of a key, so a case that
        // removes the stored entries really has none.
        backend->route("GET", "/account/lan-key", FakeResponse::json(404, Json::object()));
    }
    QVariantMap args(const QString& host, const QString& name = QStringLiteral("Desk plug")) const
    {
        return {{"deviceId", "A1"}, {"localIP", host}, {"deviceName", name}};
    }
    // The plug answers GET "/socket" with body once the request is signed.
    void answerList(QByteArray body, int status = 200)
    {
        // body and status are captured by value because the handler runs after answerList has
        // returned.
        plug.setHandler([body, status](const LanRequest& r) {
            // Signing is checked before method and path, so a list that loads also shows that the
            // request was signed.
            if (!r.authorized)
                return LanAnswer::withStatus(401);
            if (r.method == "GET" && r.path == "/socket")
                return LanAnswer::withStatus(status, body);
            return LanAnswer::withStatus(200);
        });
    }

    FakeLanDevice plug;
};

TEST_F(ExtensionDetail, TheSocketListAsThePlugReportsIt)
{
    struct Case {
        const char* answer;
        int status;
        QList<ExtensionSocket> sockets;  // empty with failure set: the load fails
        bool fails;
    };
    // Missing fields are filled from the entry's 1-based position: the second entry has only isOn
    // and reads as id 2, Socket 2, pin 2. A numeric id becomes text, name also fills a missing
    // socketName, and the text "true" does not switch a socket on. A null pin counts as missing,
    // but a pin of "3" or 2.5 fails the whole list.
    const Case cases[] = {
        {R"([{"id":4}])", 200, {{"4", "Socket 1", "", false, 1}}, false},
        {R"([{"socketName":"Lamp","name":"Desk lamp","status":true,"pinNumber":7},{"isOn":true},{"name":"Fan","enabled":"true","pin":null}])",
         200,
         {{"1", "Lamp", "Desk lamp", true, 7}, {"2", "Socket 2", "", true, 2}, {"3", "Fan", "Fan", false, 3}},
         false},
        // The body counts whatever the status.
        {"[]", 500, {}, false},
        {R"({"sockets":[]})", 200, {}, true},
        {R"([{"pin":"3"}])", 200, {}, true},
        {R"([{"pin":2.5}])", 200, {}, true},
        {R"([1,2])", 200, {}, true},
        {"not json", 200, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answerList(c.answer, c.status);
        // Drops what the previous case recorded, so the count of one and index 0 below belong to
        // this load.
        plug.clearRequests();
        ExtensionDetailScreenState st;
        runSync(st.openNow(args(plug.host())));
        EXPECT_FALSE(st.loading());
        ASSERT_EQ(plug.requests().size(), 1);
        EXPECT_TRUE(plug.requests()[0].authorized);
        EXPECT_EQ(plug.requests()[0].method, "GET");
        EXPECT_EQ(plug.requests()[0].path, "/socket");
        EXPECT_EQ(st.hasError(), c.fails) << st.error().toStdString();
        EXPECT_EQ(st.socketList(), c.sockets);
    }
    // The row a card shows: the plug's own name first, else the label.
    answerList(R"([{"socketName":"Lamp","name":"Desk lamp"},{"pinNumber":9}])");
    ExtensionDetailScreenState st;
    // With an empty device name the title falls back to "Extension".
    runSync(st.openNow(args(plug.host(), QString())));
    EXPECT_EQ(st.title(), "Extension");
    // The cast is unchecked and holds only while socketsModel() really returns a RowListModel.
    const auto& rows = static_cast<RowListModel*>(st.socketsModel())->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("title").toString(), "Desk lamp");
    // The second entry has no name of its own, so its title comes from its position while the pin
    // stays the reported 9.
    EXPECT_EQ(rows[1].value("title").toString(), "Socket 2");
    EXPECT_EQ(rows[1].value("pinText").toString(), "Pin: 9");
}

TEST_F(ExtensionDetail, ASwitchMovesAtOnceAndBackWhenThePlugRefuses)
{
    // The handler captures both variables by reference, so assigning them later changes the answer
    // to the next post without a new handler.
    int statusAnswer = 200;
    bool hang = false;
    plug.setHandler([&](const LanRequest& r) {
        if (!r.authorized)
            return LanAnswer::withStatus(401);
        if (r.method == "GET")
            return LanAnswer::withStatus(200, R"([{"id":4}])");
        return hang ? LanAnswer::hanging() : LanAnswer::withStatus(statusAnswer);
    });
    ExtensionDetailScreenState st;
    runSync(st.openNow(args(plug.host())));
    ASSERT_EQ(st.socketList().size(), 1);

    runSync(st.toggleNow(0, true));
    // Index 0 is the list load and index 1 the switch's post.
    ASSERT_EQ(plug.requests().size(), 2);
    const LanRequest& post = plug.requests()[1];
    EXPECT_TRUE(post.authorized);
    EXPECT_EQ(post.path, "/status");
    EXPECT_EQ(post.header("content-type"), "application/json");
    // The post names the socket by its reported id 4, not by the row index 0 given to toggleNow,
    // and compares as text, so key order counts.
    EXPECT_EQ(post.body, R"({"socketId":"4","socketName":"Socket 1","pinNumber":1,"status":true})");
    EXPECT_TRUE(st.socketList()[0].on);

    statusAnswer = 500;
    runSync(st.toggleNow(0, false));
    // Off was asked for and refused with 500, so the switch is back on; a refused switch does not
    // set the page's error.
    EXPECT_TRUE(st.socketList()[0].on);
    EXPECT_FALSE(st.hasError());

    // No answer within 5 s on the application clock.
    hang = true;
    // Spawned instead of run to its end: the plug never answers, and the time limit passes only
    // when this test advances the clock.
    spawnGuarded(st.toggleNow(0, false));
    // The fourth request follows the list load and two posts. Waiting for it proves the switch
    // already reads off while the answer is outstanding.
    ASSERT_TRUE(eventually([&] { return plug.requests().size() == 4; }));
    EXPECT_FALSE(st.socketList()[0].on);
    // One millisecond short of the limit nothing may change; the next single millisecond makes
    // 5000 and ends the wait.
    clock.advance(4999);
    EXPECT_FALSE(st.socketList()[0].on);
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return st.socketList()[0].on; }));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ExtensionDetail, NothingGoesToAPublicAddressOrUnsigned)
{
    // The plug would answer with a valid empty list, so the errors below come from the address and
    // not from a bad reply.
    answerList("[]");
    for (const QString& host :
         {QStringLiteral("8.8.8.8"), QStringLiteral("example.com"), QString(), QStringLiteral("user@127.0.0.1")}) {
        ExtensionDetailScreenState st;
        runSync(st.openNow(args(host)));
        EXPECT_TRUE(st.hasError()) << host.toStdString();
        EXPECT_TRUE(st.socketList().isEmpty());
    }
    // Counts connections rather than requests, so even one opened without sending anything would
    // show.
    EXPECT_EQ(plug.connectionCount(), 0);

    // Without the account's LAN key: a failure, not an unsigned request.
    secure->data().remove(LanCredentials::idKeyFor("u1"));
    secure->data().remove(LanCredentials::pskKeyFor("u1"));
    // Replaces the registered credentials object, so the next load starts with one that has not
    // yet read the removed entries.
    ServiceRegistry::current().provide(std::make_unique<LanCredentials>());
    ExtensionDetailScreenState st;
    runSync(st.openNow(args(plug.host())));
    EXPECT_TRUE(st.hasError());
    EXPECT_EQ(plug.connectionCount(), 0);
    // The missing key is asked for once, and the 404 from SetUp ends the load. The refused
    // addresses above caused no lookup either.
    EXPECT_EQ(backend->requestsTo("GET", "/account/lan-key").size(), 1);
}

TEST_F(ExtensionDetail, ThePageShowsTheSocketsOrTheFailure)
{
    casoru::testing::DesignFixture design;
    answerList(R"([{"socketName":"Lamp","status":true,"pin":4},{"name":"Fan","pin":5}])");
    harness();
    // The route carries the same three argument keys as args(), with the plug's address spliced in
    // as QML text.
    const QByteArray qml = "import QtQuick\nimport Casoru.Features\nExtensionDetailScreen { route: ({ arguments: "
                           "{ deviceId: \"A1\", localIP: \"" +
        plug.host().toUtf8() + "\", deviceName: \"Desk plug\" } }) }";
    QQuickItem* page = harness().show(qml, {720, 560});
    ASSERT_NE(page, nullptr);
    auto* st = page->property("screenState").value<ExtensionDetailScreenState*>();
    ASSERT_TRUE(eventually([&] { return !st->loading(); }));
    harness().settle();
    EXPECT_EQ(find(page, "appBarTitle")->property("text").toString(), "Desk plug");
    // Neither socket reports an id, so the cards are named by position, 1 and 2.
    QQuickItem* lamp = find(page, "extensionSocket:1");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(find(lamp, "socketTitle")->property("text").toString(), "Lamp");
    EXPECT_EQ(find(lamp, "socketPin")->property("text").toString(), "Pin: 4");
    EXPECT_TRUE(find(lamp, "socketSwitch")->property("value").toBool());
    EXPECT_EQ(find(find(page, "extensionSocket:2"), "socketTitle")->property("text").toString(), "Fan");
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness().settle();
        harness().saveScreenshot(QStringLiteral("extension_detail_") + name);
    }

    // Fan reports no state and reads as off, so one tap asks for true. The list load was the first
    // request, this post is the second.
    harness().tap(find(find(page, "extensionSocket:2"), "socketSwitch"));
    ASSERT_TRUE(eventually([&] { return plug.requests().size() == 2; }));
    EXPECT_EQ(plug.requests()[1].body, R"({"socketId":"2","socketName":"Fan","pinNumber":5,"status":true})");

    // An unreachable plug: its failure in place of the list.
    answerList("{}");
    // The plug answers 200 with an object where an array is expected, which fails the load.
    // Without a deviceName the same state is reused for another address argument.
    st->open(QVariantMap{{"localIP", plug.host()}});
    // The first load left loading false, so the wait also needs the error to be set before it can
    // end.
    ASSERT_TRUE(eventually([&] { return !st->loading() && st->hasError(); }));
    harness().settle();
    QQuickItem* error = find(page, "extensionError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(find(page, "extensionSockets")->isVisible());
    EXPECT_EQ(error->property("text").toString(), st->error());
    harness().saveScreenshot("extension_detail_failure");
}

}  // namespace
