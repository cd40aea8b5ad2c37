// The messages screen's state against the fake backend and the fake
// direct-message hub over TLS on loopback, with a real chat cache file:
// start-up (session, profile, cached connections and conversations, the
// hub of the signed-in user, presence), the chat a route argument opens,
// reconnections and returns from the background, and what is left of the
// screen once it is gone.

#include "app/features/messages/presentation/unified_messages_screen_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <set>

#include "app/core/screen_registry.h"
#include "app/core/service_registry.h"
#include "app/design_system/app_theme.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/chat_view_service.h"
#include "app/observability/message_service.h"
#include "app/services/call_push_bridge.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

using Hub = FakeSignalRHub;
using Screen = UnifiedMessagesScreenState;

class MessagesScreenTest : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        auto fake = std::make_unique<FakeCallSource>();
        calls = fake.get();
        ServiceRegistry::current().provide<CallSource>(std::move(fake));
        backend->route("GET", "/user/get", [](const RecordedRequest& r) {
            const QString id = r.query.queryItemValue("userId");
            if (id == "U1")
                return FakeResponse::envelope(Json{{"firstName", "Uma"}, {"LastName", "One"}});
            if (id == "P9")
                return FakeResponse::envelope(Json{{"FirstName", ""}, {"lastName", ""}, {"Email", "p9@x.test"}});
            return FakeResponse::json(404, Json{{"success", false}, {"message", "not found"}});
        });
        dm().onInvoke("SendMessage", [](const Hub::Invocation&) { return Hub::Reply::none(); });
        dm().onInvoke("GetMessagesSince", [](const Hub::Invocation&) { return Hub::Reply::value(Json::array()); });
        dm().onInvoke("GetPresence", [this](const Hub::Invocation& i) {
            Json answer = Json::array();
            for (const Json& id : i.arguments[0])
                answer.push_back(Json{{"userId", id}, {"online", id == "P1"}});
            return presenceAnswers ? Hub::Reply::value(answer) : Hub::Reply::value(Json::array());
        });
    }

    void TearDown() override
    {
        screen.reset();
        // The application's hub outlives this test's clock and fake hub.
        if (DMSSignalRService* service = ServiceRegistry::current().find<DMSSignalRService>())
            runSync(service->disconnect());
        settle();
        HubFixture::TearDown();
    }

    Hub& dm() { return hub(QStringLiteral("/ConnectionsChatHub")); }
    ChatLocalDb& db() { return ServiceRegistry::current().get<ChatLocalDb>(); }
    DMSSignalRService& dms() { return ServiceRegistry::current().get<DMSSignalRService>(); }

    std::vector<Hub::Invocation> invoked(const QString& target)
    {
        std::vector<Hub::Invocation> out;
        for (const Hub::Invocation& i : dm().invocations())
            if (i.target == target)
                out.push_back(i);
        return out;
    }

    // Builds the screen as its view does and waits for start-up to end.
    void start(QVariant routeArguments = {})
    {
        screen = std::make_unique<Screen>();
        if (routeArguments.isValid())
            screen->setRouteArguments(routeArguments);
        screen->initState();
        ASSERT_TRUE(waitUntil([&] { return !screen->isInitializing() && dms().isConnected(); }));
        settle();
    }

    void seedChatWithP1()
    {
        runSync(db().saveConversations("U1",
                                       {Json{{"userId", "P1"},
                                             {"displayName", "old name"},
                                             {"lastMessage", "see you"},
                                             {"lastAt", "2024-05-01T10:05:00.000"}}}));
        runSync(db().saveMessages(
            "U1", "P1",
            {Json{{"id", "m1"}, {"from", "P1"}, {"to", "U1"}, {"body", "hi"}, {"timestamp", "2024-05-01T10:00:00Z"}},
             Json{{"id", "m2"},
                  {"from", "U1"},
                  {"to", "P1"},
                  {"body", "see you"},
                  {"timestamp", "2024-05-01T10:05:00Z"}}}));
    }

    // Opens P1's chat through the route argument (500 ms on the app clock).
    void openP1()
    {
        start(QVariantMap{{"openUserId", "P1"}});
        clock.advance(Screen::kRouteArgumentDelayMs);
        // Cache first, then what is newer from the hub.
        ASSERT_TRUE(waitUntil([&] { return screen->thread().messages().size() == 2; }));
        ASSERT_TRUE(waitUntil([&] { return invoked("GetMessagesSince").size() == 1; }));
        settle();
    }

    FakeCallSource* calls = nullptr;
    std::unique_ptr<Screen> screen;
    bool presenceAnswers = true;
};

