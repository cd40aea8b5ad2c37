// Work still waiting when its client or the application's root goes (a
// request in flight, a link's question on screen): the coroutine awaiting it
// is resumed with an error or a no and runs to its end, so its frame (and
// what it holds) is freed instead of staying suspended for ever. A frame
// holds its own reference to the outcome, so the outcome's use count tells
// whether the frame is gone; under the leak checker a lost frame also fails
// the program at exit.

#include <gtest/gtest.h>

#include <memory>

#include "app/app_services.h"
#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/services/signalr_hub_client.h"
#include "app/shared/services/transport_error.h"
#include "app/shared/widgets/link_confirm_prompt.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_signalr_hub.h"

namespace casoru {
namespace {

using casoru::testing::FakeBackend;
using casoru::testing::FakeHold;
using casoru::testing::FakeResponse;
using casoru::testing::FakeSignalRHub;

struct Outcome {
    bool ended = false;
    bool failed = false;
    // Whether the root's services were all there when the coroutine went on.
    bool servicesThere = false;
};

// Made after the work began, so a root going destroys it before the services
// that work waits on.
struct Canary {};

void provideCanary()
{
    ServiceRegistry::current().provide(std::make_unique<Canary>());
}

bool canaryThere()
{
    ServiceRegistry* root = ServiceRegistry::currentOrNull();
    return root && root->find<Canary>();
}

// The awaited work failed, the coroutine went on while its root's services
// were there, and its frame is gone.
void expectFailedWhileTheServicesWereThere(const std::shared_ptr<Outcome>& outcome)
{
    EXPECT_TRUE(outcome->ended);
    EXPECT_TRUE(outcome->failed);
    EXPECT_TRUE(outcome->servicesThere);
    EXPECT_EQ(outcome.use_count(), 1) << "the coroutine's frame is still there";
}

QCoro::Task<> sendThrough(PinnedHttpClient* http, QUrl url, std::shared_ptr<Outcome> outcome)
{
    try {
        HttpRequest request;
        request.url = url;
        co_await http->send(request);
    } catch (const TransportError&) {
        outcome->failed = true;
    }
    outcome->ended = true;
}

QCoro::Task<> requestThroughRestClient(std::shared_ptr<Outcome> outcome)
{
    ApiRequestOptions options;
    options.method = QStringLiteral("POST");
    options.authenticated = false;
    options.body = Json::object();
    try {
        co_await ApiClient::request(QStringLiteral("/Held/call"), options);
    } catch (const ApiException&) {
        outcome->failed = true;
    }
    outcome->servicesThere = canaryThere();
    outcome->ended = true;
}

QCoro::Task<> askThroughPrompt(std::shared_ptr<Outcome> outcome)
{
    LinkConfirmation question;
    question.title = QStringLiteral("Start a call?");
    const bool yes = co_await LinkConfirmPrompt::instance()->ask(question);
    outcome->failed = !yes;
    outcome->servicesThere = canaryThere();
    outcome->ended = true;
}

QCoro::Task<> startHub(SignalRHubClient* client, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await client->start();
    } catch (const SignalRError&) {
        outcome->failed = true;
    }
    outcome->servicesThere = canaryThere();
    outcome->ended = true;
}

QCoro::Task<> invokeHub(SignalRHubClient* client, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await client->invoke(QStringLiteral("Held"));
    } catch (const SignalRError&) {
        outcome->failed = true;
    }
    outcome->servicesThere = canaryThere();
    outcome->ended = true;
}

// A hub whose handshake or answer never comes, under a root of its own.
struct HeldHub {
    std::unique_ptr<AppServices> root = std::make_unique<AppServices>();
    // Made under the root, so that its certificate authority is trusted there.
    FakeBackend backend;
    FakeSignalRHub hub{backend, QStringLiteral("/HeldHub")};
    std::unique_ptr<SignalRHubClient> client;

    HeldHub()
    {
        hub.onInvoke(QStringLiteral("Held"),
                     [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::later(); });
        SignalRHubClient::Options options;
        options.url = QUrl(hub.url());
        client = std::make_unique<SignalRHubClient>(std::move(options));
    }
};

