/*
 * Stands in for the server, the camera hub and the webcam hardware, so that the real host service
 * can register a camera and answer a viewer. The device id "video0" ties the webcam source, the
 * peer factory and the camera list together, and "cam-desk" ties the list to the share. The host's
 * own id is not fixed: it is taken from the registration and handed back in the camera list. A
 * test opens the window, waits for sharing to start, and only then lets the viewer ask.
 */
#pragma once
// Ground for the tests of the sign that this computer's webcams are served:
// the root window signed in as "u1" on a fake backend that takes the fake
// webcam's registration and shares it with Mia Chen ("u2"), the camera hub
// taking the host's answers, and the strip's text and visibility.
#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/services/cameras/local_camera_host_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/window_test.h"

namespace casoru::testing {

class CameraInUseFixture : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        cams.add(QStringLiteral("video0"), QStringLiteral("Desk camera"));
        peers.devices.push_back(
            {QStringLiteral("video0"), QStringLiteral("Desk camera"), QStringLiteral("videoinput")});
        peers.cameras = &broker;
        // The registry is lent a pointer to a member, so the loan has to be ended in TearDown
        // before the fixture is destroyed.
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        cameraHub = std::make_unique<FakeSignalRHub>(*backend, QStringLiteral("/CameraStreamHub"));
        // The hub takes what the host sends; tests read it from invocations().
        for (const char* method : {"RespondToCameraStreamRequest", "SendCameraAnswerToCamera", "SendCameraIceCandidate",
                                   "SendCameraStreamEnd"})
            cameraHub->onInvoke(QString::fromLatin1(method),
                                [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        backend->route("POST", "/cameras/local/upsert", [this](const RecordedRequest& r) {
            hostId = r.json["cameras"][0]["hostDeviceId"];
            return FakeResponse::envelope(nullptr);
        });
        // Built anew for each request, so a list fetched after the registration carries the host
        // id that was just stored.
        backend->route("GET", "/cameras", [this](const RecordedRequest&) {
            return FakeResponse::envelope(Json{{"cameras",
                                                Json::array({{{"cameraId", "cam-desk"},
                                                              {"name", "Desk camera"},
                                                              {"cameraType", "local"},
                                                              {"localDeviceId", "video0"},
                                                              {"hostDeviceId", hostId}}})}});
        });
        backend->route("GET", "/Sharing/my-shares",
                       FakeResponse::envelope(Json::array({{{"sharedUserId", "u2"}, {"deviceIds", {"cam-desk"}}}})));
        // Supplies the name for "u2"; the share holds only the user id, while the strip shows "Mia
        // Chen".
        backend->route(
            "GET", "/connections/list",
            FakeResponse::envelope(
                Json{{"data",
                      Json::array({{{"connectionId", "c1"},
                                    {"status", "connected"},
                                    {"user", {{"userId", "u2"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}}})}}));
    }
    // The order matters: the window goes first, then the host is disposed while its hub and peer
    // factory still exist, and only then are those two taken away. The host is a shared instance
    // and would otherwise carry its state into the next test.
    void TearDown() override
    {
        closeWindow();
        runSync(LocalCameraHostService::instance().dispose());
        cameraHub.reset();
        ServiceRegistry::current().borrow<peer::PeerFactory>(nullptr);
        WindowTest::TearDown();
    }
    // Empty when the strip's text item does not exist.
    QString stripText()
    {
        QQuickItem* text = find(window().window()->contentItem(), "cameraInUseText");
        return text ? text->property("text").toString() : QString();
    }
    bool stripShown()
    {
        QQuickItem* strip = find(window().window()->contentItem(), "cameraInUseIndicator");
        return strip && strip->isVisible();
    }

    // Mia Chen asks for the first camera of this computer.
    void miaAsksForTheCamera()
    {
        // The id comes from the host's own list, so the host must already be sharing; with an
        // empty list the request would carry a default id.
        const QString cameraId = LocalCameraHostService::instance().cameras().value(0).id;
        cameraHub->invokeClient("ReceiveCameraStreamRequest",
                                Json::array({"u2", cameraId.toStdString(), Json::object()}));
    }
    bool streamEndSentToMia() const
    {
        for (const FakeSignalRHub::Invocation& i : cameraHub->invocations())
            if (i.target == "SendCameraStreamEnd" && i.arguments[0] == "u2")
                return true;
        return false;
    }

    FakeWebcamSource cams;
    // Refers to the webcam source and is in turn pointed to by the peer factory. Members are
    // destroyed in reverse order, so this order keeps each one alive for as long as it is used.
    WebcamBroker broker{cams};
    FakePeerFactory peers;
    std::unique_ptr<FakeSignalRHub> cameraHub;
    // Empty until the host registers its cameras.
    Json hostId = "";
};

}  // namespace casoru::testing
