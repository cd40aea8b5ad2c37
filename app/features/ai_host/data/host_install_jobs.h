#pragma once
// Setting up this computer's AI engines on command: installing a
// command-line agent (through npm, at the pinned version) or vLLM (a Python
// environment of its own), and signing an agent in with the user's own
// subscription. Orders come from the user's other devices over the hub
// ("InstallBackend", "LoginStart") or from this computer's own screen.
// Nothing is installed and no sign-in starts unless the person at this
// computer allows it. Every step goes out as job progress; a job that ran
// registers the host again, which also clears its busy text.
//
//   HostInstallJobs& jobs = ...;   // made by AiHostService with its session
//   const bool installed = co_await jobs.onInstall(Json::array({"codex-cli"}));
//   co_await jobs.onLoginStart(Json::array({"codex-cli"}), HostConfirmQueue::Origin::thisComputer);

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

#include "app/features/ai_host/data/host_stages.h"

namespace casoru {

class AiHostSession;

// The install and sign-in questions. Only one is on screen at a time; a later
// one waits for the answer to the one before, so the person never allows a
// request other than the one they read. Each says which side asked. Without
// a window to ask in, the answer is no.
class HostConfirmQueue {
public:
    enum class Origin { otherDevice, thisComputer };

    static QString originLine(Origin origin);
    // True only when "Allow" closed the dialog.
    static QCoro::Task<bool> confirm(QString title, QString body, Origin origin);
};

class HostInstallJobs : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Origin = HostConfirmQueue::Origin;

    // Time limits of the outside programs, shorter in tests.
    struct Limits {
        qint64 agentInstallMs = 1200000;
        qint64 venvMs = 180000;
        qint64 pipMs = 1800000;
        qint64 loginMs = 300000;
    };

    // Where npm and Python are looked for after the PATH.
    struct Places {
        QStringList npm{QStringLiteral("/usr/local/bin/npm"), QStringLiteral("/opt/homebrew/bin/npm"),
                        QStringLiteral("/usr/bin/npm")};
        QStringList python{QStringLiteral("/usr/local/bin/python3"), QStringLiteral("/opt/homebrew/bin/python3"),
                           QStringLiteral("/usr/bin/python3")};
    };

    explicit HostInstallJobs(AiHostSession& session, QObject* parent = nullptr);

    // Takes "InstallBackend" and "LoginStart" from the hub.
    void registerHandlers();
    void setLimits(Limits limits) { limits_ = limits; }
    void setPlaces(Places places) { places_ = std::move(places); }

    // True when the engine was installed; args[0] is the backend id.
    QCoro::Task<bool> onInstall(Json args, Origin origin = Origin::otherDevice);
    // args[0] is "claude-cli" or "codex-cli".
    QCoro::Task<> onLoginStart(Json args, Origin origin = Origin::otherDevice);
    QCoro::Task<bool> installVllm();

    static QString backendLabel(const QString& backend);
    // The progress detail: {"label", "pct", "done", "total"} in that order,
    // each only when it has a value.
    static QString progressDetail(const QString& label, std::optional<double> pct = std::nullopt,
                                  std::optional<qint64> done = std::nullopt,
                                  std::optional<qint64> total = std::nullopt);
    QCoro::Task<> progressData(QString backend, QString stage, QString label, std::optional<double> pct = std::nullopt,
                               std::optional<qint64> done = std::nullopt, std::optional<qint64> total = std::nullopt);

    // What a relayed line may show: secrets masked as the diagnostic log
    // masks them, and any bare run of 24 or more key characters too (a
    // sign-in program prints its tokens that way).
    static QString maskedLine(const QString& line);
    // The first https address in a line, up to white space; none for plain
    // http, which is never sent or opened.
    static std::optional<QString> firstHttpsAddress(const QString& line);

    // Runs a program to its end without a shell, each non-blank line of its
    // output relayed (masked, trimmed) under `stage` as it comes. Answers
    // the exit code; throws ToolStartError when it cannot start and a
    // runtime_error naming the limit when it outlived it.
    QCoro::Task<int> streamProcess(QString backend, QString program, QStringList arguments, qint64 limitMs,
                                   QString stage = QString::fromLatin1(HostStages::kInstalling));

private:
    QCoro::Task<> send(QString backend, QString stage, QString detail);
    void relay(const QString& backend, const QString& stage, const QString& line);
    QString agentPackage(const QString& backend) const;
    QString npmManualText(const QString& backend) const;
    QCoro::Task<bool> runAgentInstaller(QString backend, QString label, QString npm);

    AiHostSession& session_;
    Limits limits_;
    Places places_;
};

}  // namespace casoru
