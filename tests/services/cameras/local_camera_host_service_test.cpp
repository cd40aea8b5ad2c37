// The camera host against the fake backend and camera hub over TLS on
// loopback, fake webcams behind the real webcam broker and a scripted WebRTC
// stack: registration, who is let in, the signalling of one stream, one
// capture shared by its viewers, Stop, the hub's return and the account's
// teardown.
#include "app/services/cameras/local_camera_host_service.h"

#include <QDateTime>

#include <set>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/sharing_notice.h"
#include "app/shared/widgets/account_switch.h"
#include "tests/services/cameras/camera_hub_fixture.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The device id the host under test starts with. The same value must come back in the hub's
// connection query and as hostDeviceId in each registered camera, and it decides which rows of GET
// /cameras are this host's.
constexpr const char* kHost = "linux_pc_1";

// The backend routes read the members below at the time of each request, so a test changes the
// backend's answer mid-way by assigning shares, sharesStatus or sharesDropped, with no new route.
// The host is built here but not started; a test calls start() once its webcams and shares are in
// place.
class CameraHostTest : public CameraHubFixture {
protected:
    void SetUp() override
    {
        CameraHubFixture::SetUp();
        // A webcam is set up in two places: cams is what can be opened, the factory's device list
        // is what detection finds. Both need the same id for a detected camera to be capturable.
        cams.add(QStringLiteral("video0"), QStringLiteral("Integrated Camera"));
        setDevices({{"video0", "Integrated Camera"}});
        // Captures requested through the fake factory run through the real broker, which is why
        // isOpen() and feedCount() reflect the host's streams.
        peers.cameras = &broker;
        // The registry gets bare pointers to objects the fixture owns, so TearDown has to take
        // them out again.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        host = std::make_unique<LocalCameraHostService>(nullptr);
        ServiceRegistry::current().borrow<LocalCameraHostService>(host.get());
        // The hub takes what the host sends; tests read it from invocations().
        for (const char* method : {"RespondToCameraStreamRequest", "SendCameraAnswerToCamera", "SendCameraIceCandidate",
                                   "SendCameraStreamEnd"})
            cameraHub().onInvoke(QString::fromLatin1(method),
                                 [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        // Rebuilds the stored rows from each registration and derives the record id from the
        // webcam's id: "video0" becomes "cam-video0", the id the tests ask for.
        backend->route("POST", "/cameras/local/upsert", [this](const RecordedRequest& r) {
            upserts.push_back(r.json);
            stored = Json::array();
            for (const Json& e : r.json["cameras"])
                stored.push_back(Json{{"cameraId", "cam-" + e["localDeviceId"].get<std::string>()},
                                      {"name", e["name"]},
                                      {"cameraType", "local"},
                                      {"localDeviceId", e["localDeviceId"]},
                                      {"hostDeviceId", e["hostDeviceId"]}});
            // The reply carries no records, so the host can learn the ids given by the backend
            // only from the GET /cameras that follows.
            return FakeResponse::envelope(nullptr);
        });
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            // A copy, so that the two foreign rows added below do not pile up in stored with each
            // read.
            Json rows = stored;
            // Another computer's webcam and a network camera are not this host's.
            rows.push_back(Json{{"cameraId", "cam-other"}, {"cameraType", "local"}, {"hostDeviceId", "linux_x_2"}});
            // cam-other has the right type but the wrong host, this one the right host but the
            // wrong type. A filter on just one of the two fields would let one of them through.
            rows.push_back(Json{{"cameraId", "cam-ip"}, {"cameraType", "ip"}, {"hostDeviceId", kHost}});
            return FakeResponse::envelope(Json{{"cameras", rows}});
        });
        backend->route("GET", "/Sharing/my-shares", [this](const RecordedRequest&) {
            // A dropped connection wins over sharesStatus and gives the host no HTTP answer at
            // all, which is a different failure from the 500 with a body below.
            if (sharesDropped)
                return FakeResponse{.close = true};
            if (sharesStatus != 200)
                return FakeResponse::json(sharesStatus, Json{{"success", false}, {"message", "boom"}});
            return FakeResponse::envelope(shares);
        });
    }
    void TearDown() override
    {
        // The order matters: the registry forgets the host before it is destroyed, and the host
        // goes while the factory, the broker and the hub it works with still exist.
        ServiceRegistry::current().borrow<LocalCameraHostService>(nullptr);
        host.reset();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        CameraHubFixture::TearDown();
    }

