#pragma once
// A viewer of a hosted webcam as another installation runs one: its own
// connection to the camera hub (no device query, its own user's token), the
// viewer side of the camera hub protocol, and a receive-only peer connection
// on any peer stack whose video lands in a QVideoSink it counts.
//
//   CameraTestViewer viewer({.hubUrl = base + "/CameraStreamHub", .token = "tok-2", .peers = &stack});
//   co_await viewer.connect();
//   viewer.watch("cam-1");                      // RequestCameraStream, then the offer once accepted
//   waitUntil([&] { return viewer.frames() > 5; });
//   viewer.refusal();                           // the host's reason, when it refused
//   viewer.end();                               // SendCameraStreamEnd, connection closed
//
// Every step is logged in steps() ("accepted", "answer", "frame", "ended"...).

#include <QElapsedTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/services/webrtc/peer_connection.h"

namespace casoru {
class SignalRHubClient;
}

namespace casoru::testing {

class CameraTestViewer : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    struct Options {
        QUrl hubUrl;
        QString token;
        peer::PeerFactory* peers = nullptr;
        // Null: TlsTrust's configuration (the test CA in tests).
        QSslConfiguration tls;
    };

    explicit CameraTestViewer(Options options, QObject* parent = nullptr);
    ~CameraTestViewer() override;

    QCoro::Task<> connect();
    bool connected() const;
    // Asks for cameraId; the offer follows the host's acceptance.
    void watch(const QString& cameraId);
    // Tells the host the stream ends and closes the connection.
    void end();

    QString cameraId() const { return cameraId_; }
    bool accepted() const { return accepted_; }
    std::optional<QString> refusal() const { return refusal_; }
    Json acceptance() const { return acceptance_; }
    bool answered() const { return answered_; }
    bool endedByHost() const { return endedByHost_; }
    int frames() const { return frames_; }
    QVideoFrame lastFrame() const { return lastFrame_; }
    // Milliseconds from watch() to the first frame, -1 before it.
    qint64 firstFrameMs() const { return firstFrameMs_; }
    const QStringList& steps() const { return steps_; }
    // The host that answered (the sender of its messages).
    QString hostId() const { return hostId_; }

private:
    class Observer;
    void onResponse(const QString& sender, bool accepted, const Json& payload);
    void onAnswer(const QString& sender, const Json& payload);
    void onCandidate(const Json& payload);
    void onStreamEnd(const Json& payload);
    QCoro::Task<> offer();
    QCoro::Task<> applyAnswer(peer::SessionDescription answer);
    void sendCandidate(const peer::IceCandidate& candidate);
    void closePeer();
    void log(const QString& step);

    Options options_;
    std::unique_ptr<SignalRHubClient> hub_;
    std::unique_ptr<peer::PeerConnection> pc_;
    std::unique_ptr<Observer> observer_;
    std::shared_ptr<peer::MediaStreamTrack> remoteTrack_;
    QVideoSink sink_;
    QString cameraId_;
    QString hostId_;
    bool accepted_ = false;
    std::optional<QString> refusal_;
    Json acceptance_;
    bool answered_ = false;
    bool offerSent_ = false;
    bool endedByHost_ = false;
    // Candidates held until they can go: ours until the offer is out, the
    // host's until its answer is applied.
    std::vector<peer::IceCandidate> ownHeld_;
    std::vector<peer::IceCandidate> hostHeld_;
    int frames_ = 0;
    QVideoFrame lastFrame_;
    QElapsedTimer sinceWatch_;
    qint64 firstFrameMs_ = -1;
    QStringList steps_;
};

}  // namespace casoru::testing
