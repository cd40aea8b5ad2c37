// The camera hub client in both roles against the fake hub over TLS on
// loopback: the address and HTTPS rule, the reading of received messages,
// the sends and their waits, and the token refresh around a refused start.
#include "app/services/cameras/camera_signalr_service.h"

#include "app/core/debug_print.h"
#include "app/shared/services/hub_rules.h"
#include "app/shared/services/signalr_hub_client.h"
#include "tests/services/cameras/camera_hub_fixture.h"
#include "tests/support/deep_json.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Service = CameraSignalRService;

class CameraHubTest : public CameraHubFixture {
protected:
    void SetUp() override
    {
        CameraHubFixture::SetUp();
        service = std::make_unique<Service>();
        listener = std::make_shared<std::function<void(bool)>>([this](bool up) { states << up; });
    }
    void TearDown() override
    {
        service.reset();
        CameraHubFixture::TearDown();
    }

    Service::HostHandlers hostHandlers()
    {
        const auto record = [this](const char* event) {
            return [this, event](const QString& requester, const QString& camera, const Json& p) {
                heard << QString::fromLatin1(event) + " " + requester + " " + camera + " " +
                        QString::fromStdString(p.dump());
            };
        };
        return {record("request"), record("offer"), record("answer"), record("ice"), record("end")};
    }
    Service::ViewerHandlers viewerHandlers()
    {
        const auto record = [this](const char* event) {
            return [this, event](const QString& sender, const Json& p) {
                heard << QString::fromLatin1(event) + " " + sender + " " + QString::fromStdString(p.dump());
            };
        };
        Service::ViewerHandlers h;
        h.onAnswer = record("answer");
        h.onIceCandidate = record("ice");
        h.onStreamEnd = record("end");
        h.onConnectionState = [this](bool up) { states << up; };
        h.onStreamResponse = [this](const QString& sender, bool accepted, const Json& p) {
            heard << "response " + sender + " " + (accepted ? "yes " : "no ") + QString::fromStdString(p.dump());
        };
        return h;
    }
    void connectHost(const QString& deviceId = QStringLiteral("linux_pc_1"))
    {
        EXPECT_EQ(failureOf(service->connectHost(deviceId, hostHandlers(), listener)), "");
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(waitUntil([&] { return cameraHub().connectedCount() == 1; }));
    }
    void connectViewer()
    {
        EXPECT_EQ(failureOf(service->connectViewer(viewerHandlers())), "");
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(waitUntil([&] { return cameraHub().connectedCount() == 1; }));
    }
    // Closes the link for good: the client gives up instead of reconnecting.
    void closeForGood()
    {
        cameraHub().close(QStringLiteral("going away"), false);
        ASSERT_TRUE(waitUntil([&] { return !service->isConnected(); }));
    }

    std::unique_ptr<Service> service;
    Service::ConnectionListener listener;
    QStringList heard;
    QList<bool> states;
};

// --- address and connection ----------------------------------------------------------

TEST_F(CameraHubTest, TheHostNamesItsDeviceEncodedAndAnEmptyIdSendsNoQuery)
{
    EXPECT_EQ(Service::hostAddress("https://api.test/v1", "linux_my pc+1&x=2").toEncoded(),
              "https://api.test/v1/CameraStreamHub?deviceId=linux_my%20pc%2B1%26x%3D2");
    EXPECT_EQ(Service::hostAddress("https://api.test/v1", "").toEncoded(), "https://api.test/v1/CameraStreamHub");

    connectHost(QStringLiteral("linux_my pc+1"));
    const FakeSignalRHub::Client client = cameraHub().clients().value(0);
    EXPECT_EQ(client.query.queryItemValue("deviceId", QUrl::FullyDecoded), "linux_my pc+1");
    EXPECT_EQ(client.token, "tok-1");
    EXPECT_EQ(states, QList<bool>{true});
    // A second connect with the same listener keeps the connection and holds the listener once.
    EXPECT_EQ(failureOf(service->connectHost("linux_my pc+1", hostHandlers(), listener)), "");
    EXPECT_EQ(states, (QList<bool>{true, true}));
    EXPECT_EQ(cameraHub().negotiateCount(), 1);
    closeForGood();
    EXPECT_EQ(states, (QList<bool>{true, true, false})) << "told once, not once per registration";

    runSync(service->dispose());
    states.clear();
    EXPECT_EQ(failureOf(service->connectHost("", hostHandlers(), listener)), "");
    ASSERT_TRUE(waitUntil([&] { return cameraHub().connectedCount() == 1; }));
    EXPECT_FALSE(cameraHub().clients().value(0).query.hasQueryItem("deviceId"));
}

