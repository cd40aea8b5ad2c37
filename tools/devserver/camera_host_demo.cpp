/*
 * Recognizes a chat text that asks for a camera, and finds the webcam to show by matching the
 * owner's stored camera rows against the connections now on the camera hub.
 */
#include "tools/devserver/camera_host_demo.h"

#include "app/shared/models/camera_item.h"
#include "tools/devserver/demo_cameras.h"
#include "tools/devserver/demo_desktop.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {

namespace {
constexpr const char* kCameraHostDemoAsk = "show me your camera";
}

bool asksForCamera(const QString& text)
{
    // The text is lower-cased to match the lower-case phrase, which may stand anywhere in it.
    return text.toLower().contains(QLatin1String(kCameraHostDemoAsk));
}

QString liveWebcamOf(DevServer& dev, const QString& ownerId)
{
    casoru::testing::FakeSignalRHub& hub = dev.hub(QStringLiteral("/CameraStreamHub"));
    for (const Json& row : camerasOf(dev, ownerId)) {
        const CameraItem c = CameraItem::fromMap(row);
        // "Your camera" is this computer's, not the demo's other computer's.
        if (!c.isLocal() || c.hostDeviceId.isEmpty() || c.hostDeviceId == QLatin1String(kDemoDesktopDeviceId))
            continue;
        // A matching device id is not enough: the connection must also be signed in as the owner.
        for (const casoru::testing::FakeSignalRHub::Client& client : hub.clients()) {
            if (client.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded) == c.hostDeviceId &&
                dev.hubUser(client).value_or(QString()) == ownerId)
                return c.id;
        }
    }
    return {};
}

}  // namespace casoru::devserver