    void setDevices(std::vector<std::pair<QString, QString>> list)
    {
        // Replaces the whole list, so a test that wants video0 next to another webcam has to name
        // both.
        peers.devices.clear();
        for (const auto& [id, label] : list)
            peers.devices.push_back({id, label, QStringLiteral("videoinput")});
    }
    void start(const QString& user = QStringLiteral("U1"))
    {
        ASSERT_EQ(failureOf(host->initialize(kHost, QStringLiteral("linux - pc"), user)), "");
        ASSERT_TRUE(host->initialized());
        // request() pushes events down this connection, so the link has to be up before a test
        // goes on. Exactly one also means that no link from an earlier start is left.
        ASSERT_TRUE(waitUntil([&] { return cameraHub().connectedCount() == 1; }));
    }
    // Counts since the start of the test; compare two readings to learn whether a request made the
    // host consult the shares.
    int sharesReads() const { return int(backend->requestsTo("GET", "/Sharing/my-shares").size()); }

    // Reads the hub's log of the whole test, so the result grows with each call the host makes.
    // Callers either compare it with an earlier size or expect the running total.
    std::vector<FakeSignalRHub::Invocation> sent(const QString& target)
    {
        std::vector<FakeSignalRHub::Invocation> out;
        for (const FakeSignalRHub::Invocation& i : cameraHub().invocations())
            if (i.target == target)
                out.push_back(i);
        return out;
    }

    // Plays the hub pushing an event to the host. The arguments are the requester, the camera and
    // the payload, in that order.
    void event(const char* name, const QString& requester, const QString& camera, const Json& payload = Json::object())
    {
        cameraHub().invokeClient(QString::fromLatin1(name),
                                 Json::array({requester.toStdString(), camera.toStdString(), payload}));
    }
    // The host's answer to one stream request: (accepted, payload).
    std::pair<bool, Json> request(const QString& requester, const QString& camera)
    {
        // Taken before the event, because answers to earlier requests stay in the log. The new
        // answer is recognised by the log growing past this size.
        const std::size_t before = sent("RespondToCameraStreamRequest").size();
        event("ReceiveCameraStreamRequest", requester, camera);
        EXPECT_TRUE(waitUntil([&] { return sent("RespondToCameraStreamRequest").size() > before; }, 10000));
        const auto answers = sent("RespondToCameraStreamRequest");
        // Without an answer the result is a refusal with a null payload, which equals none of the
        // expected reasons, so a silent host is not mistaken for one that refused.
        if (answers.size() <= before)
            return {false, Json()};
        // The arguments are the requester the answer is addressed to, the verdict and the payload:
        // camera id and name on acceptance, a reason on refusal.
        const Json& a = answers.back().arguments;
        EXPECT_EQ(a[0], requester.toStdString());
        return {a[1].get<bool>(), a[2]};
    }
    static Json share(const char* user, Json ids, Json extra = Json::object())
    {
        Json s{{"sharedUserId", user}, {"deviceIds", std::move(ids)}};
        // Extra fields are written last and replace a default of the same name. The tests use them
        // for the share's window, its revocation and the per-camera "devices" entries.
        for (const auto& [k, v] : extra.items())
            s[k] = v;
        return s;
    }
    static std::string isoFromNow(qint64 secs)
    {
        // Uses the application's clock, the one the windows of a share are measured against.
        // Qt::ISODate drops the milliseconds, so the time written can be up to a second earlier
        // than asked for.
        return Clock::instance().now().toUTC().addSecs(secs).toString(Qt::ISODate).toStdString();
    }

    // The declaration order is needed: the broker is built on cams, and destruction in reverse
    // order ends with the broker and then cams, after the objects that use them.
    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    FakePeerFactory peers;
    std::unique_ptr<LocalCameraHostService> host;
    // One entry per registration the host sent to the SetUp route, so its size tells whether a
    // restart or reconnect registered again.
    std::vector<Json> upserts;
    Json stored = Json::array();
    Json shares = Json::array();
    int sharesStatus = 200;
    bool sharesDropped = false;
};

// --- start-up ------------------------------------------------------------------------

