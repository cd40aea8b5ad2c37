#pragma once
// What this computer's own screens do with the AI host: the hosting switch,
// the four serve switches and their readers, the model each engine keeps
// loaded, a starter language model, and the installs, downloads and sign-ins
// the hub can also order. A local click runs the very handler a remote order
// runs, with the arguments the hub would send, so the person at this
// computer is asked before an install or a sign-in exactly as for an order
// from a phone; nothing here skips that question.
//
//   HostLocalOps& ops = AiHostService::instance().localOps();
//   co_await ops.setEnabled(true);     // stores "ai_host_enabled", starts the hub session
//   co_await ops.setServeTts(true);    // stores, prepares a voice, registers again
//   co_await ops.pullModelLocal("ollama", "qwen2.5:7b");
//
// The switches are not serialised: a second change while the first one's
// preparation runs stores its flag at once, and each registers when its own
// preparation ends. Nothing here throws to a screen: failures reach the
// status and the job cards, as the hub orders' do.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

class AiHostSession;
class AiHostSupervisor;
class HostDiscovery;
class HostInstallJobs;
class HostModelJobs;
class HostSpeechJobs;

class HostLocalOps : public QObject {
    Q_OBJECT
public:
    // The starter model a chat switch pulls into an empty Ollama, and the
    // model an install-and-run asks for.
    static constexpr const char* kStarterModel = "llama3.2:1b";
    static constexpr const char* kInstallAndRunModel = "llama3.2";
    static constexpr qint64 kStarterPullLimitMs = 1800 * 1000;
    static constexpr qint64 kStarterPullMaxBody = 1024 * 1024;

    static constexpr const char* kEnabledKey = "ai_host_enabled";
    static constexpr const char* kServeLlmKey = "ai_host_serve_llm";
    static constexpr const char* kServeSttKey = "ai_host_serve_stt";
    static constexpr const char* kServeTtsKey = "ai_host_serve_tts";
    static constexpr const char* kServeMcpKey = "ai_host_serve_mcp";

    // The host's parts the switches and operations reach; AiHostService
    // makes them before it makes this.
    struct Parts {
        AiHostSession& session;
        HostDiscovery& discovery;
        HostModelJobs& models;
        HostInstallJobs& installs;
        HostSpeechJobs& speech;
        AiHostSupervisor& supervisor;
    };

    explicit HostLocalOps(Parts parts, QObject* parent = nullptr);

    // What the user last asked for this run (the stored switch says what
    // holds across runs).
    bool hostingWanted() const { return hostingWanted_; }
    QCoro::Task<> setEnabled(bool enabled);

    // The stored flags; a missing value, or one that is not a boolean, reads
    // as the default (chat on, the rest off).
    static bool serveLlmEnabled();
    static bool serveSttEnabled();
    static bool serveTtsEnabled();
    static bool serveMcpEnabled();

    QCoro::Task<> setServeLlm(bool on);
    QCoro::Task<> setServeStt(bool on);
    QCoro::Task<> setServeTts(bool on);
    QCoro::Task<> setServeMcp(bool on);

    // True when Ollama answers with at least one model, pulling the starter
    // model first when it answers with none. Never throws; an Ollama that
    // does not answer is never installed from here.
    QCoro::Task<bool> ensureLlmReady();

    std::optional<QString> activeModelFor(const QString& backend) const;
    QCoro::Task<> setActiveModelLocal(QString backend, QString model, bool on = true);

    // Removes one job card's record; an unknown key publishes nothing.
    void clearLocalJob(const QString& key);

    QCoro::Task<> pullModelLocal(QString backend, QString model);
    QCoro::Task<> removeModelLocal(QString backend, QString model);
    QCoro::Task<> loginCliLocal(QString backend);
    QCoro::Task<> installBackendLocal(QString backend);
    QCoro::Task<> installAndRunLocal(QString backend);

private:
    enum class Service { llm, stt, tts, mcp };
    QCoro::Task<> setServe(Service service, bool on);
    QCoro::Task<bool> prepare(Service service);
    QCoro::Task<> pullStarterModel();

    Parts host_;
    bool hostingWanted_ = false;
};

}  // namespace casoru