TEST_F(MessagesScreenTest, StartUpReadsTheUserAndConnectsItsHubWithTheBearer)
{
    seedChatWithP1();
    runSync(db().saveContacts("U1", {Json{{"userId", "P1"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}));
    // Nothing to show and nothing stored: the row leaves the cache.
    runSync(db().saveConversations("U1", {Json{{"userId", "P2"}, {"displayName", "Ghost"}}}));

    start();
    ASSERT_EQ(dm().clients().size(), 1);
    EXPECT_EQ(dm().clients()[0].query.queryItemValue("userId"), "U1");
    EXPECT_EQ(dm().clients()[0].token, "tok-1");
    EXPECT_EQ(screen->currentUserId(), "U1");
    EXPECT_EQ(screen->firstName(), "Uma");
    EXPECT_EQ(screen->lastName(), "One");
    const auto profiles = backend->requestsTo("GET", "/user/get");
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].query.queryItemValue("userId"), "U1");

    ConversationListModel& list = screen->conversations();
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.data(list.index(0), ConversationListModel::LabelRole).toString(), "Mia Chen");
    const std::vector<Json> stored = runSync(db().getConversations("U1"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["userId"], "P1");

    ASSERT_TRUE(waitUntil([&] { return screen->presenceOf("P1").has_value(); }));
    EXPECT_TRUE(screen->presenceOf("P1")->online);
    EXPECT_GE(screen->peerActivityTick(), 1);
}

TEST_F(MessagesScreenTest, WithoutASessionNothingStartsAndNoHubIsAsked)
{
    AuthStorage::resetForTest();
    runSync(api_deps::clearSession());
    backend->clearRequests();
    screen = std::make_unique<Screen>();
    runSync(screen->init());
    settle();
    EXPECT_TRUE(screen->isInitializing());
    EXPECT_EQ(screen->currentUserId(), "");
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_EQ(dm().negotiateCount(), 0);
}

TEST_F(MessagesScreenTest, ARouteArgumentOpensTheChatFromTheCacheAfterHalfASecond)
{
    seedChatWithP1();
    start(QVariantMap{{"openUserId", "P1"}});
    clock.advance(Screen::kRouteArgumentDelayMs - 1);
    settle();
    EXPECT_FALSE(screen->thread().chatOpen());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return screen->thread().messages().size() == 2; }));
    EXPECT_EQ(screen->thread().activePeerId(), "P1");
    EXPECT_EQ(screen->thread().messages()[0]["id"], "m2");
    EXPECT_TRUE(ServiceRegistry::current().get<ChatViewService>().isViewingThread("P1"));
}

TEST_F(MessagesScreenTest, AnUnknownPeerOpensAnEmptyChatNamedByItsProfile)
{
    start(QVariantMap{{"openUserId", "P9"}});
    clock.advance(Screen::kRouteArgumentDelayMs);
    ASSERT_TRUE(waitUntil([&] { return screen->thread().chatOpen(); }));
    const Json& chat = *screen->thread().activeChat();
    EXPECT_EQ(chat["userId"], "P9");
    EXPECT_EQ(chat["displayName"], "p9@x.test");
    EXPECT_TRUE(screen->thread().messages().empty());
}

TEST_F(MessagesScreenTest, AReconnectionFlushesTheOutboxAndFetchesWhatTheOpenChatMissed)
{
    seedChatWithP1();
    openP1();
    const std::size_t sinceBefore = invoked("GetMessagesSince").size();
    dm().onInvoke("GetMessagesSince", [](const Hub::Invocation&) {
        return Hub::Reply::value(Json::array({{{"Id", "m3"},
                                               {"From", "P1"},
                                               {"To", "U1"},
                                               {"text", "missed"},
                                               {"CreatedDate", "2024-05-01T10:06:00Z"}}}));
    });

    dm().drop();
    ASSERT_TRUE(waitUntil([&] { return !dms().isConnected(); }));
    runSync(ServiceRegistry::current().get<ChatOutbox>().enqueueText("P1", "while away", "U1"));
    EXPECT_TRUE(invoked("SendMessage").empty());
    clock.runDue();
    ASSERT_TRUE(waitUntil([&] { return screen->thread().messages().size() == 3; }));

    const auto since = invoked("GetMessagesSince");
    ASSERT_EQ(since.size(), sinceBefore + 1);
    // The newest record's time, as an instant.
    EXPECT_EQ(since.back().arguments, Json::array({"P1", "2024-05-01T10:05:00.000Z"}));
    ASSERT_TRUE(waitUntil([&] { return invoked("SendMessage").size() == 1; }));
    EXPECT_EQ(invoked("SendMessage")[0].arguments[1], "while away");
    EXPECT_EQ(screen->thread().messages()[0]["body"], "missed");
    // The fetched record reached the cache.
    ASSERT_TRUE(waitUntil([&] { return runSync(db().getMessagesCount("U1", "P1")) == 3; }));
}

