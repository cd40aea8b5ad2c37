/*
 * Plugs camera routing into a fake SignalR hub. The constructor registers one handler per hub
 * method, and a handler passes the invocation to the viewer path or the host path along with the
 * event name the receivers get. Both paths look up the sender by connection id, check the
 * arguments, then walk the hub's current clients and send to the matching ones. Nothing is
 * remembered between invocations; the token map given at construction is the relay's only data of
 * its own.
 */
#include "tests/support/camera_hub_relay.h"

namespace casoru::testing {

namespace {

// An empty result is what marks a connection as a viewer.
QString relayDevice(const FakeSignalRHub::Client& c)
{
    return c.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
}

}  // namespace

// The handlers capture this, so the relay must outlive the last invocation the hub dispatches to
// them.
CameraHubRelay::CameraHubRelay(FakeSignalRHub& hub, QHash<QString, QString> usersByToken)
    : hub_(hub), users_(std::move(usersByToken))
{
    const std::pair<const char*, const char*> viewerSends[] = {
        {"RequestCameraStream", "ReceiveCameraStreamRequest"},
        {"SendCameraOffer", "ReceiveCameraOffer"},
    };
    for (const auto& [method, event] : viewerSends) {
        const QString e = QString::fromLatin1(event);
        hub_.onInvoke(QString::fromLatin1(method),
                      [this, e](const FakeSignalRHub::Invocation& inv) { return fromViewer(inv, e); });
    }
    // Both sides send these; the sender's connection says which side it is.
    const std::pair<const char*, const char*> shared[] = {
        {"SendCameraIceCandidate", "ReceiveCameraIceCandidate"},
        {"SendCameraStreamEnd", "ReceiveCameraStreamEnd"},
    };
    for (const auto& [method, event] : shared) {
        const QString e = QString::fromLatin1(event);
        hub_.onInvoke(QString::fromLatin1(method), [this, e](const FakeSignalRHub::Invocation& inv) {
            const std::optional<FakeSignalRHub::Client> c = client(inv.connectionId);
            // A connection id no longer among the clients falls to fromViewer, which finds no user
            // for it and answers with a failure.
            return c && !relayDevice(*c).isEmpty() ? fromHost(inv, e) : fromViewer(inv, e);
        });
    }
    hub_.onInvoke(QStringLiteral("RespondToCameraStreamRequest"), [this](const FakeSignalRHub::Invocation& inv) {
        return fromHost(inv, QStringLiteral("ReceiveCameraStreamResponse"));
    });
    hub_.onInvoke(QStringLiteral("SendCameraAnswerToCamera"), [this](const FakeSignalRHub::Invocation& inv) {
        return fromHost(inv, QStringLiteral("ReceiveCameraAnswer"));
    });
}

std::optional<FakeSignalRHub::Client> CameraHubRelay::client(const QString& connectionId) const
{
    for (const FakeSignalRHub::Client& c : hub_.clients()) {
        if (c.connectionId == connectionId)
            return c;
    }
    return std::nullopt;
}

FakeSignalRHub::Reply CameraHubRelay::fromViewer(const FakeSignalRHub::Invocation& inv, const QString& event)
{
    const std::optional<FakeSignalRHub::Client> sender = client(inv.connectionId);
    const QString viewer = sender ? users_.value(sender->token) : QString();
    const Json& a = inv.arguments;
    // An unknown token yields an empty user id and fails here like malformed arguments. With tok-1
    // mapped to U1, ["cam-1", {}] goes out as ["U1", "cam-1", {}].
    if (viewer.isEmpty() || !a.is_array() || a.size() < 2 || !a[0].is_string())
        return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: bad arguments"));
    for (const FakeSignalRHub::Client& c : hub_.clients()) {
        if (!relayDevice(c).isEmpty())
            hub_.invokeClient(event, Json::array({viewer.toStdString(), a[0], a[1]}), c.connectionId);
    }
    return FakeSignalRHub::Reply::none();
}

FakeSignalRHub::Reply CameraHubRelay::fromHost(const FakeSignalRHub::Invocation& inv, const QString& event)
{
    const std::optional<FakeSignalRHub::Client> sender = client(inv.connectionId);
    const Json& a = inv.arguments;
    if (!sender || !a.is_array() || a.size() < 2 || !a[0].is_string())
        return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: bad arguments"));
    const std::string device = relayDevice(*sender).toStdString();
    const QString requester = QString::fromStdString(a[0].get<std::string>());
    Json arguments;
    // A response comes as [user, accepted, payload] and leaves as [device, accepted, payload],
    // hence the third element it must have. Other host messages come as [user, payload].
    if (event == QLatin1String("ReceiveCameraStreamResponse")) {
        if (a.size() < 3)
            return FakeSignalRHub::Reply::fail(QStringLiteral("HubException: bad arguments"));
        arguments = Json::array({device, a[1], a[2]});
    } else {
        const Json& payload = a[1];
        // The empty string keeps the payload in third place when it names no camera.
        const Json camera = payload.is_object() && payload.contains("cameraId") ? payload["cameraId"] : Json("");
        arguments = Json::array({device, camera, payload});
    }
    // A user with two viewer connections gets the event on both; with none, nothing is sent and
    // the call still succeeds.
    for (const FakeSignalRHub::Client& c : hub_.clients()) {
        if (relayDevice(c).isEmpty() && users_.value(c.token) == requester)
            hub_.invokeClient(event, arguments, c.connectionId);
    }
    return FakeSignalRHub::Reply::none();
}

}  // namespace casoru::testing