TEST_F(CameraHubTest, AnHttpBaseIsRefusedBeforeAnyNetworkUseAndCapitalsAreAccepted)
{
    const QString http = QStringLiteral("http://127.0.0.1:%1").arg(backend->port());
    useApiBase(http);
    const QString expected = "Insecure SignalR URL: " + http + ". HTTPS is required for camera streaming.";
    EXPECT_EQ(failureOf(service->connectHost("linux_pc_1", hostHandlers(), listener)), expected);
    EXPECT_EQ(failureOf(service->connectViewer(viewerHandlers())), expected);
    EXPECT_EQ(cameraHub().negotiateCount(), 0);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_FALSE(service->hasConnection());

    useApiBase(QStringLiteral("HTTPS://localhost:%1").arg(backend->port()));
    connectViewer();
    EXPECT_EQ(states, QList<bool>{true});
}

TEST_F(CameraHubTest, NoSignedInUserConnectsNothing)
{
    runSync(AuthStorage::clear());
    EXPECT_EQ(failureOf(service->connectViewer(viewerHandlers())), "");
    EXPECT_EQ(failureOf(service->connectHost("d", hostHandlers(), listener)), "");
    EXPECT_FALSE(service->hasConnection());
    EXPECT_EQ(cameraHub().negotiateCount(), 0);
    EXPECT_EQ(failureOf(service->requestStream("c1")), "Camera hub not connected");
}

// --- received messages -------------------------------------------------------------------

TEST_F(CameraHubTest, HostEventsNeedThreeArgumentsAndBothIds)
{
    connectHost();
    FakeSignalRHub& h = cameraHub();
    h.invokeClient("ReceiveCameraStreamRequest", Json::array({"V1", "cam1"}));
    h.invokeClient("ReceiveCameraStreamRequest", Json::array({"", "cam1", Json::object()}));
    h.invokeClient("ReceiveCameraOffer", Json::array({"V1", "", Json::object()}));
    h.invokeClient("ReceiveCameraStreamResponse", Json::array({"V1", true, Json::object()}));
    h.invokeClient("ReceiveCameraStreamRequest", Json::array({"V1", "cam1", Json::object()}));
    h.invokeClient("ReceiveCameraOffer", Json::array({"V1", "cam1", R"({"sdp": {"type": "offer"}})"}));
    h.invokeClient("ReceiveCameraIceCandidate", Json::array({7, "cam1", Json::array({1})}));
    h.invokeClient("ReceiveCameraStreamEnd", Json::array({"V1", "cam1", "not json"}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 4; }));
    settle(100);
    EXPECT_EQ(heard,
              (QStringList{"request V1 cam1 {}", R"(offer V1 cam1 {"sdp":{"type":"offer"}})", "ice 7 cam1 {}",
                           "end V1 cam1 {}"}));
}

TEST_F(CameraHubTest, ViewerMessagesAreNormalisedAsTheHubSendsThem)
{
    connectViewer();
    struct Case {
        const char* event;
        const char* arguments;
        const char* heard;  // nullptr: dropped
    };
    const Case cases[] = {
        {"ReceiveCameraStreamResponse", R"(["H1", true, {"cameraId": "cam1", "cameraName": "Desk"}])",
         R"(response H1 yes {"cameraId":"cam1","cameraName":"Desk"})"},
        {"ReceiveCameraStreamResponse", R"(["H1", null, {"reason": "Request denied"}])",
         R"(response H1 no {"reason":"Request denied"})"},
        {"ReceiveCameraStreamResponse", R"(["H1", "yes", {}])", nullptr},
        {"ReceiveCameraStreamResponse", R"(["H1", true])", nullptr},
        {"ReceiveCameraStreamResponse", R"(["", true, {}])", nullptr},
        {"ReceiveCameraAnswer", R"(["H1", {"sdp": {"type": "answer"}}])", R"(answer H1 {"sdp":{"type":"answer"}})"},
        {"ReceiveCameraAnswer", R"(["H1", "cam2", {"cameraId": "cam1"}])", R"(answer H1 {"cameraId":"cam1"})"},
        {"ReceiveCameraAnswer", R"(["H1", "cam2", "{\"sdp\": 1}"])", R"(answer H1 {"sdp":1,"cameraId":"cam2"})"},
        {"ReceiveCameraAnswer", R"(["H1", "", {"sdp": 2}])", R"(answer H1 {"sdp":2})"},
        {"ReceiveCameraAnswer", R"(["H1"])", nullptr},
        {"ReceiveCameraAnswer", R"([null, {}])", nullptr},
        {"ReceiveCameraIceCandidate", R"(["H1", "cam2", {"cameraId": "cam1", "candidate": {}}])",
         R"(ice H1 {"cameraId":"cam2","candidate":{}})"},
        {"ReceiveCameraIceCandidate", R"(["H1", "", {"cameraId": "cam1"}])", nullptr},
        {"ReceiveCameraIceCandidate", R"(["H1", "cam2"])", nullptr},
        {"ReceiveCameraStreamEnd", R"(["H1", "cam3", [1, 2]])", R"(end H1 {"cameraId":"cam3"})"},
        {"ReceiveCameraStreamEnd", R"(["", "cam3", {}])", nullptr},
    };
    QStringList expected;
    for (const Case& c : cases) {
        cameraHub().invokeClient(c.event, Json::parse(c.arguments));
        if (c.heard)
            expected << c.heard;
    }
    ASSERT_TRUE(waitUntil([&] { return heard.size() == expected.size(); }));
    settle(100);
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(service->isConnected()) << "bad messages leave the connection alone";
}

