#pragma once
// One live viewing session of one camera over WebRTC: it asks the camera's
// host for a stream on the camera hub, opens a receive-only peer connection
// (one recvonly video transceiver and the "camera-control" data channel),
// sends the offer with the candidates gathered so far, applies the host's
// answer and candidates and publishes its state, a status text and the
// received stream.
//
//   CameraWebRTCManager session(CameraWebRTCManager::TimeoutArm::onStart);
//   co_await session.initialize();             // ICE servers once per process, the shared hub
//   co_await session.startStream("cam-1");     // never throws: failures end in `error`
//   session.state(); session.status(); session.remoteStream();
//   co_await session.stopStream();
//   co_await session.dispose();
//
// Every session of the process shares one camera hub connection and one ICE
// server list (fetched from "/Call/ice-config" once). The shared connection
// hands each message to every live session; a session acts only on the
// messages of its own camera and, once a host accepted its request, only on
// those of that host. A disposed session hears nothing.
//
// Timings are injectable for tests; all timers run on Clock.

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace casoru {

class ClockTimer;

namespace peer {
class DataChannel;
class MediaStream;
class PeerConnection;
struct IceCandidate;
}  // namespace peer

enum class CameraStreamState { idle, connecting, streaming, error };

// "CameraStreamState.idle" ...
QString cameraStreamStateName(CameraStreamState state);

// How long a session waits at each step.
struct CameraWebRTCTimings {
    qint64 offerDelayMs = 500;
    qint64 gatheringMaxMs = 3000;
    qint64 gatheringPollMs = 100;
    qint64 connectTimeoutMs = 30000;
    qint64 iceRestartDelayMs = 3000;
};

class CameraWebRTCManager : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // When the connect time-out starts: as the start begins (the remote
    // webcam tile) or once the offer has been sent (the camera viewer).
    enum class TimeoutArm { onStart, afterOffer };

    using Timings = CameraWebRTCTimings;

    explicit CameraWebRTCManager(TimeoutArm arm = TimeoutArm::afterOffer, Timings timings = {},
                                 QObject* parent = nullptr);
    ~CameraWebRTCManager() override;

    // Loads the ICE configuration (once per process) and opens the shared
    // hub connection; raises either's failure.
    QCoro::Task<> initialize();
    QCoro::Task<> startStream(QString cameraId);
    QCoro::Task<> stopStream();
    QCoro::Task<> setAudioEnabled(bool enabled);
    QCoro::Task<> setVideoEnabled(bool enabled);
    // Stops the stream, then the session tells nothing more; later calls do nothing.
    QCoro::Task<> dispose();

    // Only messages from this host (its device id) are heard, also before
    // it accepted; empty: any host may answer the request.
    void setExpectedHost(const QString& hostDeviceId) { expectedHost_ = hostDeviceId; }

    CameraStreamState state() const { return state_; }
    const std::optional<QString>& status() const { return status_; }
    const std::optional<QString>& cameraId() const { return cameraId_; }
    const std::shared_ptr<peer::MediaStream>& remoteStream() const { return remoteStream_; }
    bool audioEnabled() const { return audioEnabled_; }
    bool videoEnabled() const { return videoEnabled_; }
    bool disposed() const { return disposed_; }
    // The host that accepted the running request; empty before.
    QString boundSender() const { return boundSender_; }
    bool hasPeerConnection() const { return pc_ != nullptr; }
    bool connectTimeoutRunning() const;
    bool iceRestartPending() const;

    // --- shared by every session of the process ---
    static QCoro::Task<> disposeSharedHubForAccountSwitch();
    static bool sharedHubConnected();
    // Marks the shared hub as set up (a session connected it).
    static void markSharedHubSetUp();
    static bool sharedHubSetUp() { return sharedHubConnected(); }
    static bool iceConfigurationLoaded();
    static std::vector<Json> sharedIceServers();

signals:
    // Any change of what the session shows.
    void changed();

private:
    class Observer;
    friend class Observer;
    friend struct CameraRtcDispatch;

    QCoro::Task<> ensureHub();
    static QCoro::Task<> loadIceConfiguration();
    QCoro::Task<bool> requestAndOffer(quint64 attempt);
    void createPeerConnection();
    void armConnectTimeout();
    void onConnectTimeout();
    void scheduleIceRestart();
    QCoro::Task<> restartIce(quint64 attempt);
    void cleanUp();
    void setState(CameraStreamState state);
    void setStatus(std::optional<QString> status);
    void notify();
    bool current(quint64 attempt) const;
    bool fromAcceptedHost(const QString& sender) const;

    // Hub messages, handed over by the shared dispatcher.
    void onStreamResponse(const QString& sender, bool accepted, const Json& payload);
    void onAnswer(const QString& sender, const Json& payload);
    void onRemoteCandidate(const QString& sender, const Json& payload);
    void onStreamEnd(const QString& sender, const Json& payload);
    void onHubConnection(bool connected);
    QCoro::Task<> applyAnswer(quint64 attempt, QString sdp, QString type);
    QCoro::Task<> addRemoteCandidate(quint64 attempt, peer::IceCandidate candidate);
    void sendLocalCandidate(const peer::IceCandidate& candidate);

    TimeoutArm arm_;
    Timings timings_;
    CameraStreamState state_ = CameraStreamState::idle;
    std::optional<QString> status_;
    std::optional<QString> cameraId_;
    std::shared_ptr<peer::MediaStream> remoteStream_;
    std::unique_ptr<peer::PeerConnection> pc_;
    std::unique_ptr<Observer> observer_;
    std::shared_ptr<peer::DataChannel> control_;
    ClockTimer* connectTimer_;
    ClockTimer* iceRestartTimer_;
    QString expectedHost_;
    QString boundSender_;
    // The host's candidates that came before its answer was applied.
    std::vector<peer::IceCandidate> heldCandidates_;
    bool answerApplied_ = false;
    bool gatheringComplete_ = false;
    bool audioEnabled_ = false;
    bool videoEnabled_ = true;
    bool disposed_ = false;
    bool released_ = false;
    // Raised by every start and clean-up: work of an earlier attempt stops.
    quint64 attempt_ = 0;
};

// A one-shot connect timer that acts only while the connect is still
// pending: when it fires it asks stillConnecting() and calls onTimeout()
// only on true. Arming again replaces the earlier arming.
class CameraConnectWatchdog : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultTimeoutMs = 30000;
    explicit CameraConnectWatchdog(qint64 timeoutMs = kDefaultTimeoutMs, QObject* parent = nullptr);
    ~CameraConnectWatchdog() override;

    void arm(std::function<bool()> stillConnecting, std::function<void()> onTimeout);
    void cancel();
    bool armed() const;
    qint64 timeoutMs() const { return timeoutMs_; }

private:
    qint64 timeoutMs_;
    ClockTimer* timer_;
    std::function<bool()> stillConnecting_;
    std::function<void()> onTimeout_;
};

}  // namespace casoru
