// The event payloads of the device, AI-room, direct-message, call and camera
// hubs: one invocation of any event the five services listen to (its name on the
// first line), with any arguments (the rest, JSON), read by the services' own
// readers and handed to their subscribers.
#include "app/core/json_depth.h"
#include "app/services/calls/call_signalr_service.h"
#include "app/services/camera_frame_service.h"
#include "app/services/cameras/camera_signalr_service.h"
#include "app/shared/services/chat_signalr_service.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/signalr_service.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/signalr_probe.h"

namespace casoru {

struct HubEventProbe {
    using Json = nlohmann::ordered_json;

    static void run(fuzz::Input& in)
    {
        auto client = std::make_unique<SignalRHubClient>(SignalRFrameProbe::options());
        SignalRService device{nullptr};
        ChatSignalRService rooms;
        DMSSignalRService direct;

        // Subscribers that take everything: what they are given is for the
        // screens to judge (an event without its id is still handed on).
        int heard = 0;
        const auto named = [&heard](const QString&) { ++heard; };
        DeviceEventCallbacks& cb = device.callbacks_;
        cb.onCameraAlive = [&](const QString& id, bool) { named(id); };
        cb.onCameraFrame = [&](const QString& id, const QString& frame, const QString&, const QString&) {
            named(id);
            // A frame that decodes is never empty.
            const std::optional<QByteArray> bytes = CameraFrameService::decodeFrame(frame);
            CASORU_FUZZ_CHECK(!bytes || !bytes->isEmpty());
        };
        cb.onCoverAlive = [&](const QString&, const QString& id, bool) { named(id); };
        cb.onCoverReading = [&](const QString&, const QString& id, const Json&) { named(id); };
        cb.onDetectorAlive = [&](const QString&, const QString& id, bool) { named(id); };
        cb.onDetectorReading = [&](const QString&, const QString& id, const Json&) { named(id); };
        cb.onIrAck = [&](const QString& id, bool) { named(id); };
        cb.onIrLearned = [&](const QString& id, const QString&, const QString&, int, std::optional<qint64>) {
            named(id);
        };
        cb.onTemperature = [&](const QString& id, std::optional<double>, std::optional<double>) { named(id); };
        cb.onTemperatureAlive = [&](const QString& id, bool) { named(id); };
        cb.onVoiceHub = [&](const QString& id, const Json&) { named(id); };
        cb.onVoiceHubAlive = [&](const QString& id, bool) { named(id); };
        device.onAlive_ = [&](const QString& id, bool) { named(id); };
        device.onSocket_ = [&](const QString& id, const QString&, bool) { named(id); };
        device.registerEvents(*client);

        rooms.onMessage_ = [&](const QString& room, const QString&, const std::optional<Json>&) { named(room); };
        rooms.onVoice_ = [&](const QString& room, const QString&) { named(room); };
        client->on(QStringLiteral("ReceiveMessage"), [&](const Json& a) { rooms.onReceiveMessage(a); });
        client->on(QStringLiteral("ReceiveVoice"), [&](const Json& a) { rooms.onReceiveVoice(a); });

        for (int i = 0; i < DMSSignalRService::kEventCount; ++i) {
            const auto event = DMSSignalRService::Event(i);
            direct.addHandler(event, DMSSignalRService::MessageHandler(&direct, QString::number(i), [](const Json& p) {
                                  (void)p.dump(-1, ' ', false, Json::error_handler_t::strict);
                              }));
            client->on(DMSSignalRService::eventName(event), [&direct, i](const Json& a) { direct.deliver(i, a); });
        }

        // The call hub hands every signal on as (sender, payload map): the
        // sender is never empty and the payload always an object.
        CallSignalRService calls;
        const CallSignalRService::SignalHandler signal = [](const QString& from, const Json& payload) {
            CASORU_FUZZ_CHECK(!from.isEmpty() && payload.is_object());
            (void)payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        };
        CallSignalRService::Handlers ch;
        ch.onOffer = ch.onAnswer = ch.onIceCandidate = ch.onHangUp = ch.onDecline = ch.onHandledElsewhere =
            ch.onReaction = ch.onIncomingGroupCall = signal;
        ch.onParticipantJoined = ch.onParticipantLeft = [](const QString& room, const QString& user) {
            CASORU_FUZZ_CHECK(!room.isEmpty() && !user.isEmpty());
        };
        calls.subscribe(*client, ch);

        // The camera hub, both roles: ids that reach a handler are never
        // empty, payloads are objects, and a candidate or stream end names
        // its camera.
        CameraSignalRService cameraHost;
        CameraSignalRService::HostHandler host = [](const QString& requester, const QString& camera,
                                                    const Json& payload) {
            CASORU_FUZZ_CHECK(!requester.isEmpty() && !camera.isEmpty() && payload.is_object());
        };
        cameraHost.subscribeHost(*client, {host, host, host, host, host});
        CameraSignalRService cameraViewer;
        CameraSignalRService::ViewerHandlers vh;
        vh.onAnswer = [](const QString& sender, const Json& payload) {
            CASORU_FUZZ_CHECK(!sender.isEmpty() && payload.is_object());
        };
        vh.onIceCandidate = vh.onStreamEnd = [](const QString& sender, const Json& payload) {
            CASORU_FUZZ_CHECK(!sender.isEmpty() && payload.is_object() && payload.contains("cameraId") &&
                              payload["cameraId"].is_string() && !payload["cameraId"].get<std::string>().empty());
        };
        vh.onStreamResponse = [](const QString& sender, bool, const Json& payload) {
            CASORU_FUZZ_CHECK(!sender.isEmpty() && payload.is_object());
        };
        cameraViewer.subscribeViewer(*client, vh);

        const QStringList targets = SignalRFrameProbe::targets(*client);
        // The first line names the event; another line still picks one.
        const QByteArray line = in.line();
        QString target = QString::fromUtf8(line).toLower();
        if (!targets.contains(target)) {
            uint sum = 0;
            for (char c : line)
                sum += quint8(c);
            target = targets.at(qsizetype(sum % uint(targets.size())));
        }
        const QByteArray arguments = in.rest();
        // The hub client refuses a record nested past the limit before any
        // service reads it; so does this stand-in for the link.
        const Json parsed = parseJsonBounded(arguments);
        if (parsed.is_discarded())
            return;
        // Arguments as the hub sends them: a list, or one value standing alone.
        const Json list = parsed.is_array() ? parsed : Json::array({parsed});
        const Json invocation = {{"type", 1}, {"target", target.toStdString()}, {"arguments", list}};
        SignalRFrameProbe::connect(*client);
        SignalRFrameProbe::text(*client, QString::fromStdString(invocation.dump()) + QChar(0x1e));
        client.reset();
        fuzz::drainEvents();
    }
};

}  // namespace casoru

CASORU_FUZZ_TARGET(hub_events)
{
    casoru::fuzz::Input in(data, size);
    casoru::HubEventProbe::run(in);
    return 0;
}
