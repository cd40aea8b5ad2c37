/*
 * Runs the whole logout sequence through LogoutScreenState::logout and then inspects what it
 * leaves behind. The fixture saves accounts, seeds a chat database on disk and records each
 * teardown step, while a fake backend answers the token call. The cases cover a second account
 * taking over, a backend that gives no answer, and a screen closed in the meantime. Accounts have
 * to be added and one of them made active before logout starts. The checks read the stores, the
 * session and the navigator directly, not just the returned route.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>

#include "app/features/auth/presentation/logout_screen_state.h"
#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/services/call_manager.h"
#include "app/services/chat_local_db.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/widgets/account_switch.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// seedChat puts one row per owner into each of these tables and rowsOf counts them, so a table
// added here also needs an insert there.
const char* const kOwnedTables[] = {"conversations", "messages",   "starred_messages", "outbox",
                                    "contacts",      "chat_rooms", "chat_messages"};

class Logout : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        AccountStore::setPushReRegistrationHook([](const QString&) {});
        // The observer captures this, which is why TearDown has to clear it while the fixture
        // still exists.
        AccountTeardown::setStepObserverForTests([this](const QString& step) { steps << step; });
        backend->route("POST", "/token/logout", FakeResponse::json(200, {{"success", true}}));
    }
    void TearDown() override
    {
        AccountTeardown::setStepObserverForTests({});
        AccountStore::setPushReRegistrationHook({});
        ApiFixture::TearDown();
    }

    // Every token is built from the id, so account A holds access-A, refresh-A and provider-A, and
    // an assertion can tell whose token was sent.
    void addAccount(const QString& id)
    {
        SavedAccount a;
        a.userId = id;
        a.displayName = "User " + id;
        a.token = "access-" + id;
        a.refreshToken = "refresh-" + id;
        a.provider = "microsoft";
        a.providerToken = "provider-" + id;
        runSync(AccountStore::addOrUpdateAccount(a));
    }

    // Rows of `owner` in every table of the chat database.
    static void seedChat(const std::string& owner)
    {
        {
            // The inner block destroys this object before the second connection below opens the
            // same file.
            ChatLocalDb chat;  // creates the file with its schema
            runSync(chat.database());
        }
        SQLite::Database db(ChatLocalDb::defaultPath().toStdString(), SQLite::OPEN_READWRITE);
        // The two owners name each other as peer. A's rows have userId A and otherUserId B, B's
        // rows the reverse, so a wipe of A that matched on the wrong column would show up as
        // missing rows of B.
        const std::string peer = owner == "A" ? "B" : "A";
        auto exec = [&](const std::string& sql) { db.exec(sql); };
        exec("INSERT INTO conversations (userId, otherUserId, displayName, updatedAt) VALUES ('" + owner + "', '" +
             peer + "', 'x', 1)");
        // The id carries the owner, giving m-A and m-B, and the starred row below refers to the
        // same id.
        exec("INSERT INTO messages (id, userId, otherUserId, fromUserId, toUserId, type, timestamp) VALUES ('m-" +
             owner + "', '" + owner + "', '" + peer + "', '" + owner + "', '" + peer + "', 'text', 1)");
        exec("INSERT INTO starred_messages (userId, messageId, otherUserId, starredAt) VALUES ('" + owner + "', 'm-" +
             owner + "', '" + peer + "', 1)");
        exec("INSERT INTO outbox (clientMsgId, userId, toUserId, kind, payload, createdAt) VALUES ('c-" + owner +
             "', '" + owner + "', '" + peer + "', 'text', '{}', 1)");
        exec("INSERT INTO contacts (ownerUserId, userId, updatedAt) VALUES ('" + owner + "', '" + peer + "', 1)");
        exec("INSERT INTO chat_rooms (id, userId, createdDate, updatedAt) VALUES ('room-" + owner + "', '" + owner +
             "', 1, 1)");
        exec("INSERT INTO chat_messages (id, chatRoomId, userId, role, createdDate) VALUES ('cm-" + owner +
             "', 'room-" + owner + "', '" + owner + "', 'user', 1)");
    }

    // Rows per table, read through a connection of its own.
    static std::map<std::string, int> rowsOf(const std::string& owner)
    {
        SQLite::Database db(ChatLocalDb::defaultPath().toStdString(), SQLite::OPEN_READONLY);
        std::map<std::string, int> out;
        for (const char* table : kOwnedTables) {
            // In contacts the userId column holds the other person. Counting on it would credit
            // B's contact entry for A to A, and the check for zero rows would fail after a correct
            // wipe.
            const std::string column = std::string(table) == "contacts" ? "ownerUserId" : "userId";
            SQLite::Statement q(db, "SELECT COUNT(*) FROM " + std::string(table) + " WHERE " + column + " = ?");
            q.bind(1, owner);
            q.executeStep();
            out[table] = q.getColumn(0).getInt();
        }
        return out;
    }

    QStringList steps;
};

TEST_F(Logout, OneOfTwoAccountsSignsOutAndTheOtherTakesOver)
{
    addAccount("A");
    addAccount("B");
    ASSERT_TRUE(runSync(AccountStore::setActive("A")));
    seedChat("A");
    seedChat("B");
    runSync(SecureCredentials::saveForUser("A", "ann", "pa55"));
    runSync(SecureCredentials::saveForUser("B", "bob", "hunter2"));
    runSync(MqttService::instance().connect());
    // The pointer stays in scope until the test ends, so a live count of zero further down comes
    // from the teardown and not from the hub's destruction.
    std::unique_ptr<SignalRService> hub(SignalRService::create());
    CameraWebRTCManager::markSharedHubSetUp();
    navigator.pushNamed("/dashboard");
    navigator.pushNamedAndRemoveAll("/dashboard/logout");

    // The callback tells logout whether its screen is still shown; true lets it navigate.
    const QString route = runSync(LogoutScreenState::logout([] { return true; }));

    EXPECT_EQ(route, "/dashboard");
    const auto logouts = backend->requestsTo("POST", "/token/logout");
    ASSERT_EQ(logouts.size(), 1);
    // The request has to carry A's tokens although B is active by the time these lines run.
    EXPECT_EQ(logouts.at(0).json.value("userId", std::string()), "A");
    EXPECT_EQ(logouts.at(0).json.value("refreshToken", std::string()), "refresh-A");
    EXPECT_EQ(logouts.at(0).json.value("provider", std::string()), "microsoft");
    EXPECT_EQ(logouts.at(0).json.value("providerToken", std::string()), "provider-A");

    for (const auto& [table, n] : rowsOf("A"))
        EXPECT_EQ(n, 0) << table;
    // Exactly one row was seeded per table, so 1 means B's data was neither removed nor
    // duplicated.
    for (const auto& [table, n] : rowsOf("B"))
        EXPECT_EQ(n, 1) << table;

    EXPECT_FALSE(secure->data().contains("sc_user:A"));
    EXPECT_FALSE(secure->data().contains("sc_pass:A"));
    EXPECT_TRUE(secure->data().contains("sc_pass:B"));

    // Every live connection of A was released before B became active.
    EXPECT_EQ(steps, AccountTeardown::stepNames());
    EXPECT_FALSE(MqttService::instance().isWanted());
    EXPECT_EQ(SignalRService::liveCount(), 0);
    EXPECT_FALSE(CameraWebRTCManager::sharedHubSetUp());

    const auto remaining = runSync(AccountStore::listAccounts());
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining.at(0).userId, "B");
    EXPECT_EQ(session().userId.value_or(""), "B");
    EXPECT_EQ(session().token.value_or(""), "access-B");
    // The stack holds the dashboard alone, so the logout page cannot be reached by going back.
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
}

TEST_F(Logout, TheLastAccountEndsOnTheLoginScreenEvenWhenTheBackendNeverAnswers)
{
    // Under the virtual clock the timeout passes when the test advances it, without a real wait.
    casoru::testing::VirtualClock clock;
    addAccount("A");
    ASSERT_TRUE(runSync(AccountStore::setActive("A")));
    // The request is recorded but gets no answer, which leaves logout waiting for its timeout.
    backend->route("POST", "/token/logout", [](const casoru::testing::RecordedRequest&) {
        FakeResponse r;
        r.hang = true;
        return r;
    });
    navigator.pushNamedAndRemoveAll("/dashboard/logout");

    std::optional<QString> route;
    // runSync would block here until logout finished, and the clock could not be advanced
    // meanwhile. The sequence is therefore spawned, and route stays empty until it ends.
    spawnGuarded(
        [&route]() -> QCoro::Task<> {
            std::function<bool()> shown = [] { return true; };
            auto sequence = LogoutScreenState::logout(std::move(shown));
            route = co_await sequence;
        },
        "test");
    // Waiting for the recorded request proves that logout has reached the backend call before time
    // moves on. The empty route checked next then means it is still waiting for the answer.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/token/logout").size() == 1; }));
    EXPECT_FALSE(route.has_value());
    clock.advance(kLogoutTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return route.has_value(); }));

    EXPECT_EQ(*route, "/login");
    // The local sign-out must be complete even though the backend confirmed nothing.
    EXPECT_TRUE(runSync(AccountStore::listAccounts()).isEmpty());
    EXPECT_FALSE(session().token.has_value());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
}

TEST_F(Logout, AClosedScreenStillSignsOutButDoesNotNavigate)
{
    addAccount("A");
    ASSERT_TRUE(runSync(AccountStore::setActive("A")));
    navigator.pushNamedAndRemoveAll("/dashboard/profile");
    // Snapshot of the page stack, compared at the end to prove that nothing was pushed or removed.
    const QStringList pages = navigator.routeNames();

    // With the callback returning false the route is still computed and returned, but not
    // navigated to.
    const QString route = runSync(LogoutScreenState::logout([] { return false; }));

    EXPECT_EQ(route, "/login");
    EXPECT_FALSE(session().userId.has_value());
    EXPECT_EQ(navigator.routeNames(), pages);
}

}  // namespace
}  // namespace casoru