TEST_F(CameraHostTest, StartUpRegistersTheWebcamsButNotAPhoneAndKeepsThisHostsRecords)
{
    cams.add(QStringLiteral("video2"), QString());
    // video0 can still be opened but is no longer detected. The phone is listed first, yet video2
    // is expected as index 0 and "Camera 1", so the numbering runs over the webcams that remain
    // after the phone is left out.
    setDevices({{"continuity-1", "Jane's iPhone Camera"}, {"video2", ""}});
    start();
    const FakeSignalRHub::Client client = cameraHub().clients().value(0);
    EXPECT_EQ(client.query.queryItemValue("deviceId", QUrl::FullyDecoded), kHost);
    ASSERT_EQ(upserts.size(), 1u);
    const Json& body = upserts[0];
    ASSERT_EQ(body["cameras"].size(), 1u);
    const Json& e = body["cameras"][0];
    EXPECT_EQ(e["localDeviceId"], "video2");
    EXPECT_EQ(e["name"], "Camera 1");
    EXPECT_EQ(e["localIndex"], 0);
    // The label is passed on as the system gave it, empty here, while the name and the model take
    // the numbered fallback.
    EXPECT_EQ(e["localLabel"], "");
    EXPECT_EQ(e["localVendor"], "System");
    EXPECT_EQ(e["localModel"], "Camera 1");
    EXPECT_EQ(e["hostDeviceId"], kHost);
    EXPECT_EQ(e["hostDeviceName"], "linux - pc");
    EXPECT_EQ(e["cameraType"], "local");
    EXPECT_EQ(backend->requestsTo("POST", "/cameras/local/upsert").front().query.queryItemValue("userId"), "U1");
    ASSERT_EQ(host->cameras().size(), 1);
    // The backend's id, not the "local_" one the host makes up before registration; tests and
    // viewers address the camera by it.
    EXPECT_EQ(host->cameras()[0].id, "cam-video2");
    EXPECT_TRUE(host->sharing());

    // A second start while initialised changes nothing.
    EXPECT_EQ(failureOf(host->initialize(kHost, "linux - pc", "U1")), "");
    EXPECT_EQ(upserts.size(), 1u);
    // Neither the registration nor the hub connection is repeated, so callers may initialise again
    // without checking first.
    EXPECT_EQ(cameraHub().negotiateCount(), 1);
}

TEST_F(CameraHostTest, AFailedUpsertFailsTheStartAndAnEmptyComputerRegistersNothing)
{
    // Takes the place of the SetUp route, so upserts stays empty in this test.
    backend->route("POST", "/cameras/local/upsert", FakeResponse::json(500, Json{{"success", false}}));
    EXPECT_NE(failureOf(host->initialize(kHost, "linux - pc", "U1")), "");
    EXPECT_FALSE(host->initialized());
    // The provisional id is "local_" plus the device id. It remains because the read that would
    // bring "cam-video0" comes after a successful registration.
    EXPECT_EQ(host->cameras().value(0).id, "local_video0") << "the records made here stay";

    // A failed start can be repeated. With no webcams found the second one has nothing to
    // register, so the failing route no longer matters, and the old local record is cleared.
    setDevices({});
    EXPECT_EQ(failureOf(host->initialize(kHost, "linux - pc", "U1")), "");
    EXPECT_TRUE(host->initialized());
    EXPECT_TRUE(host->cameras().isEmpty());
    EXPECT_FALSE(host->sharing());
    EXPECT_EQ(request("U1", "cam-video0").second, (Json{{"reason", "Camera not found on this device"}}));
    // A fresh host that was never initialised has no device or user to register under and reports
    // that as an error.
    EXPECT_EQ(failureOf(LocalCameraHostService(nullptr).detectAndRegisterCameras()), "Service not initialized");
}

TEST_F(CameraHostTest, AComputerWithoutAWebcamYetIsOnTheHubFromTheStartAndStaysThere)
{
    setDevices({});
    start();
    EXPECT_EQ(cameraHub().clients().value(0).query.queryItemValue("deviceId", QUrl::FullyDecoded), kHost);
    // With no webcams the host skips the call altogether; it does not send an empty list.
    EXPECT_TRUE(backend->requestsTo("POST", "/cameras/local/upsert").isEmpty());
    EXPECT_FALSE(host->sharing());
    // A viewer who asks hears why, over the hub.
    EXPECT_EQ(request("U1", "cam-video0").second, (Json{{"reason", "Camera not found on this device"}}));
    // The link comes back after a drop, webcam or not.
    cameraHub().close(QStringLiteral("going away"), false);
    ASSERT_TRUE(waitUntil([&] { return !host->signalRConnected(); }));
    EXPECT_TRUE(host->reconnectPending());
    // The reconnect comes five seconds after the loss, so 6000 ms leaves a second to spare.
    ASSERT_TRUE(advanceUntil([&] { return host->signalRConnected(); }, 6000));
}

// --- who is let in ------------------------------------------------------------------------

