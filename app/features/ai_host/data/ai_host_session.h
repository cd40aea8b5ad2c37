#pragma once
// The AI host's session with the backend: one hub connection on
// "<API base>/AiHostHub" that tells the backend what this computer offers
// (RegisterHost), stays alive with a heartbeat every 20 s, sends job
// progress, and takes the jobs the user's other devices send. The status
// record the screens watch and the job-progress map live here.
//
//   AiHostSession& s = AiHostService::instance().session();
//   co_await s.start();                 // never throws: failures land in status().error
//   s.setJobHandler("PullModel", [](const Json& args) { ... });
//   co_await s.progress("ollama", "pulling", R"({"pct":40})");
//   co_await s.stop();
//
// Each start carries an epoch that stop() ends: a start still waiting when
// hosting is switched off drops the connection it made instead of making it
// current. Callbacks of a connection that is no longer current are ignored.

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/features/ai_host/data/ai_host_status.h"
#include "app/features/ai_host/data/ai_host_supervision.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/shared/services/signalr_hub_client.h"

namespace casoru {

class ClockTimer;
class HostDiscovery;
class PinnedHttpClient;

namespace peer {
class PeerConnection;
}

class AiHostSession : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using JobHandler = std::function<void(const Json& arguments)>;

    static constexpr qint64 kHeartbeatMs = 20000;
    static constexpr qint64 kReconnectMs = 3000;
    static constexpr qint64 kLoadedModelsLimitMs = 5000;
    static constexpr qint64 kMaxLoadedModelsBody = 4 * 1024 * 1024;
    static constexpr const char* kHubPath = "/AiHostHub";
    // The server-to-host methods, in the order their handlers are registered.
    static const QStringList& serverMethods();

    explicit AiHostSession(HostDiscovery& discovery, QObject* parent = nullptr);
    ~AiHostSession() override;

    const AiHostStatus& status() const { return status_; }
    const QMap<QString, HostJobProgress>& jobProgress() const { return jobProgress_; }

    QCoro::Task<> start();
    QCoro::Task<> stop();
    // Discovers the backends, sends the registration over a current
    // connection and publishes what was found.
    QCoro::Task<> registerHost();
    // Records one step under its backend (when it has one) and sends it.
    QCoro::Task<> progress(QString backend, QString stage, QString detail);
    // Drops one job's record, publishing a new map; false (and nothing
    // published) when there was none.
    bool removeJob(const QString& backend);
    // The models the Ollama engine holds in memory; empty on any failure.
    QCoro::Task<QStringList> loadedModels();
    QCoro::Task<> refreshLoadedModels();
    // Which local engines answer now, merged into the status.
    QCoro::Task<QStringList> probeLocalEngines();

    // This computer's host id, made once and kept in "ai_host_device_id".
    QString deviceId();
    static QString hostName();

    bool hasConnection() const;
    bool isStarting() const { return starting_; }

    // The state of the current connection; none without one.
    std::optional<SignalRHubClient::State> connectionState() const;
    // The current connection gives way (stopped, no longer current) so that
    // start() may open a fresh one.
    void dropConnection();
    bool serveLlm() const { return serveLlm_; }
    bool serveStt() const { return serveStt_; }
    bool serveTts() const { return serveTts_; }
    bool serveMcp() const { return serveMcp_; }
    // Restarts, keep-alive and keep-warm loads (the AI host service attaches
    // its supervisor); without one a close is followed by a plain restart.
    void setSupervision(AiHostSupervision* supervision) { supervision_ = supervision; }

    // The models kept loaded per backend; lives as long as the session.
    KeepWarmTable& keepWarm() { return keepWarm_; }
    const KeepWarmTable& keepWarm() const { return keepWarm_; }

    // A hub argument as text: a text as it is, null as empty, anything else
    // as its JSON.
    static QString argumentText(const Json& value);

    // A job's hub handler; calls with too few or wrongly typed arguments
    // never reach it.
    void setJobHandler(const QString& method, JobHandler handler);
    // Sends one host-to-server message over the current connection; throws
    // when there is none or the send fails, so each caller decides whether
    // that matters.
    QCoro::Task<> send(QString method, Json arguments);

    // Client devices' direct peers (the WebRTC answers fill it), one per
    // client; a new one closes the client's earlier one.
    void addPeer(const QString& clientId, std::shared_ptr<peer::PeerConnection> connection);
    // Closes and forgets a client's peer; peerClosed follows when there was one.
    void closePeer(const QString& clientId);
    int peerCount() const { return int(peers_.size()); }
    bool hasPeer(const QString& clientId) const { return peers_.count(clientId) != 0; }

    // Whatever fills the status from outside the session (the serve
    // switches, the text-to-speech engine in use, a long job's busy text).
    void setServeFlags(bool llm, bool stt, bool tts, bool mcp);
    // A long job's text on the status, until its registration replaces the
    // status or the job clears it (keeping an error on show).
    void setBusy(const QString& text);
    void clearBusy();
    void setTtsEngine(std::optional<QString> engine) { ttsEngine_ = std::move(engine); }
    void publish(AiHostStatus status);

    // The record a registration publishes for the backends found.
    AiHostStatus registeredRecord(const QList<Json>& backends, bool sent) const;
    // The registration's "caps": each flag true when some backend's own
    // "caps" has it set to true.
    static Json capsOf(const QList<Json>& backends);

    // The Ollama download page named in the no-engine notice (host and path).
    void setOllamaDownloadPage(QString page) { ollamaDownloadPage_ = std::move(page); }
    static QString noEngineTitle();
    static QString noModelTitle();
    QString noEngineBody() const;
    static QString noModelBody();

signals:
    void statusChanged();
    void jobProgressChanged();
    // A client's peer was closed and left the table (stop, a new offer, a
    // failed connection): whatever served it lets it go.
    void peerClosed(const QString& clientId);

private:
    QCoro::Task<> startSteps(quint64 epoch);
    QCoro::Task<> sendRegistration(Json payload, QList<Json> backends, quint64 epoch);
    void registerHandlers(SignalRHubClient* connection);
    void onClosed(SignalRHubClient* connection, const QString& error);
    void scheduleReconnect();
    void reconnectNow();
    void startHeartbeat();
    void dispose(SignalRHubClient* connection);
    void loadServeFlags();
    void maybeGuideUser(const QList<Json>& backends);
    void reportFailure(std::exception_ptr failure, const char* backend);

    HostDiscovery& discovery_;
    std::unique_ptr<PinnedHttpClient> http_;
    AiHostStatus status_;
    QMap<QString, HostJobProgress> jobProgress_;
    QPointer<SignalRHubClient> connection_;
    QPointer<SignalRHubClient> pending_;
    bool starting_ = false;
    quint64 epoch_ = 0;
    ClockTimer* heartbeat_ = nullptr;
    ClockTimer* reconnect_ = nullptr;
    bool serveLlm_ = true;
    bool serveStt_ = false;
    bool serveTts_ = false;
    bool serveMcp_ = false;
    std::optional<QString> ttsEngine_;
    std::optional<QString> lastNotice_;
    QString ollamaDownloadPage_ = QStringLiteral("ollama.com/download");
    QHash<QString, JobHandler> jobHandlers_;
    KeepWarmTable keepWarm_;
    AiHostSupervision* supervision_ = nullptr;
    std::map<QString, std::shared_ptr<peer::PeerConnection>> peers_;
};

}  // namespace casoru