TEST(OpenWorkTest, AHubStartOpenWhenTheRootGoesEndsWhileTheRootsServicesAreThere)
{
    HeldHub held;
    held.hub.setHandshake(FakeSignalRHub::Handshake::Silent);
    auto outcome = std::make_shared<Outcome>();
    spawnGuarded(startHub(held.client.get(), outcome));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return held.hub.upgradeCount() == 1; }));
    ASSERT_FALSE(outcome->ended);
    provideCanary();

    held.root.reset();

    expectFailedWhileTheServicesWereThere(outcome);
}

TEST(OpenWorkTest, AHubCallAwaitingItsAnswerWhenTheRootGoesEndsWhileTheRootsServicesAreThere)
{
    HeldHub held;
    casoru::testing::runSync(held.client->start());
    auto outcome = std::make_shared<Outcome>();
    spawnGuarded(invokeHub(held.client.get(), outcome));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return held.hub.invocations().size() == 1; }));
    ASSERT_FALSE(outcome->ended);
    provideCanary();

    held.root.reset();

    expectFailedWhileTheServicesWereThere(outcome);
}

QCoro::Task<> sleepLong(std::shared_ptr<Outcome> outcome)
{
    co_await Clock::sleep(60 * 60 * 1000);
    outcome->servicesThere = canaryThere();
    outcome->ended = true;
}

TEST(OpenWorkTest, ASleepWhoseTimeNeverComesEndsWhenTheRootGoes)
{
    auto outcome = std::make_shared<Outcome>();
    auto root = std::make_unique<AppServices>();
    spawnGuarded(sleepLong(outcome));
    casoru::testing::waitUntil([] { return false; }, 20);
    ASSERT_FALSE(outcome->ended);
    provideCanary();

    root.reset();

    EXPECT_TRUE(outcome->ended);
    EXPECT_TRUE(outcome->servicesThere);
    EXPECT_EQ(outcome.use_count(), 1) << "the coroutine's frame is still there";
}

TEST(OpenWorkTest, ARequestOpenWhenItsClientGoesEndsWithAnErrorAndFreesItsFrame)
{
    FakeBackend backend;
    auto hold = std::make_shared<FakeHold>();
    backend.route("GET", "/held", FakeResponse::json(200, Json::object()).heldBy(hold));
    auto outcome = std::make_shared<Outcome>();
    auto http = std::make_unique<PinnedHttpClient>();
    spawnGuarded(sendThrough(http.get(), QUrl(backend.baseUrl() + QStringLiteral("/held")), outcome));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return hold->waiting() == 1; }));
    ASSERT_FALSE(outcome->ended);

    http.reset();

    EXPECT_TRUE(outcome->ended);
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome.use_count(), 1) << "the coroutine's frame is still there";
}

TEST(OpenWorkTest, ARequestOpenWhenTheRootGoesEndsWhileTheRootsServicesAreThere)
{
    auto outcome = std::make_shared<Outcome>();
    auto hold = std::make_shared<FakeHold>();
    auto root = std::make_unique<AppServices>();
    // Made under the inner root, so that its certificate authority is trusted there.
    auto backend = std::make_unique<FakeBackend>();
    backend->route("POST", "/Held/call", FakeResponse::envelope(Json::object()).heldBy(hold));
    AppConfig config = AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend->baseUrl();
    installAppConfig(config);
    spawnGuarded(requestThroughRestClient(outcome));
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return hold->waiting() == 1; }));
    ASSERT_FALSE(outcome->ended);
    provideCanary();

    root.reset();

    expectFailedWhileTheServicesWereThere(outcome);
    backend.reset();
}

TEST(OpenWorkTest, ALinkQuestionOpenWhenTheRootGoesAnswersNoWhileTheRootsServicesAreThere)
{
    auto outcome = std::make_shared<Outcome>();
    auto root = std::make_unique<AppServices>();
    QObject host;
    LinkConfirmPrompt::instance()->attachHost(&host);
    spawnGuarded(askThroughPrompt(outcome));
    ASSERT_TRUE(LinkConfirmPrompt::instance()->isVisible());
    ASSERT_FALSE(outcome->ended);
    provideCanary();

    root.reset();

    expectFailedWhileTheServicesWereThere(outcome);
}

}  // namespace
}  // namespace casoru
