#pragma once
// One simulated user: the real call engine in a process of its own
// (tests/helpers/engine_host.cpp), talked to over its loopback control
// socket. The calls spin the event loop while they wait, so a fake backend
// in the test process answers the host meanwhile.
//
//   EngineHost a({.apiBase = backend.baseUrl()});
//   ASSERT_TRUE(a.start()) << a.output();
//   a.signIn("U1", "tok-1", "refresh-1");
//   a.command("initialize");
//   a.advance(5000);                       // its virtual clock
//   a.state()["phase"] == "CallPhase.idle"
//
// Commands (each answers the engine's state unless said otherwise):
//   state; signIn {userId, token, refreshToken, expiresInSeconds} (true);
//   initialize; switchAccount; signOut; endSession (true: the session is
//   cleared and the session-end route runs); advance {ms, stepMs};
//   startCall {peerId, video}; acceptCall {video}; declineCall;
//   endCall {graceful, remote}; quit (true);
//   startGroupCall {invitees, roomInfo, video} and upgradeToGroup {userId,
//   roomInfo} (the state with "startedRoom": the room id or null);
//   inviteToGroup {userId, roomInfo}; acceptGroupCall {video}; declineGroupCall;
//   groupStats ({connections, bytesSent, videoEncoders}: summed over the
//   group's connections).
//   The state carries the group as "group": {roomId, participantCount,
//   members: [{id, connected, hasStream, videoFrames}], pending, inviterId,
//   inviteRoomId}.
//   startScreenShare {sourceId} (none: the primary screen);
//   switchScreenSource {sourceId}; stopScreenShare;
//   the state carries isScreenSharing, remoteScreenSharing and
//   remoteVideoCentre (the middle of the last remote frame, "#rrggbb").
//   keypad {keys} ({keypadEnabled, sent: [bool per key]}: each key as the
//   in-call keypad sends it); hears {hzA, hzB, from} ({hears, samples}: the
//   far side's sound from sample `from` on holds both frequencies; real peers);
//   cutPath {cut} (the real stack's sockets carry nothing while cut);
//   The state names a ringing call's caller as "pendingFrom" and the name
//   its offer carried as "pendingCallerName".
//   lanKey {keyId, psk} (true: the signed-in user's LAN key stored); lanOn
//   {displayName}; lanOff (LAN mode as the connection mode switches it; the
//   state carries "lanMode" and "lanPeers" [{userId, name, address, port,
//   installationId}]); lanMessage {toUserId, text} (true once the peer took
//   the LAN chat text; the state lists what peers posted as "lanMessages"
//   [{from, payload}]);
//   watchCamera {cameraId} (the viewer: {cameraId, connected, accepted,
//   refusal, answered, endedByHost, frames, steps}): another user's webcam
//   watched with the tests' camera viewer, over this host's peer stack and
//   with its signed-in user's session; a new watch replaces the earlier one
//   (refused while one is still joining the hub).
//   The state carries the viewer as "cameraViewer" (null before a watch).
//   hostCameras {deviceId, deviceName} ({initialized, connected, cameras,
//   streams}): the camera host of the application serves this computer's
//   webcams (--webcam, see webcams below) to the signed-in account. The
//   state carries it as "cameraHost".
//   requestControl {peerId}; stopControl; controlInput {event} (one
//   remote-control input event in its wire form): remote control of the
//   peer's screen. The state carries "remoteControl" ({state, peerId}) and
//   "remoteScreenSharing".
// A failed command throws EngineHostError with the engine's error text.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace casoru::testing {

class EngineHostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EngineHost {
public:
    using Json = nlohmann::ordered_json;
    struct Options {
        QString apiBase;
        // Empty: the test CA of the fake backend.
        QString caFile;
        bool virtualClock = true;
        // "real" (the WebRTC stack on loopback) or "fake" (scripted connections).
        QString peers = QStringLiteral("real");
        // Fake webcams of this computer, "id=label" each; none: the call
        // camera is a plain test pattern.
        QStringList webcams;
        // The test pattern camera's frame size (empty: 320 × 240).
        QSize patternSize;
        // A network namespace to run in ("ip netns exec"), the address its
        // control socket listens on there, and "outside" for ICE candidates
        // on the namespace's own links.
        QString netns;
        QString listen = QStringLiteral("127.0.0.1");
        QString networks = QStringLiteral("loopback");
        // Shares a generated screen instead of the display's.
        bool syntheticScreen = false;
        // Serves the host program's remote-control channel over XTest on
        // the display it inherits, as the runner does.
        bool remoteInput = false;
    };

    explicit EngineHost(Options options);
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // Starts the host and says the key; false when it did not come up.
    bool start(int timeoutMs = 60000);
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    qint64 processId() const { return process_.processId(); }

    // Sends a command without waiting; its id for reply().
    int send(const QString& cmd, Json args = Json::object());
    // The answer to id once it came (the body, or the error as {"error": text}).
    std::optional<Json> reply(int id);
    // Sends and waits for the answer; EngineHostError on a failure or time-out.
    Json command(const QString& cmd, Json args = Json::object(), int timeoutMs = 30000);

    Json state() { return command(QStringLiteral("state")); }
    QString phase() { return QString::fromStdString(state().value("phase", std::string())); }
    void signIn(const QString& userId, const QString& token, const QString& refreshToken = {});
    Json advance(qint64 ms, qint64 stepMs = 100);
    // Asks the host to end and waits for it; kills it when it does not.
    void quit();
    // What the host wrote to its output and error so far.
    QString output();

private:
    void readReplies();

    Options options_;
    QProcess process_;
    QByteArray output_;
    QTcpSocket socket_;
    QByteArray buffer_;
    int nextId_ = 1;
    QMap<int, Json> replies_;
};

}  // namespace casoru::testing
