#pragma once
// Serving AI to the user's other devices from this computer: one instance
// for the application, a facade over the AI host's parts (the hub session
// with its status and job progress, and backend discovery). Start-up resumes
// hosting when the user enabled it (preference "ai_host_enabled") and then
// registers this computer's inventory; the account switch stops it.
//
//   AiHostService& host = AiHostService::instance();
//   co_await host.start();
//   const AiHostStatus& s = host.status();       // statusChanged() on each change
//   co_await host.stop();

#include <QMap>
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/features/ai_host/data/ai_host_status.h"

namespace casoru {

class AiHostSession;
class HostAgentJobs;
class HostChatJobs;
class AiHostSupervisor;
class HostDiscovery;
class HostInstallJobs;
class HostLocalOps;
class HostModelJobs;
class HostRtcAnswerer;
class HostSpeechJobs;
class KeepWarmTable;

class AiHostService : public QObject {
    Q_OBJECT
public:
    static AiHostService& instance();
    AiHostService(QObject* parent = nullptr);
    ~AiHostService() override;

    // The preference "ai_host_enabled", no when absent.
    bool isEnabled() const;
    // The preference "ai_host_device_id", or an empty text; never creates it.
    QString currentDeviceId() const;

    QCoro::Task<> start();
    QCoro::Task<> stop();
    // Starts hosting when the preference says so.
    QCoro::Task<> resumeIfEnabled();
    // Registers the inventory again when the on-device AI switch is on and
    // the host has a connection.
    QCoro::Task<> registerInventoryIfPossible();
    QCoro::Task<QStringList> probeLocalEngines();

    // The switches and operations of this computer's own screens (see
    // HostLocalOps): a local click runs what a remote order runs.
    HostLocalOps& localOps();
    QCoro::Task<> setEnabled(bool enabled);
    bool serveLlmEnabled() const;
    bool serveSttEnabled() const;
    bool serveTtsEnabled() const;
    bool serveMcpEnabled() const;
    QCoro::Task<> setServeLlm(bool on);
    QCoro::Task<> setServeStt(bool on);
    QCoro::Task<> setServeTts(bool on);
    QCoro::Task<> setServeMcp(bool on);
    QCoro::Task<bool> ensureLlmReady();
    std::optional<QString> activeModelFor(const QString& backend);
    QCoro::Task<> setActiveModelLocal(QString backend, QString model, bool on = true);
    void clearLocalJob(const QString& key);
    QCoro::Task<> pullModelLocal(QString backend, QString model);
    QCoro::Task<> removeModelLocal(QString backend, QString model);
    QCoro::Task<> loginCliLocal(QString backend);
    QCoro::Task<> installBackendLocal(QString backend);
    QCoro::Task<> installAndRunLocal(QString backend);

    const AiHostStatus& status() const;
    const QMap<QString, HostJobProgress>& jobProgress() const;
    bool isConnected() const { return status().connected; }
    int inventoryRegistrations() const { return registrations_; }
    // Every ask to register, whether or not it could.
    int inventoryRequests() const { return requests_; }

    AiHostSession& session();
    // The models this computer keeps loaded, per backend.
    KeepWarmTable& keepWarm();
    // Restarts, keep-alive, keep-warm loads and the resource rule.
    AiHostSupervisor& supervisor();
    // This computer's total RAM in MB for the low-memory rule (the
    // application gives the device resource probe's figure).
    void setRamProbe(std::function<QCoro::Task<std::optional<qint64>>()> probe);
    // Starts the local MCP server, its steps reported as the host job
    // "local-mcp"; true when it answers.
    QCoro::Task<bool> ensureMcpReady();
    // The speech switches' preparation (HostSpeechJobs), reported as the host
    // jobs "edge-tts" and "whisper"; true when that service can serve.
    QCoro::Task<bool> ensureTtsReady();
    QCoro::Task<bool> ensureSttReady();
    // What this computer can serve; made on first use.
    HostDiscovery& discovery();
    // Engine installs and agent sign-ins, taken from the hub with the session.
    HostInstallJobs& installJobs();
    // Model downloads, deletes and the speech model, taken from the hub too.
    HostModelJobs& modelJobs();
    // The chat jobs other devices send; made with the session, whose hub
    // handlers it takes.
    HostChatJobs& chatJobs();
    // Chat turns the command-line agents answer; made with the chat jobs.
    HostAgentJobs& agentJobs();
    // The speech jobs, answered through the chat jobs' hub replies.
    HostSpeechJobs& speechJobs();
    // The direct WebRTC paths of the user's other devices, their requests
    // answered by the chat jobs; made with the session.
    HostRtcAnswerer& rtcAnswerer();
    // What grounds a chat turn's request before an engine sees it (the
    // start-up hands over the home's knowledge); set before the first job.
    using ChatGrounding = std::function<QCoro::Task<nlohmann::ordered_json>(nlohmann::ordered_json request)>;
    void setChatGrounding(ChatGrounding grounding);

signals:
    void statusChanged();
    void jobProgressChanged();

private:
    // Shared: its deleter is fixed where it is made, so the header need not
    // see the type.
    std::shared_ptr<HostDiscovery> discovery_;
    AiHostSession* session_ = nullptr;
    HostInstallJobs* installJobs_ = nullptr;
    HostModelJobs* modelJobs_ = nullptr;
    HostChatJobs* chatJobs_ = nullptr;
    HostAgentJobs* agentJobs_ = nullptr;
    HostSpeechJobs* speechJobs_ = nullptr;
    HostRtcAnswerer* rtcAnswerer_ = nullptr;
    ChatGrounding chatGrounding_;
    AiHostSupervisor* supervisor_ = nullptr;
    HostLocalOps* localOps_ = nullptr;
    std::function<QCoro::Task<std::optional<qint64>>()> ramProbe_;
    int registrations_ = 0;
    int requests_ = 0;
};

}  // namespace casoru
