#pragma once
// This computer's own MCP server: the application's Python package
// casoru_mcp (standard library only), installed into a folder of the user's
// home, given its own virtual environment and run on loopback, so that an AI
// answering here can control the user's devices with the user's own token.
//
// What runs is never fetched unchecked: the package comes from the copy the
// application ships (checked file by file after the copy), from a folder a
// developer names (CASORU_MCP_SRC), or from a repository checked out at the
// commit the settings pin. Nothing is installed before the person at the
// computer allows it. No command goes through a shell.
//
// Each start makes a new random key that only this process and the server
// know; the server refuses every request without it (header
// "X-Casoru-Mcp-Key"), and its "/health" answers only with it, so another
// program on the port is never taken for ours.
//
//   LocalMcpService& mcp = LocalMcpService::instance();
//   const bool up = co_await mcp.ensureReady([](const QString& stage, const QString& text) { ... });
//   OnDeviceMcpClient client(*LocalMcpService::activeUrl(), token, mcp.localKey());
//   co_await mcp.stop();

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/features/ai_host/data/local_mcp_status.h"

class QProcess;

namespace casoru {

class PinnedHttpClient;
struct LocalMcpSettings;

class LocalMcpService : public QObject {
    Q_OBJECT
public:
    // (stage, text): stage is "installing", "starting", "done", "error" or
    // "needs_install".
    using Progress = std::function<void(const QString& stage, const QString& text)>;

    static constexpr int kProbeAttempts = 30;
    static constexpr qint64 kProbeGapMs = 500;
    static constexpr qint64 kProbeTimeoutMs = 2000;
    static constexpr qint64 kCommandLimitMs = 900000;
    static constexpr qint64 kPythonCheckLimitMs = 6000;
    static constexpr qint64 kStopWaitMs = 5000;
    // Written into an install folder this service made; only such a folder
    // is ever deleted.
    static constexpr const char* kOwnMarker = ".casoru_mcp_install";
    static constexpr const char* kKeyHeader = "X-Casoru-Mcp-Key";

    static LocalMcpService& instance();
    explicit LocalMcpService(QObject* parent = nullptr);
    ~LocalMcpService() override;

    // Installs what is missing (after asking), then starts the server.
    // True when it answers at the end; false at once while a run is under
    // way, and false on any failure (the status says which). Never throws.
    QCoro::Task<bool> ensureReady(Progress onProgress = {});
    QCoro::Task<bool> startServer(Progress onProgress = {});
    // Ends the server this service started (SIGTERM, SIGKILL after 5 s)
    // and waits for its exit.
    QCoro::Task<> stop();

    // CASORU_MCP_DIR, else <home>/.casoru/mcp (home: HOME, else USERPROFILE).
    QString installDir() const;
    // "requirements.txt" and "src/casoru_mcp" are in the install folder.
    bool isInstalled() const;
    QString venvPython() const;

    // The preference "local_mcp_active" (no when absent), and only while
    // this process runs the server: ours ends with the application, so a
    // mark left by an earlier run would claim a server nobody started.
    static bool isActive();
    // "local_mcp_url" while active (the default endpoint when that is
    // empty); none otherwise.
    static std::optional<QString> activeUrl();

    // The key of the server this service started; empty when none runs.
    QString localKey() const { return key_; }
    // "http://<address>/mcp" of the configured address.
    QString endpoint() const;
    const LocalMcpStatus& status() const { return status_; }
    bool isPreparing() const { return inProgress_; }
    // The process id of the server this service started, 0 when none.
    qint64 serverPid() const;

    // The environment the service reads and hands on (tests; the
    // application's own by default).
    void setEnvironment(const QProcessEnvironment& env) { env_ = env; }
    const QProcessEnvironment& environment() const { return env_; }
    // Where the shipped copy is read from (tests point it elsewhere).
    void setShippedSource(const QString& folder) { shippedSource_ = folder; }

    // Copies source into target, leaving out ".git*", ".venv*" and any
    // "__pycache__"; links are not followed. False on any failure.
    static bool copyTree(const QString& source, const QString& target);

signals:
    void statusChanged();

private:
    struct StepFailure;
    QCoro::Task<> runSteps(Progress report, Progress onProgress);
    QCoro::Task<> install(Progress report);
    QCoro::Task<bool> cloneAt(Progress report, QString program, QStringList arguments);
    QCoro::Task<> makeVenv(Progress report);
    QCoro::Task<> pipInstall(Progress report);
    QCoro::Task<std::optional<QString>> findPython();
    QCoro::Task<int> runLogged(Progress report, QString program, QStringList arguments, QString workingDir = {});
    enum class Probe { silent, ours, other };
    QCoro::Task<Probe> probe(bool withKey);
    QCoro::Task<std::optional<QString>> localJwtKey();
    QCoro::Task<bool> askToInstall();
    void prepareFreshFolder(const QString& dir);
    bool verifyShippedCopy(const QString& target) const;
    void onServerOutput(QProcess* process, bool standardError);
    void onServerExit(QProcess* process, int code, bool crashed);
    void markActive(bool active);
    void publish(LocalMcpStatus next);
    QString address() const;
    QString portText() const;

    LocalMcpStatus status_;
    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
    QString shippedSource_ = QStringLiteral(":/assets/local_mcp");
    QPointer<QProcess> process_;
    QString key_;
    QString jwtKey_;
    bool inProgress_ = false;
    std::unique_ptr<PinnedHttpClient> http_;
};

}  // namespace casoru
