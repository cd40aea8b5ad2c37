#include "app/features/ai_host/data/host_install_jobs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <exception>
#include <stdexcept>

#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_stages.h"
#include "app/platform/app_config.h"
#include "app/platform/tool_runner.h"
#include "app/platform/url_opener.h"
#include "app/services/diagnostics/redaction.h"
#include "app/shared/widgets/host_dialogs.h"

namespace casoru {
namespace {

using Json = HostInstallJobs::Json;

QString stage(const char* word)
{
    return QString::fromLatin1(word);
}

bool isAgent(const QString& backend)
{
    return backend == QLatin1String("codex-cli") || backend == QLatin1String("claude-cli");
}

// "@scope/name@1.2.3" → "@scope/name".
QString packageName(const QString& pinned)
{
    const qsizetype at = pinned.lastIndexOf(QLatin1Char('@'));
    return at > 0 ? pinned.left(at) : pinned;
}

QString seconds(qint64 ms)
{
    return QString::number(ms / 1000);
}

}  // namespace

QString HostConfirmQueue::originLine(Origin origin)
{
    return origin == Origin::thisComputer ? QStringLiteral("Requested on this computer.")
                                          : QStringLiteral("Requested from your other device.");
}

QCoro::Task<bool> HostConfirmQueue::confirm(QString title, QString body, Origin origin)
{
    // The dialogs show one question at a time and keep the rest in order.
    const bool allowed =
        co_await HostDialogs::instance()->confirm(std::move(title), body + QStringLiteral("\n\n") + originLine(origin));
    co_return allowed;
}

HostInstallJobs::HostInstallJobs(AiHostSession& session, QObject* parent) : QObject(parent), session_(session) {}

void HostInstallJobs::registerHandlers()
{
    QPointer<HostInstallJobs> self(this);
    // The asking device learns each job's outcome from its progress.
    session_.setJobHandler(QStringLiteral("InstallBackend"), [self](const Json& args) {
        spawnGuarded(
            [self, args]() -> QCoro::Task<> {
                if (self)
                    co_await self->onInstall(args);
            },
            QStringLiteral("ai_host.install"));
    });
    session_.setJobHandler(QStringLiteral("LoginStart"), [self](const Json& args) {
        spawnGuarded(
            [self, args]() -> QCoro::Task<> {
                if (self)
                    co_await self->onLoginStart(args);
            },
            QStringLiteral("ai_host.login"));
    });
}

QString HostInstallJobs::backendLabel(const QString& backend)
{
    if (backend == QLatin1String("claude-cli"))
        return QStringLiteral("Claude Code");
    if (backend == QLatin1String("codex-cli"))
        return QStringLiteral("Codex CLI");
    if (backend == QLatin1String("ollama"))
        return QStringLiteral("Ollama");
    if (backend == QLatin1String("lmstudio"))
        return QStringLiteral("LM Studio");
    if (backend == QLatin1String("vllm"))
        return QStringLiteral("vLLM");
    return backend;
}

QString HostInstallJobs::progressDetail(const QString& label, std::optional<double> pct, std::optional<qint64> done,
                                        std::optional<qint64> total)
{
    Json detail = Json::object();
    if (!label.isEmpty())
        detail["label"] = label.toStdString();
    if (pct) {
        if (*pct == double(qint64(*pct)))
            detail["pct"] = qint64(*pct);
        else
            detail["pct"] = *pct;
    }
    if (done)
        detail["done"] = *done;
    if (total)
        detail["total"] = *total;
    return QString::fromStdString(detail.dump());
}

QCoro::Task<> HostInstallJobs::progressData(QString backend, QString stage, QString label, std::optional<double> pct,
                                            std::optional<qint64> done, std::optional<qint64> total)
{
    co_await send(std::move(backend), std::move(stage), progressDetail(label, pct, done, total));
}

QCoro::Task<> HostInstallJobs::send(QString backend, QString stage, QString detail)
{
    co_await session_.progress(std::move(backend), std::move(stage), std::move(detail));
}

QString HostInstallJobs::maskedLine(const QString& line)
{
    static const QRegularExpression bareRun(QStringLiteral("(?<![A-Za-z0-9_-])[A-Za-z0-9_-]{24,}(?![A-Za-z0-9_-])"));
    QString masked = redactSensitiveText(line);
    masked.replace(bareRun, redactedMark());
    return masked;
}

std::optional<QString> HostInstallJobs::firstHttpsAddress(const QString& line)
{
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    for (auto it = address.globalMatch(line); it.hasNext();) {
        const QString found = it.next().captured(0);
        // Only an encrypted sign-in page is handed on: an http one could be
        // read or changed on the way.
        if (found.startsWith(QLatin1String("https://")))
            return found;
    }
    return std::nullopt;
}

void HostInstallJobs::relay(const QString& backend, const QString& stage, const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    // Lines go out as they come; the job does not wait on the hub for each.
    spawnGuarded(session_.progress(backend, stage, maskedLine(trimmed)), QStringLiteral("ai_host.progress"));
}

QString HostInstallJobs::agentPackage(const QString& backend) const
{
    const AiHostInstallSettings& s = appConfig().aiHostInstall;
    return backend == QLatin1String("claude-cli") ? s.claudePackage : s.codexPackage;
}

QString HostInstallJobs::npmManualText(const QString& backend) const
{
    return backendLabel(backend) + QStringLiteral(" installs with npm (Node.js). Install Node from ") +
        appConfig().aiHostInstall.nodeDownloadUrl + QStringLiteral(", then run \"npm install -g ") +
        packageName(agentPackage(backend)) + QStringLiteral("\" — or use the link, then tap Refresh.");
}

QCoro::Task<int> HostInstallJobs::streamProcess(QString backend, QString program, QStringList arguments, qint64 limitMs,
                                                QString stage)
{
    ToolCommand command{program, std::move(arguments)};
    command.timeLimitMs = limitMs;
    QPointer<HostInstallJobs> self(this);
    command.onLine = [self, backend, stage](const QString& line) {
        if (self)
            self->relay(backend, stage, line);
    };
    const ToolResult result = co_await ToolRunner::run(std::move(command));
    if (result.timedOut)
        throw std::runtime_error(QStringLiteral("%1 did not finish within %2 s and was stopped.")
                                     .arg(QFileInfo(program).fileName(), seconds(limitMs))
                                     .toStdString());
    co_return result.exitCode;
}

QCoro::Task<bool> HostInstallJobs::runAgentInstaller(QString backend, QString label, QString npm)
{
    co_await progressData(backend, stage(HostStages::kInstalling),
                          QStringLiteral("Starting install of %1…").arg(label));
    // A prefix of the user's own, which the agents' finders search: no root
    // rights, and nothing but the pinned package is fetched.
    const QString prefix = ExecutableFinder::home() + QStringLiteral("/.npm-global");
    const QStringList arguments{QStringLiteral("install"), QStringLiteral("-g"), QStringLiteral("--prefix"), prefix,
                                agentPackage(backend)};
    QPointer<HostInstallJobs> self(this);
    std::exception_ptr failure;
    int exitCode = -1;
    try {
        exitCode = co_await streamProcess(backend, npm, arguments, limits_.agentInstallMs);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the installer left, the next look-up searches afresh.
    ExecutableFinder::instance().forget(backend == QLatin1String("claude-cli") ? ExecutableFinder::Tool::claude
                                                                               : ExecutableFinder::Tool::codex);
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        co_return false;
    if (exitCode == 0) {
        co_await send(backend, stage(HostStages::kDone), label + QStringLiteral(" installed."));
        co_return true;
    }
    co_await send(backend, stage(HostStages::kError), QStringLiteral("Installer exited %1.").arg(exitCode));
    co_return false;
}

QCoro::Task<bool> HostInstallJobs::onInstall(Json args, Origin origin)
{
    if (!args.is_array() || args.empty())
        co_return false;
    const QString backend = AiHostSession::argumentText(args[0]);
    const QString label = backendLabel(backend);
    QPointer<HostInstallJobs> self(this);

    const QString title = QStringLiteral("Install %1 on this computer?").arg(label);
    const QString body = QStringLiteral("CaSORU wants to install \"%1\" here by downloading and running its official "
                                        "installer. Nothing is installed unless you allow it.")
                             .arg(label);
    const bool allowed = co_await HostConfirmQueue::confirm(title, body, origin);
    if (!self)
        co_return false;
    if (!allowed) {
        co_await send(backend, stage(HostStages::kDeclined), QStringLiteral("Install was declined on the computer."));
        co_return false;
    }

    session_.setBusy(QStringLiteral("Installing %1…").arg(label));
    bool installed = false;
    bool registers = true;
    std::exception_ptr failure;
    try {
        if (backend == QLatin1String("vllm")) {
            installed = co_await installVllm();
        } else if (isAgent(backend)) {
            const std::optional<QString> npm = ExecutableFinder::resolveBin(QStringLiteral("npm"), places_.npm);
            if (npm)
                installed = co_await runAgentInstaller(backend, label, *npm);
            else
                co_await send(backend, stage(HostStages::kManual), npmManualText(backend));
        } else if (backend == QLatin1String("lmstudio")) {
            co_await send(backend, stage(HostStages::kManual),
                          QStringLiteral("LM Studio is a desktop app — download it from ") +
                              appConfig().aiHostInstall.lmStudioDownloadUrl +
                              QStringLiteral(", open it, then download a model inside LM Studio. It appears here "
                                             "automatically once it is running."));
        } else {
            registers = false;
            co_await send(backend, stage(HostStages::kManual),
                          QStringLiteral("Automatic install of %1 is not supported on this OS — use the download "
                                         "link, then tap Refresh.")
                              .arg(label));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        installed = false;
        co_await send(backend, stage(HostStages::kError), describeException(failure));
        if (!self)
            co_return false;
    }
    if (registers) {
        co_await session_.registerHost();
    } else {
        // Nothing changed here, so no registration; the busy text still goes.
        session_.clearBusy();
    }
    co_return installed;
}

QCoro::Task<bool> HostInstallJobs::installVllm()
{
    const QString backend = QStringLiteral("vllm");
    const std::optional<QString> python = ExecutableFinder::resolveBin(QStringLiteral("python3"), places_.python);
    if (!python) {
        co_await send(backend, stage(HostStages::kManual),
                      QStringLiteral("vLLM needs Python 3.9+ — install Python first (") +
                          appConfig().aiHostInstall.pythonDownloadUrl +
                          QStringLiteral("), then try again. vLLM also needs a capable GPU for most models."));
        co_return false;
    }
    const QString env = ExecutableFinder::home() + QStringLiteral("/.casoru/vllm-venv");
    const QString pip = env + QStringLiteral("/bin/pip");
    QPointer<HostInstallJobs> self(this);
    std::exception_ptr failure;
    try {
        co_await progressData(backend, stage(HostStages::kInstalling),
                              QStringLiteral("Creating a Python environment for vLLM…"));
        const QStringList venvArguments{QStringLiteral("-m"), QStringLiteral("venv"), env};
        const int venv = co_await streamProcess(backend, *python, venvArguments, limits_.venvMs);
        if (venv != 0) {
            co_await send(backend, stage(HostStages::kError),
                          QStringLiteral("Could not create the vLLM environment (venv)."));
            co_return false;
        }
        co_await send(backend, stage(HostStages::kInstalling),
                      QStringLiteral("Installing vLLM with pip (this can take a few minutes)…"));
        const QStringList pipArguments{QStringLiteral("install"), QStringLiteral("--upgrade"), QStringLiteral("vllm")};
        const int installed = co_await streamProcess(backend, pip, pipArguments, limits_.pipMs);
        if (installed != 0) {
            co_await send(backend, stage(HostStages::kError),
                          QStringLiteral("vLLM install failed (pip exited %1).").arg(installed));
            co_return false;
        }
        co_await progressData(backend, stage(HostStages::kDone), QStringLiteral("vLLM installed."), 100);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            co_await send(backend, stage(HostStages::kError), describeException(failure));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> HostInstallJobs::onLoginStart(Json args, Origin origin)
{
    if (!args.is_array() || args.empty())
        co_return;
    const QString backend = AiHostSession::argumentText(args[0]);
    const QString label = backendLabel(backend);
    if (!isAgent(backend)) {
        co_await send(backend, stage(HostStages::kError), QStringLiteral("Login not supported for this backend."));
        co_return;
    }
    QPointer<HostInstallJobs> self(this);
    const bool codex = backend == QLatin1String("codex-cli");
    const ExecutableFinder::Tool tool = codex ? ExecutableFinder::Tool::codex : ExecutableFinder::Tool::claude;
    const std::optional<QString> program = co_await ExecutableFinder::instance().find(tool);
    if (!self)
        co_return;
    if (!program) {
        co_await send(backend, stage(HostStages::kError), QStringLiteral("Install %1 first.").arg(label));
        co_return;
    }

    const QString title = QStringLiteral("Log in to %1 on this computer?").arg(label);
    const QString body =
        QStringLiteral("CaSORU will open the %1 sign-in here so your AI runs on this computer with "
                       "your own %2 subscription. Your password is never shared with CaSORU. Continue?")
            .arg(label, codex ? QStringLiteral("ChatGPT") : QStringLiteral("Claude"));
    const bool allowed = co_await HostConfirmQueue::confirm(title, body, origin);
    if (!self)
        co_return;
    if (!allowed) {
        co_await send(backend, stage(HostStages::kDeclined), QStringLiteral("Login was declined on the computer."));
        co_return;
    }
    session_.setBusy(QStringLiteral("Waiting for %1 login…").arg(label));

    const QStringList loginArguments{codex ? QStringLiteral("login") : QStringLiteral("setup-token")};
    ToolCommand command{*program, loginArguments};
    command.timeLimitMs = limits_.loginMs;
    auto addressSent = std::make_shared<bool>(false);
    AiHostSession* session = &session_;
    command.onLine = [self, backend, addressSent, session](const QString& line) {
        if (!self)
            return;
        self->relay(backend, stage(HostStages::kLogin), line);
        if (*addressSent)
            return;
        const std::optional<QString> address = firstHttpsAddress(line);
        if (!address)
            return;
        *addressSent = true;
        // The user's other device opens it there; this computer opens it here.
        Json arguments = Json::array();
        arguments.push_back(backend.toStdString());
        arguments.push_back(address->toStdString());
        spawnGuarded(
            [session, arguments]() -> QCoro::Task<> {
                try {
                    co_await session->send(QStringLiteral("HostLoginUrl"), arguments);
                } catch (...) {
                }
            },
            QStringLiteral("ai_host.login_url"));
        UrlOpener::instance().openUrl(QUrl(*address));
    };

    std::exception_ptr failure;
    int exitCode = -1;
    try {
        const ToolResult result = co_await ToolRunner::run(std::move(command));
        exitCode = result.timedOut ? -1 : result.exitCode;
    } catch (...) {
        failure = std::current_exception();
    }
    ExecutableFinder::instance().forget(tool);
    if (!self)
        co_return;
    if (failure) {
        co_await send(backend, stage(HostStages::kError), describeException(failure));
    } else {
        const bool signedIn =
            exitCode == 0 && (codex ? ExecutableFinder::codexLoggedIn() : ExecutableFinder::claudeLoggedIn());
        if (signedIn)
            co_await send(backend, stage(HostStages::kDone), QStringLiteral("Logged in."));
        else
            co_await send(backend, stage(HostStages::kError), QStringLiteral("Login did not complete."));
    }
    if (!self)
        co_return;
    co_await session_.registerHost();
}

}  // namespace casoru
