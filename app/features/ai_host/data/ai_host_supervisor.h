#pragma once
// What keeps hosting up and the models phones use warm: the supervisor that
// brings the hub session back (every 15 s, with back-off after failures, and
// at once when the network returns), the keep-alive asked of the host
// program, the keep-warm table's loads every 90 s and after a reconnect, the
// hub method KeepModelLoaded that edits the table, the rule that a computer
// with less than 16 GB keeps a single Ollama model loaded, and the MCP
// server's preparation reported as a host job.
//
//   AiHostSupervisor& sup = AiHostService::instance().supervisor();
//   sup.ensureSupervisor();                         // armed by every start
//   co_await sup.ensureWarm();                      // loads each kept model
//   co_await sup.disarm();                          // stop(): timers gone, count 0
//
// Runs on the UI thread's event loop, like the session it serves. A restart
// goes through the session's start(), whose starting flag and epoch keep a
// tick (or a network event) that comes during a start from opening a second
// connection.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/features/ai_host/data/ai_host_supervision.h"
#include "app/platform/network_monitor.h"

namespace casoru {

class AiHostSession;
class ClockTimer;
class PinnedHttpClient;

class AiHostSupervisor : public QObject, public AiHostSupervision {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    // This computer's total RAM in MB, or none when it cannot be told.
    using RamProbe = std::function<QCoro::Task<std::optional<qint64>>()>;

    static constexpr qint64 kTickMs = 15000;
    static constexpr qint64 kKeepWarmMs = 90000;
    static constexpr qint64 kPreloadLimitMs = 120000;
    static constexpr qint64 kUnloadLimitMs = 15000;
    static constexpr int kMaxFailures = 8;
    static constexpr qint64 kLowResourceRamMb = 16384;
    static constexpr const char* kKeepAliveChannel = "casoru/host_keepalive";
    static constexpr const char* kMcpBackend = "local-mcp";
    static constexpr const char* kKeepModelLoaded = "KeepModelLoaded";

    explicit AiHostSupervisor(AiHostSession& session, QObject* parent = nullptr);
    ~AiHostSupervisor() override;

    // Arms the 15 s tick and the network watch when they are not armed.
    void ensureSupervisor() override;
    // Cancels the tick and the network watch; the count goes back to 0.
    void disarm() override;
    // One supervision step: restarts a session that has no live connection
    // once the back-off allows it.
    QCoro::Task<> tick() override;
    // A failed restart at nowMs.
    void bumpBackoff(qint64 nowMs);
    // The wait after the given number of failures (1, 2, ...).
    static qint64 backoffMs(int failures);
    int failureCount() const { return failures_; }
    std::optional<qint64> nextAttemptMs() const { return nextAttemptMs_; }
    void clearNextAttempt() override { nextAttemptMs_.reset(); }
    bool isArmed() const;

    // Asks the host program to keep the host running (or lets it go); only
    // a change reaches the channel, and its failure is ignored.
    QCoro::Task<> setKeepAlive(bool on) override;
    bool keepAlive() const { return keepAlive_; }

    // The 90 s timer that loads the kept models again.
    void startKeepWarmTimer() override;
    void stopKeepWarmTimer() override;
    // Loads every kept model in table order while a connection is current,
    // then refreshes the loaded models.
    QCoro::Task<> ensureWarm() override;
    // Ollama only, a non-empty model; failures are ignored.
    QCoro::Task<> preload(QString backend, QString model);
    QCoro::Task<> unload(QString backend, QString model);

    // The hub method's arguments: backend id, model name, enabled.
    QCoro::Task<> onKeepModelLoaded(Json arguments);
    QCoro::Task<> enforceSingleLoadedIfLowResource(QString backend, QString model);
    // Less than 16 GB of RAM, as far as the probe can tell; a failing probe
    // or a missing figure is not low, so nothing is unloaded on a guess.
    QCoro::Task<bool> isLowResource();
    // Whether two Ollama names are one model: with and without a tag.
    static bool sameModel(const QString& loaded, const QString& kept);

    // Starts the local MCP server, relaying its steps as the host job
    // "local-mcp"; true when it answers.
    QCoro::Task<bool> ensureMcpReady() override;

    // The application hands in the device resource probe's figure; without
    // a probe the computer is never taken for low on memory.
    void setRamProbe(RamProbe probe) { probe_ = std::move(probe); }
    const RamProbe& ramProbe() const { return probe_; }
    // None: the registry's monitor, looked up when the watch is armed.
    void setNetworkMonitor(NetworkMonitor* monitor) { monitor_ = monitor; }

private:
    void onNetworkChanged(const QList<NetworkType>& types);
    QCoro::Task<bool> generate(QString model, int keepAlive, qint64 limitMs);
    void publishKeepWarm();
    QCoro::Task<> refreshLoaded();

    AiHostSession& session_;
    std::unique_ptr<PinnedHttpClient> http_;
    ClockTimer* ticker_ = nullptr;
    ClockTimer* keepWarmTimer_ = nullptr;
    QPointer<NetworkMonitor> monitor_;
    QMetaObject::Connection watch_;
    int failures_ = 0;
    std::optional<qint64> nextAttemptMs_;
    // Rises with each disarm: a restart that stop() overtook counts nothing.
    quint64 generation_ = 0;
    bool keepAlive_ = false;
    RamProbe probe_;
};

}  // namespace casoru