TEST_F(CameraHostTest, RequestsAreAuthorisedByOwnerOrAShareInForceAndRefusedWithTheFixedReasons)
{
    start();
    const Json cam = "cam-video0";
    // One row of the table: who asks for which camera, what the backend says about shares and with
    // which status, and the expected verdict. readsShares tells whether the decision needs the
    // backend at all.
    struct Case {
        const char* what;
        const char* requester;
        const char* camera;
        Json shares;
        int status;
        bool accepted;
        const char* reason;
        bool readsShares;
    };
    // The owner and the unknown camera are decided without reading shares. User and camera must
    // match in the same share: U2 holding cam-other while U3 holds cam-video0 lets nobody in. A
    // missing access level admits, as does "View", but an unknown level or an unreadable date
    // refuses. The camera's own entry can expire even when the share around it has not.
    const std::vector<Case> cases = {
        {"the owner", "U1", "cam-video0", Json::array(), 200, true, "", false},
        {"a user the camera is shared with", "U2", "cam-video0",
         Json::array({share("U9", {cam}), share("U2", {"x", cam})}), 200, true, "", true},
        {"a share of other cameras", "U2", "cam-video0", Json::array({share("U2", {"cam-other"}), share("U3", {cam})}),
         200, false, "Request denied", true},
        {"shares that cannot be read", "U2", "cam-video0", Json::array({share("U2", {cam})}), 500, false,
         "Request denied", true},
        {"an unknown camera", "U1", "cam-nope", Json::array(), 200, false, "Camera not found on this device", false},
        {"an expired share", "U2", "cam-video0", Json::array({share("U2", {cam}, {{"expiresAtUtc", isoFromNow(-60)}})}),
         200, false, "Request denied", true},
        {"a share that has not begun", "U2", "cam-video0",
         Json::array({share("U2", {cam}, {{"validFromUtc", isoFromNow(3600)}})}), 200, false, "Request denied", true},
        {"a share inside its window", "U2", "cam-video0",
         Json::array({share("U2", {cam}, {{"validFromUtc", isoFromNow(-60)}, {"expiresAtUtc", isoFromNow(3600)}})}),
         200, true, "", true},
        {"a revoked share", "U2", "cam-video0", Json::array({share("U2", {cam}, {{"isRevoked", true}})}), 200, false,
         "Request denied", true},
        {"the camera shared to view", "U2", "cam-video0",
         Json::array({share("U2", {cam}, {{"devices", Json::array({{{"deviceId", cam}, {"accessLevel", "View"}}})}})}),
         200, true, "", true},
        {"an access level nobody knows", "U2", "cam-video0",
         Json::array({share("U2", {cam}, {{"devices", Json::array({{{"deviceId", cam}, {"accessLevel", "guest"}}})}})}),
         200, false, "Request denied", true},
        {"the camera's own entry expired", "U2", "cam-video0",
         Json::array(
             {share("U2", {cam}, {{"devices", Json::array({{{"deviceId", cam}, {"expiresAtUtc", isoFromNow(-1)}}})}})}),
         200, false, "Request denied", true},
        {"an unreadable end of the window", "U2", "cam-video0",
         Json::array({share("U2", {cam}, {{"expiresAtUtc", "soon"}})}), 200, false, "Request denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the request, since the route reads both when the host asks.
        shares = c.shares;
        sharesStatus = c.status;
        const int readsBefore = sharesReads();
        const int opensBefore = cams.opens("video0");
        const auto [accepted, payload] = request(c.requester, c.camera);
        EXPECT_EQ(accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(payload, (Json{{"cameraId", c.camera}, {"cameraName", "Integrated Camera"}}));
            EXPECT_TRUE(broker.isOpen("video0"));
            event("ReceiveCameraStreamEnd", c.requester, c.camera);
            // The stream is ended inside the loop so that the next case starts with a closed
            // webcam and no active stream.
            EXPECT_TRUE(waitUntil([&] { return !broker.isOpen("video0"); }));
        } else {
            EXPECT_EQ(payload, (Json{{"reason", c.reason}}));
            EXPECT_EQ(cams.opens("video0"), opensBefore) << "no capture for a refusal";
        }
        // Compares two yes-or-no answers: whether any read happened, not how many.
        EXPECT_EQ(sharesReads() > readsBefore, c.readsShares);
        EXPECT_TRUE(host->activeStreams().empty());
    }
}

TEST_F(CameraHostTest, SharesAreReadAsTheBackendHasThemNowAndAConnectionThatDropsRefuses)
{
    start();
    shares = Json::array({share("U2", {"cam-video0"})});
    // Gives the host one successful read of a list that admits U2, the copy that must not be used
    // later.
    ASSERT_TRUE(request("U2", "cam-video0").first);
    event("ReceiveCameraStreamEnd", "U2", "cam-video0");
    ASSERT_TRUE(waitUntil([&] { return host->activeStreams().empty(); }));

    // The share is revoked and the next read never gets an answer: an old
    // copy of the list must not stand in for it.
    shares = Json::array();
    sharesDropped = true;
    const int reads = sharesReads();
    EXPECT_EQ(request("U2", "cam-video0"), std::make_pair(false, Json{{"reason", "Request denied"}}));
    // Shows that the refusal followed a new attempt to read and was not made without asking.
    EXPECT_GT(sharesReads(), reads);
    EXPECT_TRUE(host->activeStreams().empty());
}

TEST_F(CameraHostTest, ASharedViewersStreamEndsOnceItsShareNoLongerHolds)
{
    start();
    // Counts over the whole test, so the four phases below wait for 1, 2, 3 and 4.
    const auto endsSentTo = [&](const char* viewer) {
        int n = 0;
        for (const auto& i : sent("SendCameraStreamEnd"))
            n += i.arguments[0] == viewer && i.arguments[1] == Json{{"cameraId", "cam-video0"}} ? 1 : 0;
        return n;
    };
    // Active streams are keyed by viewer and camera, for example "U2-cam-video0".
    const auto watching = [&](const char* viewer) {
        return host->activeStreams().count(QString::fromLatin1(viewer) + "-cam-video0") == 1;
    };
    // The owner's stream runs through all phases as the control: whatever ends U2's stream must
    // leave this one alone.
    ASSERT_TRUE(request("U1", "cam-video0").first);

    // Revoked here: the notice of the change checks at once.
    shares = Json::array({share("U2", {"cam-video0"})});
    ASSERT_TRUE(request("U2", "cam-video0").first);
    shares = Json::array();
    // Announced after the backend's list has changed, because the notice makes the host read the
    // shares right then.
    SharingNotice::instance().announce(QStringLiteral("U2"));
    ASSERT_TRUE(waitUntil([&] { return endsSentTo("U2") == 1; }));
    EXPECT_FALSE(watching("U2"));
    EXPECT_TRUE(watching("U1")) << "the account's own viewer needs no share";

    // A window that closes ends the stream when it closes.
    shares = Json::array({share("U2", {"cam-video0"}, {{"expiresAtUtc", isoFromNow(30)}})});
    ASSERT_TRUE(request("U2", "cam-video0").first);
    // The window closes 30 s ahead, or up to a second less after rounding. 29 s therefore still
    // lie inside it, and the 2000 ms below reach past its end.
    for (int s = 0; s < 29; ++s)
        step(1000);
    settle();
    EXPECT_TRUE(watching("U2"));
    ASSERT_TRUE(advanceUntil([&] { return endsSentTo("U2") == 2; }, 2000));
    EXPECT_FALSE(watching("U2"));

    // Revoked from another device: the regular check finds it within one round.
    shares = Json::array({share("U2", {"cam-video0"})});
    ASSERT_TRUE(request("U2", "cam-video0").first);
    shares = Json::array();
    // Nothing is announced this time, so the host has only its own periodic check to go by; one
    // interval plus a second must be enough.
    ASSERT_TRUE(advanceUntil([&] { return endsSentTo("U2") == 3; }, LocalCameraHostService::kHeartbeatMs + 1000, 1000));

    // A share that still holds keeps its viewer; shares that cannot be read do not.
    shares = Json::array({share("U2", {"cam-video0"})});
    ASSERT_TRUE(request("U2", "cam-video0").first);
    SharingNotice::instance().announce(QStringLiteral("U2"));
    settle();
    // The check ran and found the share in force, so a notice alone does not cost a viewer the
    // stream.
    EXPECT_TRUE(watching("U2"));
    // The share itself is unchanged; only the read fails. Access that cannot be confirmed is
    // ended, while the owner's stream does not depend on the read.
    sharesDropped = true;
    SharingNotice::instance().announce(QStringLiteral("U2"));
    ASSERT_TRUE(waitUntil([&] { return endsSentTo("U2") == 4; }, 10000));
    EXPECT_FALSE(watching("U2"));
    EXPECT_TRUE(watching("U1"));
}

TEST_F(CameraHostTest, ACaptureThatFailsIsRefusedWithoutItsDetailAndNeverAccepted)
{
    start();
    // The owner asks, so access is not in question and the refusal can come only from the webcam
    // failing to open.
    cams.failOpen(QStringLiteral("video0"));
    const auto [accepted, payload] = request("U1", "cam-video0");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(payload, (Json{{"reason", "Stream could not be started"}}));
    // A single answer means that the webcam is opened before the viewer is told yes; the other
    // order would send an acceptance and then take it back.
    EXPECT_EQ(sent("RespondToCameraStreamRequest").size(), 1u) << "no acceptance before the refusal";
    EXPECT_TRUE(host->activeStreams().empty());
    EXPECT_FALSE(host->streaming());
}

// --- one stream ------------------------------------------------------------------------------

TEST_F(CameraHostTest, AStreamIsASendOnlyVideoConnectionThatAnswersTheViewersOfferAndIsReleasedAtItsEnd)
{
    start();
    ASSERT_TRUE(request("U1", "cam-video0").first);
    ASSERT_EQ(peers.requests.size(), 1u);
    const peer::MediaConstraints& asked = peers.requests[0];
    EXPECT_FALSE(asked.audio);
    EXPECT_TRUE(asked.video);
    EXPECT_EQ(asked.videoDeviceId, "video0");
    EXPECT_EQ(asked.videoSize, QSize(1280, 720));
    EXPECT_TRUE(peers.configurations().at(0).iceServers.empty()) << "no STUN host is set here";
    FakePeerConnection* pc = peers.last();
    ASSERT_NE(pc, nullptr);
    ASSERT_NE(pc->videoSender(), nullptr);
    EXPECT_EQ(pc->audioSender(), nullptr);
    // Reaches the fake behind the track interface to check which webcam feeds the connection.
    auto* track = static_cast<FakeTrack*>(pc->videoSender()->track().get());
    EXPECT_EQ(track->cameraId(), "video0");
    EXPECT_EQ(host->inUseText(), "Camera in use by you on another device");

    // An offer without a description, or for a camera without a stream, is not answered.
    event("ReceiveCameraOffer", "U1", "cam-video0", Json{{"sdp", "v=0"}});
    event("ReceiveCameraOffer", "U2", "cam-video0", Json{{"sdp", {{"sdp", "v=0"}, {"type", "offer"}}}});
    event("ReceiveCameraOffer", "U1", "cam-video0", Json{{"sdp", {{"sdp", "v=0 offer"}, {"type", "offer"}}}});
    ASSERT_TRUE(waitUntil([&] { return !sent("SendCameraAnswerToCamera").empty(); }));
    // The answer to the valid offer, sent last, is already there. Settling gives a late answer to
    // the first two time to show up before the count is checked.
    settle();
    ASSERT_EQ(sent("SendCameraAnswerToCamera").size(), 1u);
    const Json answer = sent("SendCameraAnswerToCamera")[0].arguments;
    EXPECT_EQ(answer[0], "U1");
    EXPECT_EQ(answer[1]["cameraId"], "cam-video0");
    EXPECT_EQ(answer[1]["sdp"]["type"], "answer");
    EXPECT_EQ(pc->remoteDescription()->sdp, "v=0 offer");
    // The viewer must receive the same description the connection has set locally, or the two ends
    // would negotiate from different ones.
    EXPECT_EQ(pc->localDescription()->sdp.toStdString(), answer[1]["sdp"]["sdp"].get<std::string>());

    // Candidates both ways.
    pc->observer()->onIceCandidate({QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"), "0", 0});
    ASSERT_TRUE(waitUntil([&] { return !sent("SendCameraIceCandidate").empty(); }));
    EXPECT_EQ(
        sent("SendCameraIceCandidate")[0].arguments,
        (Json::array(
            {"U1",
             {{"candidate",
               {{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}},
              {"cameraId", "cam-video0"}}})));
    // Inbound candidates have the same nesting as outbound ones but carry no cameraId inside; the
    // camera is the event's second argument.
    event(
        "ReceiveCameraIceCandidate", "U1", "cam-video0",
        Json{{"candidate",
              {{"candidate", "candidate:2 1 udp 1 127.0.0.1 6000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}});
    ASSERT_TRUE(waitUntil([&] { return pc->candidates().size() == 1; }));
    EXPECT_EQ(pc->candidates()[0].candidate, "candidate:2 1 udp 1 127.0.0.1 6000 typ host");

    // A stream end for a key without a stream does nothing; the stream's own releases it all.
    event("ReceiveCameraStreamEnd", "U2", "cam-video0");
    settle();
    // U2 named the right camera but has no stream of it, so the key must include the viewer or
    // U1's stream would have ended here.
    EXPECT_EQ(host->activeStreams().size(), 1u);
    // Taken before the end, because the connection may be gone once its stream is released and the
    // journal still has to be read.
    const auto journal = pc->journal();
    event("ReceiveCameraStreamEnd", "U1", "cam-video0");
    ASSERT_TRUE(waitUntil([&] { return host->activeStreams().empty(); }));
    EXPECT_TRUE(journal->contains("close"));
    EXPECT_FALSE(broker.isOpen("video0"));
    // The broker giving up its feed and the webcam itself closing are checked separately.
    EXPECT_FALSE(cams.openNow("video0"));
    EXPECT_EQ(host->inUseText(), "");
}

TEST_F(CameraHostTest, ViewersOfOneWebcamShareOneOpenARepeatReplacesItsStreamAndStopEndsThemAll)
{
    shares = Json::array({share("U2", {"cam-video0"})});
    start();
    ASSERT_TRUE(request("U1", "cam-video0").first);
    ASSERT_TRUE(request("U2", "cam-video0").first);
    EXPECT_EQ(cams.opens("video0"), 1);
    // Two feeds on one open: each viewer has a feed of its own, and the webcam closes when the
    // last one goes.
    EXPECT_EQ(broker.feedCount("video0"), 2);
    EXPECT_EQ(host->activeStreams().size(), 2u);
    // U2 asked last, so this is U2's first connection, the one its repeated request replaces.
    FakePeerConnection* first = peers.last();
    const auto firstJournal = first->journal();

    ASSERT_TRUE(request("U2", "cam-video0").first);
    EXPECT_TRUE(firstJournal->contains("close")) << "the earlier stream of the key went";
    EXPECT_EQ(host->activeStreams().size(), 2u);
    EXPECT_EQ(broker.feedCount("video0"), 2);
    EXPECT_EQ(cams.opens("video0"), 1) << "the other viewer kept the webcam open";

    runSync(host->stopServing());
    EXPECT_TRUE(host->activeStreams().empty());
    EXPECT_FALSE(cams.openNow("video0"));
    EXPECT_FALSE(host->sharing());
    // Three requests were accepted, but two streams are active at Stop. Replacing U2's stream sent
    // no stream end, so one for each viewer is the full count.
    ASSERT_TRUE(waitUntil([&] { return sent("SendCameraStreamEnd").size() == 2; }));
    std::set<std::string> ended;
    for (const auto& i : sent("SendCameraStreamEnd")) {
        EXPECT_EQ(i.arguments[1], (Json{{"cameraId", "cam-video0"}}));
        ended.insert(i.arguments[0].get<std::string>());
    }
    EXPECT_EQ(ended, (std::set<std::string>{"U1", "U2"}));

    // After Stop even the owner is refused, and the webcam is not opened for the attempt.
    EXPECT_EQ(request("U1", "cam-video0").second, (Json{{"reason", "Request denied"}}));
    EXPECT_EQ(cams.opens("video0"), 1);
    // The dashboard's next load does not bring it back.
    EXPECT_EQ(failureOf(host->initialize(kHost, "linux - pc", "U1")), "");
    // The call succeeds, yet the user's Stop outlasts it.
    EXPECT_FALSE(host->sharing());
}

// --- the hub and the account -------------------------------------------------------------------

TEST_F(CameraHostTest, ALostHubIsConnectedAgainFiveSecondsLaterWithoutRegisteringAgain)
{
    start();
    cameraHub().close(QStringLiteral("going away"), false);
    ASSERT_TRUE(waitUntil([&] { return !host->signalRConnected(); }));
    EXPECT_TRUE(host->reconnectPending());
    const int negotiates = cameraHub().negotiateCount();
    // Just short of the five seconds, so an attempt that came too early would show in the
    // negotiation count.
    step(4900);
    settle();
    EXPECT_EQ(cameraHub().negotiateCount(), negotiates);
    ASSERT_TRUE(advanceUntil([&] { return host->signalRConnected(); }, 1000));
    EXPECT_EQ(cameraHub().negotiateCount(), negotiates + 1);
    // The camera records are still valid after a lost link, so only the connection is made again.
    EXPECT_EQ(upserts.size(), 1u);
    EXPECT_EQ(cameraHub().clients().value(0).query.queryItemValue("deviceId"), kHost);
    ASSERT_TRUE(request("U1", "cam-video0").first) << "the handlers came back with the link";

    // While the hub stays away an attempt follows every 5 s; a failed one
    // reaches the error guard and the next one still comes.
    refreshAnswers(QStringLiteral("tok-1"));
    cameraHub().failNegotiations(2);
    cameraHub().close(QStringLiteral("going away"), false);
    ASSERT_TRUE(waitUntil([&] { return !host->signalRConnected(); }));
    const int before = cameraHub().negotiateCount();
    // Attempts are 5 s apart, so two negotiations within 6 s belong to one attempt, which uses up
    // both failures. The next attempt then finds a hub that answers.
    ASSERT_TRUE(advanceUntil([&] { return cameraHub().negotiateCount() >= before + 2; }, 6000));
    // The failed attempt has to schedule its successor itself, since no further loss of the link
    // will trigger one.
    ASSERT_TRUE(waitUntil([&] { return host->reconnectPending(); }));
    EXPECT_FALSE(host->signalRConnected());
    ASSERT_TRUE(advanceUntil([&] { return host->signalRConnected(); }, 6000));
    EXPECT_EQ(upserts.size(), 1u);
    ASSERT_TRUE(request("U1", "cam-video0").first);
}

TEST_F(CameraHostTest, TheAccountsTeardownReleasesEverythingAndTheNextStartServesTheNewAccount)
{
    shares = Json::array({share("U2", {"cam-video0"})});
    start();
    ASSERT_TRUE(request("U2", "cam-video0").first);
    // Named after the user, not the order: second is U2's connection, although U2 asked first.
    // last() has to be read before the next request creates another.
    FakePeerConnection* second = peers.last();
    ASSERT_TRUE(request("U1", "cam-video0").first);
    FakePeerConnection* first = peers.last();
    ASSERT_EQ(host->activeStreams().size(), 2u);
    EXPECT_TRUE(host->heartbeatRunning());
    const auto u2Journal = second->journal();
    const auto u1Journal = first->journal();
    // Has to exist before the teardown to catch the heartbeat's message.
    ScopedDebugCapture capture;
    // The host is not called directly; it has to take part in the account's teardown by itself.
    runSync(AccountTeardown::run());
    EXPECT_FALSE(host->initialized());
    EXPECT_FALSE(host->heartbeatRunning());
    EXPECT_FALSE(capture.matching("[LocalCameraHostService] Heartbeat stopped").isEmpty());
    EXPECT_TRUE(host->activeStreams().empty());
    EXPECT_TRUE(u2Journal->contains("close"));
    EXPECT_TRUE(u1Journal->contains("close"));
    EXPECT_FALSE(cams.openNow("video0"));
    EXPECT_TRUE(waitUntil([&] { return cameraHub().connectedCount() == 0; }));
    settle();
    // Unlike stopServing(), which sends each viewer a stream end, the teardown just leaves the
    // hub.
    EXPECT_TRUE(sent("SendCameraStreamEnd").empty()) << "the viewers learn it from the hub, not from a stream end";

    signIn(QStringLiteral("U2"), QStringLiteral("tok-2"), QStringLiteral("refresh-2"));
    start(QStringLiteral("U2"));
    EXPECT_EQ(host->userId(), "U2");
    // A new account means a new registration, unlike a reconnect, so the count goes from one to
    // two.
    ASSERT_EQ(upserts.size(), 2u);
    EXPECT_EQ(backend->requestsTo("POST", "/cameras/local/upsert").back().query.queryItemValue("userId"), "U2");
    // The link must carry the new account's token; one kept from the old session would connect the
    // host as U1.
    EXPECT_EQ(cameraHub().clients().value(0).token, "tok-2");
}

TEST_F(CameraHostTest, AHostWhoseAccountIsNoLongerSignedInRefusesAndStops)
{
    start();
    ASSERT_TRUE(request("U1", "cam-video0").first);
    // Another account's session without the teardown (a refused refresh, a
    // second window): the host must not keep serving U1's cameras under it.
    signIn(QStringLiteral("U7"), QStringLiteral("tok-1"), QStringLiteral("refresh-7"));
    EXPECT_EQ(request("U7", "cam-video0").second, (Json{{"reason", "Request denied"}}));
    // The refusal is not all: noticing the other account also shuts the host down, which releases
    // U1's running stream and the webcam.
    ASSERT_TRUE(waitUntil([&] { return !host->initialized(); }));
    EXPECT_FALSE(cams.openNow("video0"));

    // Found by the heartbeat too, without any request.
    signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    start();
    ASSERT_TRUE(request("U1", "cam-video0").first);
    // Now nobody is signed in, and no request follows that could make the host notice.
    runSync(AuthStorage::clear());
    // One second before the check is due. The host is expected to be still running here, and the
    // 2000 ms below carry it past the heartbeat.
    step(LocalCameraHostService::kHeartbeatMs - 1000);
    settle();
    EXPECT_TRUE(host->initialized());
    ASSERT_TRUE(advanceUntil([&] { return !host->initialized(); }, 2000));
    EXPECT_FALSE(cams.openNow("video0"));
}

}  // namespace
