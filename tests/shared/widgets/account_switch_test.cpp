/*
 * Runs switching, adding and removing accounts through AccountHeaderState against a fake backend.
 * The fixture signs in account A, starts the services it holds, and records each teardown step by
 * name, so a test can compare the order and then look at the services themselves. Through `onStep`
 * a test can act in the middle of a teardown, which is how a second switch and a vanishing account
 * are staged. A refusal before the teardown leaves `steps` empty; one after it shows the full
 * list. Two tests at the end cover picture addresses and avatar letters without the fixture.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <memory>

#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/cameras/data/camera_webrtc_manager.h"
#include "app/features/cameras/presentation/cameras_screen.h"
#include "app/observability/message_service.h"
#include "app/services/call_history_store.h"
#include "app/services/call_manager.h"
#include "app/services/caller_name_cache.h"
#include "app/services/camera_frame_service.h"
#include "app/services/mqtt_service.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/widgets/account_header.h"
#include "app/shared/widgets/account_switch.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_signalr_hub.h"

namespace casoru {
namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// Tests compare the recorded steps with this whole list, so adding, renaming or moving a teardown
// step means changing it here too. The first entry is also the moment at which tests interfere
// with a running teardown.
const QStringList kTeardownOrder = {
    "SignalRService.disconnectAll",
    "CameraFrameService.disconnect",
    "LocalCameraHostService.dispose",
    "BackgroundFaceDetectionService.stop",
    "MqttService.disconnect",
    "CallManager.reconnectForAccountSwitch",
    "DMSSignalRService.disconnect",
    "CamerasScreen.clearImageCaches",
    "CameraWebRTCManager.disposeSharedHubForAccountSwitch",
    "AiHostService.stop",
    "QbxKnowledgeService.forgetDeviceText",
    "AiProviderApi.forgetAccount",
    "LocalAiRunnerService.stop",
    "AttachmentDownloadManager.removeMediaFolder",
    "CallerNameCache.clear",
    "CallerIdentityResolver.reset",
    "CallHistoryStore.reset",
    "UnreadService.reset",
};

class AccountSwitch : public casoru::testing::ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        AccountStore::setPushReRegistrationHook([](const QString&) {});
        // The observer captures this fixture, so TearDown has to clear it. A step is recorded
        // before `onStep` hears of it.
        AccountTeardown::setStepObserverForTests([this](const QString& step) {
            steps << step;
            if (onStep)
                onStep(step);
        });
        MessageService::instance()->attachHost(&noticeHost);
        // The message service outlives a test, so text left by an earlier one is dropped here.
        MessageService::instance()->dismiss();
        backend->route("POST", "/token/logout", FakeResponse::json(200, {{"success", true}}));
        // The new access token is built from the refresh token that was sent, so
        // `access-after-refresh-B` in the session proves that B's token was used for the renewal.
        backend->route("POST", "/token/refresh", [](const casoru::testing::RecordedRequest& r) {
            const std::string refresh = r.json.value("refreshToken", std::string());
            // As the backend answers: the renewed token says when it ends,
            // so that the services starting for the new account use it.
            return FakeResponse::envelope({{"token", "access-after-" + refresh},
                                           {"refreshToken", refresh},
                                           {"expireDate", isoIn(3600 * 1000).toStdString()},
                                           {"refreshTokenExpireDate", isoIn(30LL * 24 * 3600 * 1000).toStdString()},
                                           {"userId", refresh == "refresh-B" ? "B" : "A"}});
        });

        // The call engine's hub and its ICE servers answer, as the backend's
        // do: a refused hub would renew the token on its own.
        callHub = std::make_unique<casoru::testing::FakeSignalRHub>(*backend, QStringLiteral("/CallHub"));
        backend->route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));

        addAccount("A", "Ann Example", "ann@example.com", "access-A", "refresh-A");
        addAccount("B", "Bob Example", "bob@example.com", "access-B", "refresh-B");
        ASSERT_TRUE(runSync(AccountStore::setActive("A")));
        // Two pages are pushed so that a stack cut down to the dashboard differs from one left
        // alone.
        navigator.pushNamed("/dashboard");
        navigator.pushNamed("/dashboard/profile");
        header = std::make_unique<AccountHeaderState>();
        runSync(header->loadAsync());
        ASSERT_EQ(header->activeUserId(), "A");
        startServicesOfA();
        // Anything recorded during set-up is dropped, so a test can take an empty list to mean
        // that no teardown ran.
        steps.clear();
    }

    void TearDown() override
    {
        // The order matters: the call manager is disposed while its fake hub still exists, and the
        // step observer and notice host, which both lead into this fixture, are let go before its
        // members are destroyed.
        header.reset();
        CallManager::instance().dispose();
        callHub.reset();
        AccountTeardown::setStepObserverForTests({});
        AccountStore::setPushReRegistrationHook({});
        MessageService::instance()->attachHost(nullptr);
        ApiFixture::TearDown();
    }

    void addAccount(const QString& id, const QString& name, const QString& email, const QString& token,
                    const QString& refresh)
    {
        SavedAccount a;
        a.userId = id;
        a.displayName = name;
        a.email = email;
        a.avatarUrl = "https://cdn.example.com/" + id + ".png";
        a.token = token;
        a.refreshToken = refresh;
        a.expireDate = isoIn(3600 * 1000);
        // Thirty days are 2,592,000,000 milliseconds, past the range of a 32-bit int, hence the LL
        // on the first factor.
        a.refreshTokenExpireDate = isoIn(30LL * 24 * 3600 * 1000);
        a.provider = "google";
        a.providerToken = "provider-" + id;
        runSync(AccountStore::addOrUpdateAccount(a));
    }

    // What account A holds while it is signed in.
    void startServicesOfA()
    {
        // These calls leave something for the teardown to undo. The caches are filled and the
        // counters are set above zero because a later check for empty or 0 would otherwise pass
        // without any step having run.
        runSync(CallManager::instance().initialize());
        runSync(MqttService::instance().connect());
        // The fixture goes on owning both clients, so a live count of 0 after a switch comes from
        // the teardown and not from their destruction.
        clients.push_back(std::unique_ptr<SignalRService>(SignalRService::create()));
        clients.push_back(std::unique_ptr<SignalRService>(SignalRService::create()));
        CameraWebRTCManager::markSharedHubSetUp();
        CamerasScreen::pictureCache().insert("cam1", "jpeg");
        CamerasScreen::cropCache().insert("cam1:0", "crop");
        CallerNameCache::remember("C", "Carol");
        CallHistoryStore::instance().recordMissed("call-1", false, "C", "Carol", Clock::instance().now());
        UnreadService::instance().setDmCount(3);
        UnreadService::instance().setIncomingConnCount(2);
    }

    // Returns a copy, which stays usable after the header's list changes. An unknown id records a
    // failure and gives an empty account, so the test runs on.
    SavedAccount listed(const QString& id) const
    {
        for (const SavedAccount& a : header->accounts())
            if (a.userId == id)
                return a;
        ADD_FAILURE() << "account not listed: " << id.toStdString();
        return {};
    }

    // Reads the store and not the header's list, so a change shows here only once it is saved.
    QStringList savedIds()
    {
        QStringList ids;
        for (const SavedAccount& a : runSync(AccountStore::listAccounts()))
            ids << a.userId;
        return ids;
    }

    QObject noticeHost;
    std::unique_ptr<casoru::testing::FakeSignalRHub> callHub;
    std::unique_ptr<AccountHeaderState> header;
    std::vector<std::unique_ptr<SignalRService>> clients;
    QStringList steps;
    // Empty unless a test sets it. It runs inside the teardown, between two steps.
    std::function<void(const QString&)> onStep;
};

TEST_F(AccountSwitch, SwitchTearsDownInOrderRefreshesWithTheNewAccountAndLeavesOnlyTheDashboard)
{
    // Set-up has already initialized the shared call manager, so the test counts from here and not
    // from zero.
    const int initsBefore = CallManager::instance().initializeCount();
    runSync(header->switchToAsync(listed("B")));

    EXPECT_EQ(steps, kTeardownOrder);
    // The declared names are compared as well as the steps that ran, so the two cannot drift
    // apart.
    EXPECT_EQ(AccountTeardown::stepNames(), kTeardownOrder);
    // Each step reached the real service.
    EXPECT_EQ(SignalRService::liveCount(), 0);
    EXPECT_FALSE(MqttService::instance().isWanted());
    EXPECT_FALSE(CameraWebRTCManager::sharedHubSetUp());
    EXPECT_TRUE(CamerasScreen::pictureCache().isEmpty());
    EXPECT_TRUE(CamerasScreen::cropCache().isEmpty());
    EXPECT_EQ(CallerNameCache::size(), 0);
    EXPECT_TRUE(CallHistoryStore::instance().logs().isEmpty());
    EXPECT_EQ(UnreadService::instance().dmCount(), 0);
    EXPECT_EQ(UnreadService::instance().incomingConnCount(), 0);

    const auto refreshes = backend->requestsTo("POST", "/token/refresh");
    // Exactly one renewal may go out; the ASSERT also keeps at(0) within range.
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes.at(0).json.value("refreshToken", std::string()), "refresh-B");
    EXPECT_EQ(session().userId.value_or(""), "B");
    EXPECT_EQ(session().token.value_or(""), "access-after-refresh-B");
    EXPECT_TRUE(ApiClient::inColdStartGrace());
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
    // The call engine connects again, now for B.
    EXPECT_EQ(CallManager::instance().initializeCount(), initsBefore + 1);
    // The flag stays set after a successful switch, while the refused switches below expect it to
    // be cleared.
    EXPECT_TRUE(header->switching());
}

TEST_F(AccountSwitch, TheActiveAccountOrASecondSwitchWhileOneRunsDoesNothing)
{
    // A is already active, so the call ends before the first teardown step.
    runSync(header->switchToAsync(listed("A")));
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_FALSE(header->switching());

    // The second request arrives while the first one is tearing down.
    bool secondRan = false;
    onStep = [&](const QString& step) {
        if (step == kTeardownOrder.first() && !secondRan) {
            // Set before the spawn, because a switch that wrongly ran would reach its own first
            // step and enter this callback again, starting one more each time.
            secondRan = true;
            spawnGuarded(header->switchToAsync(listed("B")), "test");
        }
    };
    runSync(header->switchToAsync(listed("B")));
    EXPECT_TRUE(secondRan);
    // A second run would repeat the steps and renew the token again; the exact list and the single
    // request show that it was dropped.
    EXPECT_EQ(steps, kTeardownOrder);
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 1);
}

TEST_F(AccountSwitch, AnAccountRemovedAfterTheSheetOpenedIsRefusedAndNothingOfTheCurrentAccountStops)
{
    runSync(header->openSwitcherAsync());
    // The copy is taken while B is still listed, and after the removal it plays the stale row of
    // an open sheet.
    const SavedAccount b = listed("B");
    const QStringList pages = navigator.routeNames();
    runSync(AccountStore::removeAccount("B"));

    runSync(header->switchToAsync(b));

    EXPECT_EQ(MessageService::instance()->text(), "Could not switch account.");
    // The refusal comes before any teardown: MQTT is still wanted, both clients are live and the
    // counter still holds the 3 from set-up.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(MqttService::instance().isWanted());
    EXPECT_EQ(SignalRService::liveCount(), 2);
    EXPECT_EQ(UnreadService::instance().dmCount(), 3);
    EXPECT_EQ(session().userId.value_or(""), "A");
    EXPECT_FALSE(header->switching());
    // The header's list has caught up with the store, so the stale row is gone.
    ASSERT_EQ(header->accounts().size(), 1);
    EXPECT_EQ(header->accounts().at(0).userId, "A");
    EXPECT_EQ(navigator.routeNames(), pages);
    EXPECT_EQ(navigator.depth(), 2);
}

TEST_F(AccountSwitch, AnActivationRefusedAfterTheTeardownBringsTheCurrentAccountsServicesBack)
{
    // The account disappears while the teardown runs.
    onStep = [](const QString& step) {
        // At the first step the switch has already accepted B but not yet activated it, so it is
        // the activation that fails.
        if (step == kTeardownOrder.first())
            spawnGuarded(AccountStore::removeAccount("B"), "test");
    };
    const int initsBefore = CallManager::instance().initializeCount();
    // The teardown has disconnected this service, so a rise of exactly one shows that it was
    // started again for A.
    const int dmAttemptsBefore = DMSSignalRService::instance().connectAttempts();
    runSync(header->switchToAsync(listed("B")));

    EXPECT_EQ(steps, kTeardownOrder);
    EXPECT_EQ(MessageService::instance()->text(), "Could not switch account.");
    EXPECT_EQ(session().userId.value_or(""), "A");
    EXPECT_FALSE(header->switching());
    EXPECT_TRUE(MqttService::instance().isWanted());
    EXPECT_EQ(CallManager::instance().initializeCount(), initsBefore + 1);
    EXPECT_EQ(DMSSignalRService::instance().connectAttempts(), dmAttemptsBefore + 1);
    // A's session was not replaced, so there is no token to renew.
    EXPECT_TRUE(backend->requestsTo("POST", "/token/refresh").isEmpty());
    // The dashboard opens afresh, so its screens connect their hubs again.
    EXPECT_EQ(navigator.routeNames(), QStringList{"/dashboard"});
}

TEST_F(AccountSwitch, AddAccountKeepsTheCurrentAccountSwitchableAndOpensOnlyTheLoginScreen)
{
    bool sheetClosed = false;
    QObject::connect(header.get(), &AccountHeaderState::closeSheetRequested, [&] { sheetClosed = true; });
    const quint64 epochBefore = AuthStorage::epoch();

    runSync(header->addAccountAsync());

    EXPECT_TRUE(sheetClosed);
    EXPECT_EQ(steps, kTeardownOrder);
    // The epoch must change although the stored session is still A's; any new value will do.
    EXPECT_NE(AuthStorage::epoch(), epochBefore);
    // The login screen replaces the whole stack, so going back cannot reach A's pages.
    EXPECT_EQ(navigator.routeNames(), QStringList{"/login"});
    EXPECT_EQ(savedIds(), (QStringList{"A", "B"}));
    // The stored session stays until another sign-in replaces it.
    EXPECT_EQ(session().userId.value_or(""), "A");
}

TEST_F(AccountSwitch, RemovingAnotherAccountForgetsItsCredentialsAndEndsItsSessionAtTheBackend)
{
    // Both accounts get credentials, so the test can show that only B's are erased.
    runSync(SecureCredentials::saveForUser("B", "bob", "hunter2"));
    runSync(SecureCredentials::saveForUser("A", "ann", "pa55"));
    // Confirms the key's spelling; otherwise the later check for its absence could pass on a key
    // that never existed.
    ASSERT_TRUE(secure->data().contains("sc_pass:B"));

    runSync(header->removeAccountAsync(listed("B")));

    EXPECT_EQ(MessageService::instance()->text(), "Removed Bob Example.");
    ASSERT_EQ(header->accounts().size(), 1);
    EXPECT_EQ(header->accounts().at(0).userId, "A");
    EXPECT_EQ(savedIds(), QStringList{"A"});
    EXPECT_FALSE(secure->data().contains("sc_user:B"));
    EXPECT_FALSE(secure->data().contains("sc_pass:B"));
    EXPECT_TRUE(secure->data().contains("sc_pass:A"));

    // The logout request may arrive after the removal has returned, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/token/logout").size() == 1; }));
    const Json body = backend->requestsTo("POST", "/token/logout").at(0).json;
    EXPECT_EQ(body.value("userId", std::string()), "B");
    EXPECT_EQ(body.value("refreshToken", std::string()), "refresh-B");
    EXPECT_EQ(body.value("providerToken", std::string()), "provider-B");
    // B is not the signed-in account, so the body alone names it, and A's access token must not go
    // out with the request.
    EXPECT_TRUE(backend->requestsTo("POST", "/token/logout").at(0).header("authorization").isEmpty());
    // Nothing of the account still signed in was stopped.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(session().userId.value_or(""), "A");
}

TEST_F(AccountSwitch, OpeningTheSheetFillsInAnAccountSavedWithoutNameAndEmail)
{
    // Name and email stay empty, which is what the sheet has to fill in from the backend.
    SavedAccount bare;
    bare.userId = "C";
    bare.token = "access-C";
    bare.refreshToken = "refresh-C";
    runSync(AccountStore::addOrUpdateAccount(bare));
    backend->route("GET", "/User/get", [](const casoru::testing::RecordedRequest& r) {
        // Any other user gets a 404, so a request for the wrong id cannot fill in C.
        if (r.query.queryItemValue("userId") != "C")
            return FakeResponse::json(404, {{"success", false}, {"message", "Not found"}});
        return FakeResponse::envelope(
            {{"id", "C"}, {"firstName", "Cara"}, {"lastName", "Day"}, {"email", "cara@example.com"}});
    });
    bool opened = false;
    QObject::connect(header.get(), &AccountHeaderState::sheetRequested, [&] { opened = true; });

    runSync(header->openSwitcherAsync());

    EXPECT_TRUE(opened);
    EXPECT_EQ(listed("C").displayName, "Cara Day");
    EXPECT_EQ(listed("C").email, "cara@example.com");
    // Filling in the profile must keep the tokens that were already saved.
    EXPECT_EQ(listed("C").refreshToken, "refresh-C");
}

TEST(AccountHeaderPictures, LocalPictureAddressesAreServedFromTheApiBase)
{
    AppConfig config = AppConfig::builtInDefaults();
    config.production.apiBaseUrl = "https://api.casoru.test";
    // The installed config is shared by the process, so the defaults are put back at the end of
    // the test.
    installAppConfig(config);
    // Only the loopback hosts are rewritten. They take scheme and host from the API base and keep
    // their own port, path, query and fragment. Port 80 stays visible because it is not the
    // default for https, while 443 drops out. Other hosts, relative paths and empty text come back
    // unchanged.
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"  http://localhost:80/media/a.png?x=1#f ", "https://api.casoru.test:80/media/a.png?x=1#f"},
        {"http://localhost/a.png", "https://api.casoru.test/a.png"},
        {"http://127.0.0.1:5000/a.png", "https://api.casoru.test:5000/a.png"},
        {"https://localhost:443/a.png", "https://api.casoru.test/a.png"},
        {"https://cdn.example.com/a.png", "https://cdn.example.com/a.png"},
        {"/relative/a.png", "/relative/a.png"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountHeaderState::normalizeMediaUrl(c.in), c.out) << c.in.toStdString();

    // A port in the API base wins over the picture's own, so 5000 gives way to 8443.
    config.production.apiBaseUrl = "https://api.casoru.test:8443";
    installAppConfig(config);
    EXPECT_EQ(AccountHeaderState::normalizeMediaUrl("http://localhost:5000/a.png"),
              "https://api.casoru.test:8443/a.png");
    installAppConfig(AppConfig::builtInDefaults());
}

TEST(AccountHeaderPictures, TheAvatarLetterIsTheFirstAsciiLetterOrDigit)
{
    EXPECT_EQ(AccountHeaderState::avatarInitial("  ann"), "A");
    EXPECT_EQ(AccountHeaderState::avatarInitial("_9lives"), "9");
    // The accented first letter is skipped, not reduced to E, so the next letter is used. A name
    // without any ASCII letter or digit gives an empty text.
    EXPECT_EQ(AccountHeaderState::avatarInitial("«émile»"), "M");
    EXPECT_EQ(AccountHeaderState::avatarInitial("مریم"), "");
    EXPECT_EQ(AccountHeaderState::avatarInitial(""), "");
}

}  // namespace
}  // namespace casoru