// Payload text nested past the limit is not built in either role: its event
// is dropped with a line saying so, and the next one is read as ever.
TEST_F(CameraHubTest, APayloadTextNestedTooDeeplyDropsItsEventInBothRoles)
{
    const std::string deep = nestedArrays(100000);
    ScopedDebugCapture debug;
    connectHost();
    cameraHub().invokeClient("ReceiveCameraOffer", Json::array({"V1", "cam1", R"({"sdp":)" + deep + "}"}));
    cameraHub().invokeClient("ReceiveCameraStreamEnd", Json::array({"V1", "cam1", Json::object()}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard, QStringList{"end V1 cam1 {}"});
    EXPECT_TRUE(debug.contains("[CameraHub] dropped ReceiveCameraOffer: its payload nests too deeply"));
    runSync(service->dispose());

    heard.clear();
    connectViewer();
    for (const char* event : {"ReceiveCameraAnswer", "ReceiveCameraIceCandidate", "ReceiveCameraStreamResponse"})
        cameraHub().invokeClient(
            event,
            Json::array({"H1", std::string(event) == "ReceiveCameraStreamResponse" ? Json(true) : Json("cam1"), deep}));
    cameraHub().invokeClient("ReceiveCameraStreamEnd", Json::array({"H1", "cam1", Json::object()}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    settle(100);
    EXPECT_EQ(heard, QStringList{R"(end H1 {"cameraId":"cam1"})"});
    for (const char* event : {"ReceiveCameraAnswer", "ReceiveCameraIceCandidate", "ReceiveCameraStreamResponse"})
        EXPECT_TRUE(debug.contains(QStringLiteral("[CameraHub] dropped %1: its payload nests too deeply").arg(event)))
            << event;
    EXPECT_TRUE(service->isConnected());
}

// --- sends -------------------------------------------------------------------------------

TEST_F(CameraHubTest, SendsCarryTheirArgumentsInOrder)
{
    connectViewer();
    for (const char* method : {"RequestCameraStream", "SendCameraOffer", "SendCameraIceCandidate",
                               "SendCameraStreamEnd", "RespondToCameraStreamRequest", "SendCameraAnswerToCamera"})
        cameraHub().onInvoke(method, [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
    runSync(service->requestStream("cam1"));
    runSync(service->sendOffer("cam1", Json{{"sdp", {{"sdp", "v=0"}, {"type", "offer"}}}}));
    runSync(service->sendIceCandidate("cam1", Json{{"candidate", {{"candidate", "c"}, {"sdpMLineIndex", 0}}}}));
    runSync(service->sendStreamEnd("cam1"));
    runSync(service->respondToStreamRequest("V1", false, Json{{"reason", "Request denied"}}));
    runSync(service->sendAnswer("V1", Json{{"sdp", {{"type", "answer"}}}, {"cameraId", "cam1"}}));
    const auto& inv = cameraHub().invocations();
    ASSERT_EQ(inv.size(), 6);
    EXPECT_EQ(inv[0].target, "RequestCameraStream");
    EXPECT_EQ(inv[0].arguments, Json::parse(R"(["cam1", {}])"));
    EXPECT_EQ(inv[1].target, "SendCameraOffer");
    EXPECT_EQ(inv[1].arguments, Json::parse(R"(["cam1", {"sdp": {"sdp": "v=0", "type": "offer"}}])"));
    EXPECT_EQ(inv[2].target, "SendCameraIceCandidate");
    EXPECT_EQ(inv[3].target, "SendCameraStreamEnd");
    EXPECT_EQ(inv[3].arguments, Json::parse(R"(["cam1", {}])"));
    EXPECT_EQ(inv[4].target, "RespondToCameraStreamRequest");
    EXPECT_EQ(inv[4].arguments, Json::parse(R"(["V1", false, {"reason": "Request denied"}])"));
    EXPECT_EQ(inv[5].target, "SendCameraAnswerToCamera");
    EXPECT_FALSE(inv[0].invocationId.isEmpty()) << "each send waits for the hub's completion";

    EXPECT_EQ(failureOf(service->requestStream(QString())), "Null argument not supported for RequestCameraStream");
    EXPECT_EQ(failureOf(service->sendOffer("cam1", nullptr)), "Null argument not supported for SendCameraOffer");
    cameraHub().onInvoke("SendCameraStreamEnd",
                         [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::fail("nope"); });
    EXPECT_TRUE(failureOf(service->sendStreamEnd("cam1")).contains("nope"));
    EXPECT_TRUE(service->isConnected());
}

TEST_F(CameraHubTest, AViewerSendMakesThreeStartsThenGivesTheLastError)
{
    connectViewer();
    closeForGood();
    QList<qint64> startedAt;
    cameraHub().setNegotiateHandler([&](const RecordedRequest&) {
        startedAt << clock.monotonicMs();
        return FakeResponse::json(503, Json{{"error", "hub down"}});
    });
    bool done = false;
    QString failure;
    start(service->requestStream("cam1"), done, failure);
    // Each start reaches the hub and fails; virtual time then moves on by
    // exactly the pause the client should take before its next start.
    const qint64 pauses[] = {300, 600, 1200};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitUntil([&] { return startedAt.size() == i + 1; }, 10000)) << "start " << i + 1;
        settle(300);  // the refusal reaches the client
        clock.advance(pauses[i] - 1);
        settle(100);
        EXPECT_EQ(startedAt.size(), i + 1) << "no start before the pause is over";
        EXPECT_FALSE(done);
        clock.advance(1);
    }
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    EXPECT_EQ(startedAt.size(), 3) << "three starts, no more";
    EXPECT_EQ(startedAt[1] - startedAt[0], 300);
    EXPECT_EQ(startedAt[2] - startedAt[1], 600);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_NE(failure, "Timed out waiting for camera hub connection") << "the start's own error is given";
}

TEST_F(CameraHubTest, ASendWaitsForAReconnectThenTimesOutAfterTenSeconds)
{
    connectViewer();
    cameraHub().failNegotiations(1000);
    cameraHub().drop();
    ASSERT_TRUE(waitUntil([&] { return !service->isConnected(); }));
    bool done = false;
    QString failure;
    const qint64 began = clock.monotonicMs();
    start(service->requestStream("cam1"), done, failure);
    for (int i = 0; i < 95 && !done; ++i) {
        step(100);
        waitUntil([] { return false; }, 5);
    }
    EXPECT_FALSE(done) << "still waiting at 9.5 s";
    ASSERT_TRUE(advanceUntil([&] { return done; }, 3000));
    EXPECT_GE(clock.monotonicMs() - began, 10000);
    // Reconnecting by itself the whole time, it was never restarted.
    EXPECT_EQ(failure, "Timed out waiting for camera hub connection");
}

TEST_F(CameraHubTest, ARefusedFirstStartRefreshesOnceAndStartsWithTheNewToken)
{
    cameraHub().requireToken("tok-2");
    refreshAnswers("tok-2");
    connectViewer();
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(cameraHub().clients().value(0).token, "tok-2");
    EXPECT_EQ(states, QList<bool>{true});

    runSync(service->dispose());
    EXPECT_FALSE(service->hasConnection());
}

TEST_F(CameraHubTest, WithoutARenewalTheViewerGivesUpWithTheFirstError)
{
    cameraHub().requireToken("never");
    refreshAnswers("", 401);
    const QString failure = failureOf(service->connectViewer(viewerHandlers()));
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(cameraHub().negotiateCount(), 1) << "no second start without a renewed session";
    EXPECT_EQ(states, QList<bool>{false});
    EXPECT_FALSE(service->hasConnection());
}

}  // namespace