struct LifecycleCase {
    const char* name;
    AppLifecycleState before;
    bool syncs;
};

class MessagesLifecycle : public MessagesScreenTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(MessagesLifecycle, OnlyAReturnFromTheBackgroundSyncsAndFlushes)
{
    seedChatWithP1();
    openP1();
    settle();
    // A queued text while the hub is up but the outbox is idle.
    runSync(db().outboxEnqueue("obx-1-1", Json{{"body", "queued"}}, "P1", "U1"));
    const std::size_t since = invoked("GetMessagesSince").size();

    screen->didChangeAppLifecycleState(GetParam().before);
    screen->didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle(200);
    EXPECT_EQ(invoked("GetMessagesSince").size(), since + (GetParam().syncs ? 1 : 0));
    EXPECT_EQ(invoked("SendMessage").size(), GetParam().syncs ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(States, MessagesLifecycle,
                         ::testing::Values(LifecycleCase{"paused", AppLifecycleState::paused, true},
                                           LifecycleCase{"hidden", AppLifecycleState::hidden, true},
                                           LifecycleCase{"inactive", AppLifecycleState::inactive, false}),
                         [](const ::testing::TestParamInfo<LifecycleCase>& info) { return info.param.name; });

// While a call is minimised, going to the background and coming back each
// rebuild its view; without a call, coming back rebuilds nothing.
TEST_F(MessagesScreenTest, PauseAndResumeWhileACallIsMinimisedRebuildTheView)
{
    start();
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("P1");
    calls->set();
    screen->minimizeCall();
    settle();
    QSignalSpy rebuilt(screen.get(), &Screen::changed);
    for (AppLifecycleState state : {AppLifecycleState::inactive, AppLifecycleState::resumed}) {
        rebuilt.clear();
        screen->didChangeAppLifecycleState(state);
        EXPECT_GE(rebuilt.count(), 1) << int(state);
    }
    calls->phase_ = CallPhase::idle;
    calls->set();
    settle();
    rebuilt.clear();
    screen->didChangeAppLifecycleState(AppLifecycleState::inactive);
    screen->didChangeAppLifecycleState(AppLifecycleState::resumed);
    EXPECT_EQ(rebuilt.count(), 0);
}

TEST_F(MessagesScreenTest, PresenceAsksForTheFirstHundredDistinctIdsOnce)
{
    start();
    const std::size_t before = invoked("GetPresence").size();
    std::vector<Json> rows;
    rows.push_back(Json{{"userId", ""}});
    for (int i = 0; i < 150; ++i) {
        rows.push_back(Json{{"userId", QStringLiteral("p%1").arg(i).toStdString()}});
        if (i == 3)
            rows.push_back(Json{{"userId", "p0"}});
    }
    screen->conversations().setConversations(rows);
    runSync(screen->fetchPresenceForConversations());

    const auto asked = invoked("GetPresence");
    ASSERT_EQ(asked.size(), before + 1);
    const Json ids = asked.back().arguments[0];
    ASSERT_EQ(ids.size(), 100u);
    EXPECT_EQ(ids.front(), "p0");
    EXPECT_EQ(ids.back(), "p99");
    EXPECT_EQ(std::set<Json>(ids.begin(), ids.end()).size(), 100u);
    EXPECT_TRUE(screen->presenceOf("p42").has_value());

    // An empty answer leaves what was known; nothing to ask asks nothing.
    presenceAnswers = false;
    const int tick = screen->peerActivityTick();
    runSync(screen->fetchPresence({"p42"}));
    EXPECT_EQ(screen->peerActivityTick(), tick);
    EXPECT_TRUE(screen->presenceOf("p42").has_value());
    runSync(screen->fetchPresence({"", ""}));
    EXPECT_EQ(invoked("GetPresence").size(), before + 2);
}

TEST_F(MessagesScreenTest, AfterTheScreenIsGoneHubEventsReachNothingAndTheHubStaysUp)
{
    seedChatWithP1();
    openP1();
    const Json live = Json::array({{{"id", "m4"}, {"from", "P1"}, {"to", "U1"}, {"body", "live"}}});
    dm().invokeClient("DirectMessageReceived", live);
    ASSERT_TRUE(waitUntil([&] { return screen->thread().messages().size() == 3; }));
    EXPECT_TRUE(screen->thread().entranceKeys().contains("m4"));

    screen.reset();
    EXPECT_FALSE(ServiceRegistry::current().get<ChatViewService>().isViewing());
    EXPECT_FALSE(CallPushBridge::isCallPageVisible());
    dm().invokeClient("DirectMessageReceived", Json::array({{{"id", "m5"}, {"from", "P1"}, {"to", "U1"}}}));
    dm().invokeClient("DirectMessageReceived", live);
    settle(200);
    EXPECT_TRUE(dms().isConnected());
    EXPECT_EQ(dm().connectedCount(), 1);
    EXPECT_EQ(dm().closesReceived(), 0);
}

TEST_F(MessagesScreenTest, TheViewShowsTheFrameTheBannerAndTheCachedNames)
{
    casoru::testing::DesignFixture design;
    runSync(db().saveContacts("U1", {Json{{"userId", "P1"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}));
    runSync(db().saveConversations(
        "U1",
        {Json{{"userId", "P1"}, {"lastMessage", "See you at 8"}, {"lastAt", "2024-05-01T10:05:00.000"}},
         Json{{"userId", "P2"},
              {"displayName", "  "},
              {"email", "leo@casoru.test"},
              {"lastMessage", "<b>Thanks!</b>"},
              {"lastAt", "2024-05-01T09:00:00.000"}}}));
    casoru::testing::QmlHarness harness;
    const QByteArray qml = "import QtQuick\nLoader { source: \"" +
        ScreenRegistry::urlFor("UnifiedMessagesScreen").toString().toUtf8() + "\" }";
    QQuickItem* loader = harness.show(qml, {900, 640});
    ASSERT_NE(loader, nullptr);
    auto* page = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(page, nullptr);
    page->setSize({900, 640});
    auto* st = page->property("screenState").value<Screen*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(waitUntil([&] { return st->conversations().count() == 2; }));
    harness.settle();
    using casoru::testing::QmlHarness;
    EXPECT_EQ(QmlHarness::find(page, "appBarTitle")->property("text").toString(), "Messages");
    EXPECT_FALSE(QmlHarness::find(page, "messagesLoadingPage")->isVisible());
    QQuickItem* second = QmlHarness::find(page, "conversationRow:1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(QmlHarness::find(second, "conversationName")->property("text").toString(), "leo@casoru.test");
    EXPECT_FALSE(QmlHarness::find(second, "conversationUnread")->isVisible());
    st->conversations().setUnreadCount("P1", 3);
    harness.settle();
    QQuickItem* unread = QmlHarness::find(QmlHarness::find(page, "conversationRow:0"), "conversationUnread");
    EXPECT_TRUE(unread->isVisible());
    EXPECT_EQ(QmlHarness::find(unread, "badgeText")->property("text").toString(), "3");
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "messages_tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "messages_tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "messages_horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "messages_horizon_dark"}}) {
        casoru::testing::DesignFixture::use(d, p, mode);
        harness.settle();
        harness.saveScreenshot(QString::fromLatin1(name));
    }
}

TEST_F(MessagesScreenTest, TheSearchFieldShowsOnceTheListIsScrolledPastFiftyPixels)
{
    Screen st;
    for (auto [offset, shown] : {std::pair{10.0, false}, std::pair{50.0, false}, std::pair{51.0, true},
                                 std::pair{400.0, true}, std::pair{50.0, false}})
        EXPECT_EQ((st.handleListScroll(offset), st.showConversationSearch()), shown) << offset;
}

TEST_F(MessagesScreenTest, EnsureConnectedConnectsAHubThatIsDown)
{
    start();
    runSync(dms().disconnect());
    ASSERT_FALSE(dms().isConnected());
    EXPECT_TRUE(runSync(screen->ensureDmsConnected()));
    EXPECT_TRUE(dms().isConnected());
}

}  // namespace

namespace {

TEST_F(MessagesScreenTest, TheCallViewsHangUpEndsTheCallThenFetchesTheHistoryOrSaysWhyNot)
{
    QObject noticeHost;
    MessageService::instance()->attachHost(&noticeHost);
    backend->route("GET", "/Call/logs", FakeResponse::envelope(Json::array()));
    start();
    calls->phase_ = CallPhase::inCall;
    calls->peer_ = QStringLiteral("P1");
    calls->set();
    const auto historyFetches = [&] { return backend->requestsTo("GET", "/Call/logs").size(); };

    screen->endCall();
    ASSERT_TRUE(waitUntil([&] { return calls->endedCalls_ == 1; }));
    EXPECT_EQ(calls->phase(), CallPhase::idle);
    // The calls tab fetches on its own when the call ends; the hang-up's
    // fetch comes 800 ms after the end, once the server has logged the call.
    clock.advance(799);
    settle();
    const auto before = historyFetches();
    clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return historyFetches() == before + 1; }));

    calls->failEnd_ = QStringLiteral("the hub is gone");
    runSync(screen->runEndCall());
    EXPECT_EQ(MessageService::instance()->text(), "Failed to end call: the hub is gone");
    MessageService::instance()->attachHost(nullptr);
}

}  // namespace
