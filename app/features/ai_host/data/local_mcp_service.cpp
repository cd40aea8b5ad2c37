/*
 * Installs a Python server into a local folder, runs it as a child process and shows its state in
 * one status record. ensureReady() drives runSteps(), which goes from the user's consent through
 * sources, environment and dependencies to startServer(); a step that throws StepFailure ends the
 * run, and ensureReady() turns it into status text. process_ names the child in force and key_
 * belongs to that child's run: stop() and onServerExit() both clear them, and whichever empties
 * process_ first handles the ending. Long coroutines such as runSteps() and startServer() check a
 * QPointer after each wait, as the service may be gone by then.
 */
#include "app/features/ai_host/data/local_mcp_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

#include <qcoro/qcoroprocess.h>

#include <chrono>
#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/local_mcp_health.h"
#include "app/platform/app_config.h"
#include "app/platform/child_lifetime.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/platform/tool_runner.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/services/transport_error.h"
#include "app/shared/widgets/host_dialogs.h"

namespace casoru {

namespace {

constexpr const char* kMcpActiveKey = "local_mcp_active";
constexpr const char* kMcpUrlKey = "local_mcp_url";
// Once a preference; a signing secret belongs in the secure store.
constexpr const char* kMcpJwtKey = "local_mcp_jwt_key";

void mcpLog(const QString& line)
{
    debugPrint(QStringLiteral("[LocalMCP] ") + line);
}

QString mcpDefaultEndpoint()
{
    return QStringLiteral("http://") + appConfig().localMcp.address + QStringLiteral("/mcp");
}

// 32 bytes from the system generator become 64 hex characters, which fit unchanged into an HTTP
// header and an environment variable.
QString mcpRandomKey()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

// Empty when the file cannot be opened. A real SHA-256 digest has 32 bytes even for an empty file,
// so callers can tell the two apart.
QByteArray mcpFileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Kept out of the coroutines: GCC 12 cannot build a QStringLiteral of
// joined literals inside one.
QString mcpDownloadFailed(const QString& url, const QString& dir)
{
    return QStringLiteral("Could not download the MCP server (private repo). Authorize git on this "
                          "computer (`gh auth login`) or clone it manually: git clone ") +
        url + QStringLiteral(" ") + dir;
}

QString mcpNoJwtKeyLine()
{
    return QStringLiteral("No local JWT key — MCP will verify tokens via /Account/whoami "
                          "(standard loopback mode).");
}

QString mcpInstallQuestionBody(const QString& dir, const QString& address)
{
    return QStringLiteral("So that AI on this computer can control your devices, CaSORU copies its MCP server "
                          "into ") +
        dir + QStringLiteral(", creates a Python environment there and runs the server on this computer only (") +
        address + QStringLiteral(").");
}

// The first two tests look at the start of the relative path, so they work at the top level and
// also match names like ".gitignore"; "__pycache__" matches at any depth. copyTree() and
// verifyShippedCopy() must share this rule, or the check would ask for files the copy left out.
bool mcpSkipped(const QString& relative)
{
    return relative.startsWith(QLatin1String(".git")) || relative.startsWith(QLatin1String(".venv")) ||
        relative.contains(QLatin1String("__pycache__"));
}

}  // namespace

// A step that failed: its message (none for a failed venv command) and the
// stage it is reported with (none: only the status shows it).
struct LocalMcpService::StepFailure {
    QString message;
    QString stage;
};

LocalMcpService& LocalMcpService::instance()
{
    return ServiceRegistry::current().get<LocalMcpService>();
}

LocalMcpService::LocalMcpService(QObject* parent) : QObject(parent), http_(std::make_unique<PinnedHttpClient>()) {}

LocalMcpService::~LocalMcpService()
{
    if (QProcess* p = process_.data()) {
        // Emptied and disconnected before the kill: the exit would otherwise reach onServerExit()
        // while the service is being destroyed. The QProcess is a child object, so the QObject
        // base deletes it.
        process_.clear();
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
        // The server ends with the application; so does its mark.
        try {
            // The preference store may throw, and an exception must not leave a destructor.
            markActive(false);
        } catch (const std::exception&) {
        }
    }
}

// CASORU_MCP_DIR wins over the home folder: with home "/home/ana" and no variable the result is
// "/home/ana/.casoru/mcp". With neither known the path stays relative, and runSteps() refuses it,
// as it does a relative CASORU_MCP_DIR.
QString LocalMcpService::installDir() const
{
    const QString explicitDir = env_.value(QStringLiteral("CASORU_MCP_DIR"));
    if (!explicitDir.isEmpty())
        return QDir::cleanPath(explicitDir);
    const QString home = ExecutableFinder::home(env_);
    if (home.isEmpty())
        return QStringLiteral(".casoru/mcp");
    return QDir::cleanPath(QDir(home).filePath(QStringLiteral(".casoru/mcp")));
}

// Looks at the sources only. The Python environment and its packages are tested separately in
// runSteps(), so true does not yet mean the server can start.
bool LocalMcpService::isInstalled() const
{
    const QDir dir(installDir());
    return QFileInfo(dir.filePath(QStringLiteral("requirements.txt"))).isFile() &&
        QFileInfo(dir.filePath(QStringLiteral("src/casoru_mcp"))).isDir();
}

// The Unix layout of a virtual environment. The path is built without looking at the disk, so
// callers test that it exists before they rely on it.
QString LocalMcpService::venvPython() const
{
    return QDir(installDir()).filePath(QStringLiteral(".venv/bin/python"));
}

bool LocalMcpService::isActive()
{
    // A server the configuration names runs on without us.
    if (!appConfig().localMcp.serverUrl.isEmpty())
        return true;
    // The stored mark can survive a crash of the application, so it counts only while this run has
    // a child process. No service yet means no child.
    const LocalMcpService* service = ServiceRegistry::current().find<LocalMcpService>();
    if (!service || service->serverPid() == 0)
        return false;
    return PreferencesStore::instance().getBool(QString::fromLatin1(kMcpActiveKey)).value_or(false);
}

// The configured address comes first, then the one markActive() stored, and the default endpoint
// when the stored one is empty. None as long as isActive() is false.
std::optional<QString> LocalMcpService::activeUrl()
{
    if (!isActive())
        return std::nullopt;
    if (const QString named = appConfig().localMcp.serverUrl; !named.isEmpty())
        return named;
    const QString url = PreferencesStore::instance().getString(QString::fromLatin1(kMcpUrlKey)).value_or(QString());
    return url.isEmpty() ? mcpDefaultEndpoint() : url;
}

QString LocalMcpService::address() const
{
    return appConfig().localMcp.address;
}

QString LocalMcpService::portText() const
{
    QUrl probe;
    probe.setAuthority(address());
    return QString::number(probe.port(8081));
}

QString LocalMcpService::endpoint() const
{
    return mcpDefaultEndpoint();
}

// 0 stands for no running child: either process_ is null, or QProcess itself reports 0 because the
// process has not started or has ended.
qint64 LocalMcpService::serverPid() const
{
    return process_ ? process_->processId() : 0;
}

// An equal status is dropped, so listeners are not woken by repeated states. Steps change the
// status through here rather than by assigning status_, or the signal would be missed.
void LocalMcpService::publish(LocalMcpStatus next)
{
    if (next == status_)
        return;
    status_ = std::move(next);
    emit statusChanged();
}

// Flag and address change together; going inactive blanks the address, so no old endpoint stays
// stored.
void LocalMcpService::markActive(bool active)
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setBool(QString::fromLatin1(kMcpActiveKey), active);
    prefs.setString(QString::fromLatin1(kMcpUrlKey), active ? endpoint() : QString());
}

// True only when the server runs at the end. A call made during another run returns false at once
// instead of waiting, so false alone does not prove a failure. What the steps throw stops here and
// does not reach the caller.
QCoro::Task<bool> LocalMcpService::ensureReady(Progress onProgress)
{
    if (inProgress_)
        co_return false;
    inProgress_ = true;
    QPointer<LocalMcpService> self(this);
    const Progress report = [self, onProgress](const QString& stage, const QString& text) {
        // Only these two stages become the busy text of the status; the caller's callback gets
        // each stage. The output lines of git and pip arrive as "installing", so they pass through
        // the status one after another.
        if (self && (stage == QLatin1String("installing") || stage == QLatin1String("starting")))
            self->publish(self->status_.copyWith({.installed = self->isInstalled(), .busy = text}));
        if (onProgress)
            onProgress(stage, text);
    };
    std::optional<StepFailure> failed;
    try {
        // Both callbacks go along: report also updates the status, while onProgress serves results
        // such as "done" or a busy port, for which the step publishes a fuller status itself.
        co_await runSteps(report, onProgress);
    } catch (const StepFailure& failure) {
        // Kept beyond the handler so that all kinds of failure share the clean-up below.
        failed = failure;
    } catch (const std::exception& e) {
        failed = StepFailure{QString::fromUtf8(e.what()), QStringLiteral("error")};
    } catch (...) {
        failed =
            StepFailure{QStringLiteral("Unexpected failure while preparing the local MCP."), QStringLiteral("error")};
    }
    // Nothing may be touched once the service is gone, not even inProgress_, which went with it.
    if (!self)
        co_return false;
    if (failed) {
        // An empty StepFailure, as makeVenv() throws it, leaves this unset: the run fails without
        // an error text of its own.
        std::optional<QString> error;
        if (!failed->message.isEmpty())
            error = failed->message;
        publish(status_.copyWith({.installed = isInstalled(), .error = error}));
        if (onProgress && !failed->stage.isEmpty() && !failed->message.isEmpty())
            onProgress(failed->stage, failed->message);
    }
    // Must be reached after success and failure alike; left set, it would turn away each later
    // call.
    inProgress_ = false;
    // The failure of a failed run stays; the busy text goes.
    publish(status_.copyWith({.error = status_.error}));
    // Both parts are needed: startServer() can fail without throwing, and then only the status
    // shows that nothing runs.
    co_return !failed && status_.running;
}

// What to do is decided by what is on the disk, so an interrupted run resumes at the first missing
// piece. With sources and .venv/bin/python present but no .venv/.deps_ok, it asks, skips install()
// and makeVenv(), and goes straight to pip.
QCoro::Task<> LocalMcpService::runSteps(Progress report, Progress onProgress)
{
    QPointer<LocalMcpService> self(this);
    const QString dir = installDir();
    // Refused before anything is created, because a relative folder would move with the working
    // directory of the application.
    if (QDir::isRelativePath(dir)) {
        throw StepFailure{QStringLiteral("The MCP install folder must be a full path, not \"") + dir +
                              QStringLiteral("\" (set CASORU_MCP_DIR or HOME)."),
                          QStringLiteral("needs_install")};
    }
    // One question covers the whole installation: whichever piece is missing, the user agrees
    // before files are written or packages fetched. A complete installation starts without asking.
    const bool needsInstall = !isInstalled() || !QFileInfo::exists(venvPython()) ||
        !QFileInfo::exists(QDir(dir).filePath(QStringLiteral(".venv/.deps_ok")));
    if (needsInstall) {
        const bool allowed = co_await askToInstall();
        if (!self)
            co_return;
        if (!allowed) {
            throw StepFailure{QStringLiteral("The local MCP server was not installed: installing it was declined."),
                              QStringLiteral("needs_install")};
        }
    }
    if (!isInstalled())
        co_await install(report);
    if (!self)
        co_return;
    if (!QFileInfo::exists(venvPython())) {
        report(QStringLiteral("installing"), QStringLiteral("Creating the Python environment…"));
        co_await makeVenv(report);
    }
    if (!self)
        co_return;
    // pipInstall() writes this mark only after pip ended with 0. The interpreter alone would not
    // show that an earlier pip run broke off halfway.
    if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral(".venv/.deps_ok")))) {
        report(QStringLiteral("installing"), QStringLiteral("Installing Python dependencies (pip)…"));
        co_await pipInstall(report);
    }
    if (!self)
        co_return;
    report(QStringLiteral("starting"), QStringLiteral("Starting the local MCP server…"));
    const bool started = co_await startServer(onProgress);
    // No throw here: where startServer() has published its own error, a StepFailure would replace
    // it with a less exact one.
    if (!self || !started)
        co_return;
    publish(status_.copyWith({.installed = true, .running = true, .url = endpoint()}));
    if (onProgress)
        onProgress(QStringLiteral("done"), QStringLiteral("Local MCP running at ") + endpoint());
}

QCoro::Task<bool> LocalMcpService::askToInstall()
{
    const bool yes =
        co_await HostDialogs::instance()->confirm(QStringLiteral("Install the local MCP server on this computer?"),
                                                  mcpInstallQuestionBody(installDir(), address()));
    co_return yes;
}

void LocalMcpService::prepareFreshFolder(const QString& dir)
{
    QDir folder(dir);
    // Only the parent is made; git or copyTree() creates the folder itself.
    if (!QDir().mkpath(QFileInfo(dir).absolutePath()))
        throw StepFailure{QStringLiteral("Could not create the folder ") + QFileInfo(dir).absolutePath() +
                              QStringLiteral("."),
                          QStringLiteral("error")};
    if (folder.exists()) {
        const bool ours = QFileInfo(folder.filePath(QString::fromLatin1(kOwnMarker))).isFile();
        // Hidden and system entries count too, so a folder holding a single dotfile is not taken
        // for empty.
        const bool empty =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
        if (ours) {
            // Left half-filled by an earlier attempt of ours.
            folder.removeRecursively();
        } else if (!empty) {
            throw StepFailure{QStringLiteral("The MCP install folder ") + dir +
                                  QStringLiteral(" holds files that CaSORU did not put there, so nothing was "
                                                 "installed. Move them away or set CASORU_MCP_DIR to another folder."),
                              QStringLiteral("needs_install")};
        }
    }
}

// Picks one source: the folder in CASORU_MCP_SRC, else the shipped copy when no commit is pinned,
// else a clone. A failed copy throws and does not move on to the next source; only within the
// clone branch does gh follow git.
QCoro::Task<> LocalMcpService::install(Progress report)
{
    QPointer<LocalMcpService> self(this);
    const QString dir = installDir();
    prepareFreshFolder(dir);
    // For copies this runs before the first file is written, so a copy that stops halfway is
    // recognised as ours next time and may be deleted. Only the existence of the marker is tested;
    // the time inside is never read back here.
    auto writeMarker = [dir] {
        QDir().mkpath(dir);
        QFile marker(QDir(dir).filePath(QString::fromLatin1(kOwnMarker)));
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            marker.write(Clock::instance().now().toString(Qt::ISODate).toUtf8() + '\n');
    };

    const QString source = env_.value(QStringLiteral("CASORU_MCP_SRC"));
    // A value that does not name a folder is passed over, and the choice goes on below.
    if (!source.isEmpty() && QFileInfo(source).isDir()) {
        report(QStringLiteral("installing"),
               QStringLiteral("Copying the MCP server from ") + source + QStringLiteral("…"));
        writeMarker();
        const bool copied = copyTree(source, dir);
        // A copy can succeed and still hold no server, when the folder named was some other one;
        // so the result is tested as well.
        if (copied && isInstalled())
            co_return;
        throw StepFailure{QStringLiteral("Could not copy the MCP server from ") + source + QStringLiteral("."),
                          QStringLiteral("error")};
    }

    const LocalMcpSettings& settings = appConfig().localMcp;
    // A repository counts only together with a commit. With an address but no commit the shipped
    // copy is used and nothing is cloned.
    const bool pinned = !settings.repositoryCommit.isEmpty() &&
        (!settings.repositoryUrl.isEmpty() || !settings.repositoryName.isEmpty());
    if (!pinned) {
        report(QStringLiteral("installing"),
               QStringLiteral("Copying the MCP server from ") + shippedSource_ + QStringLiteral("…"));
        writeMarker();
        const bool copied = copyTree(shippedSource_, dir);
        if (copied && isInstalled() && verifyShippedCopy(dir))
            co_return;
        throw StepFailure{QStringLiteral("The MCP server shipped with CaSORU could not be copied whole into ") + dir +
                              QStringLiteral("."),
                          QStringLiteral("error")};
    }

    report(QStringLiteral("installing"), QStringLiteral("Downloading the CaSORU MCP server…"));
    bool done = false;
    if (!settings.repositoryUrl.isEmpty()) {
        // --no-checkout keeps the default branch's files from being written before cloneAt()
        // checks out the pinned commit. The "--" stops an address that begins with a dash from
        // being read as an option.
        const QStringList arguments{QStringLiteral("clone"), QStringLiteral("--no-checkout"), QStringLiteral("--"),
                                    settings.repositoryUrl, dir};
        done = co_await cloneAt(report, QStringLiteral("git"), arguments);
    }
    if (!self)
        co_return;
    // gh brings its own login, so it can reach a private repository where plain git had no
    // credentials.
    if (!done && !settings.repositoryName.isEmpty()) {
        // gh hands what follows "--" on to git clone, so the git option has to stand last, after
        // the folder.
        const QStringList arguments{QStringLiteral("repo"),  QStringLiteral("clone"),
                                    settings.repositoryName, dir,
                                    QStringLiteral("--"),    QStringLiteral("--no-checkout")};
        done = co_await cloneAt(report, QStringLiteral("gh"), arguments);
    }
    if (!self || done)
        co_return;
    const QString shownUrl = settings.repositoryUrl.isEmpty()
        ? QStringLiteral("https://github.com/") + settings.repositoryName + QStringLiteral(".git")
        : settings.repositoryUrl;
    throw StepFailure{mcpDownloadFailed(shownUrl, dir), QStringLiteral("needs_install")};
}

// True only when the folder ends up at exactly the pinned commit with the expected files; false
// lets install() try the next program. It can still throw, through prepareFreshFolder(). The
// arguments are taken by value because references could dangle once the coroutine is suspended.
QCoro::Task<bool> LocalMcpService::cloneAt(Progress report, QString program, QStringList arguments)
{
    QPointer<LocalMcpService> self(this);
    const QString dir = installDir();
    const QString commit = appConfig().localMcp.repositoryCommit;
    const std::optional<QString> found = ExecutableFinder::resolveBin(program, {}, env_);
    if (!found)
        co_return false;
    prepareFreshFolder(dir);
    const int cloned = co_await runLogged(report, *found, arguments);
    if (!self)
        co_return false;
    // The marker has to wait until after the clone, since git refuses a target folder that is not
    // empty. It is written before the exit code is looked at, so a failed clone is marked too.
    if (QFileInfo(dir).isDir()) {
        // Whatever the clone left is ours to remove on the next attempt.
        QFile marker(QDir(dir).filePath(QString::fromLatin1(kOwnMarker)));
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            marker.write(Clock::instance().now().toString(Qt::ISODate).toUtf8() + '\n');
    }
    if (cloned != 0)
        co_return false;
    // The program that cloned may have been gh, so git is looked up on its own for the checkout.
    const std::optional<QString> git = ExecutableFinder::resolveBin(QStringLiteral("git"), {}, env_);
    if (!git)
        co_return false;
    // The closing "--" makes git read the commit as a revision and never as a file name.
    const QStringList checkout{QStringLiteral("-c"),
                               QStringLiteral("advice.detachedHead=false"),
                               QStringLiteral("-C"),
                               dir,
                               QStringLiteral("checkout"),
                               QStringLiteral("--detach"),
                               commit,
                               QStringLiteral("--")};
    const int checkedOut = co_await runLogged(report, *git, checkout, dir);
    if (!self || checkedOut != 0)
        co_return false;
    // rev-parse prints the full id. A shortened commit in the settings, such as "abc1234", or a
    // branch name can be checked out but does not equal that output, so the clone is refused.
    const QStringList revParse{QStringLiteral("-C"), dir, QStringLiteral("rev-parse"), QStringLiteral("HEAD")};
    ToolCommand head{*git, revParse};
    head.environment = env_;
    head.timeLimitMs = kPythonCheckLimitMs;
    ToolResult at;
    try {
        at = co_await ToolRunner::run(head);
    } catch (const ToolStartError&) {
    }
    // The pin is what makes the code fit to run: anything else is not taken.
    co_return at.exitCode == 0 && at.standardOutputText().trimmed() == commit&& isInstalled();
}

// Stops at the first failure and leaves the partial tree behind for prepareFreshFolder() to clear.
// Files already at the target are replaced, and extra ones there are left alone.
bool LocalMcpService::copyTree(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target))
        return false;
    const QDir from(source);
    const QDir to(target);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = from.relativeFilePath(path);
        // The iterator still descends into skipped folders, so the rule is applied to the relative
        // path of each entry, not just to the folder. Links are left out, and without
        // FollowSymlinks linked folders are not entered either.
        if (mcpSkipped(relative) || info.isSymLink())
            continue;
        const QString destination = to.filePath(relative);
        if (info.isDir()) {
            if (!QDir().mkpath(destination))
                return false;
        } else if (info.isFile()) {
            // Does not rely on the iterator naming a folder before the files in it.
            if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
                return false;
            // QFile::copy() does not overwrite, so an older file has to be removed first.
            if (QFileInfo::exists(destination) && !QFile::remove(destination))
                return false;
            if (!QFile::copy(path, destination))
                return false;
            // A copy out of the application's resources is read-only.
            QFile::setPermissions(destination,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    return true;
}

// Compares each shipped file with its copy by digest, under the same skipping rule as copyTree().
// Extra files at the target do not matter; a missing or changed one fails the check.
bool LocalMcpService::verifyShippedCopy(const QString& target) const
{
    const QDir from(shippedSource_);
    const QDir to(target);
    QDirIterator it(shippedSource_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = from.relativeFilePath(path);
        if (mcpSkipped(relative))
            continue;
        const QByteArray want = mcpFileDigest(path);
        // The empty test is needed: if neither file could be read, both digests would be empty and
        // compare as equal.
        if (want.isEmpty() || mcpFileDigest(to.filePath(relative)) != want)
            return false;
        ++files;
    }
    // A source that is missing or empty gives no files to compare, which must not pass as a whole
    // copy.
    return files > 0;
}

// Gives the exit code, or -1 when the program could not start or ran out of time. Output is
// reported only after the program has ended, all of standard output before standard error, so the
// order between the two is lost and no line appears during a long pip run.
QCoro::Task<int> LocalMcpService::runLogged(Progress report, QString program, QStringList arguments, QString workingDir)
{
    ToolCommand command{std::move(program), std::move(arguments)};
    command.workingDirectory = std::move(workingDir);
    QProcessEnvironment env = env_;
    // A command waiting for a password nobody can type would hold the run
    // for its whole limit.
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    env.insert(QStringLiteral("PIP_NO_INPUT"), QStringLiteral("1"));
    command.environment = env;
    command.timeLimitMs = kCommandLimitMs;
    ToolResult result;
    bool started = true;
    try {
        result = co_await ToolRunner::run(command);
    } catch (const ToolStartError& e) {
        started = false;
        mcpLog(QString::fromUtf8(e.what()));
    }
    if (!started)
        co_return -1;
    for (const QByteArray* stream : {&result.standardOutput, &result.standardError}) {
        for (const QString& line : QString::fromUtf8(*stream).split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty() && report)
                report(QStringLiteral("installing"), trimmed);
        }
    }
    co_return result.timedOut ? -1 : result.exitCode;
}

// Finding a file by name is not enough: a candidate must also run "--version" in time and end with
// 0. A python3 that fails this is passed over and python is tried next.
QCoro::Task<std::optional<QString>> LocalMcpService::findPython()
{
    const QStringList names{QStringLiteral("python3"), QStringLiteral("python")};
    for (const QString& name : names) {
        const std::optional<QString> path = ExecutableFinder::resolveBin(name, {}, env_);
        if (!path)
            continue;
        const QStringList version{QStringLiteral("--version")};
        ToolCommand command{*path, version};
        command.environment = env_;
        command.timeLimitMs = kPythonCheckLimitMs;
        ToolResult result;
        try {
            result = co_await ToolRunner::run(command);
        } catch (const ToolStartError&) {
            continue;
        }
        if (!result.timedOut && result.exitCode == 0)
            co_return path;
    }
    co_return std::nullopt;
}

QCoro::Task<> LocalMcpService::makeVenv(Progress report)
{
    QPointer<LocalMcpService> self(this);
    const std::optional<QString> python = co_await findPython();
    if (!self)
        co_return;
    if (!python) {
        throw StepFailure{
            QStringLiteral("Python 3 is not installed on this computer — install it to run the local MCP."),
            QStringLiteral("needs_install")};
    }
    const QStringList arguments{QStringLiteral("-m"), QStringLiteral("venv"),
                                QDir(installDir()).filePath(QStringLiteral(".venv"))};
    const int code = co_await runLogged(report, *python, arguments);
    if (!self)
        co_return;
    // Exit code 0 is not trusted alone, because pip and the server are both run with this
    // interpreter. The failure carries no text; what the command printed has already gone out
    // through report.
    if (code != 0 || !QFileInfo::exists(venvPython()))
        throw StepFailure{};
}

QCoro::Task<> LocalMcpService::pipInstall(Progress report)
{
    QPointer<LocalMcpService> self(this);
    const QString dir = installDir();
    // Every dependency must name its digest: nothing unpinned is fetched.
    const QStringList arguments{QStringLiteral("-m"),
                                QStringLiteral("pip"),
                                QStringLiteral("install"),
                                QStringLiteral("--disable-pip-version-check"),
                                QStringLiteral("--require-hashes"),
                                QStringLiteral("-r"),
                                QDir(dir).filePath(QStringLiteral("requirements.txt"))};
    // Running pip as a module of the environment's own interpreter puts the packages into .venv
    // and not into the system's Python.
    const int code = co_await runLogged(report, venvPython(), arguments, dir);
    if (!self)
        co_return;
    // A start failure or a time-out arrives here as -1 and is shown as "exit -1".
    if (code != 0) {
        throw StepFailure{QStringLiteral("pip install failed (exit ") + QString::number(code) +
                              QStringLiteral(") — check internet."),
                          QString()};
    }
    // A mark that cannot be written is not an error: this run goes on, and the next one asks and
    // runs pip again.
    QFile marker(QDir(dir).filePath(QStringLiteral(".venv/.deps_ok")));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(Clock::instance().now().toLocalTime().toString(Qt::ISODate).toUtf8());
}

// The environment variable wins over the secure store. A missing key, an empty one and a failed
// read all come back as none, and startServer() then starts the server without a key.
QCoro::Task<std::optional<QString>> LocalMcpService::localJwtKey()
{
    const QString fromEnv = env_.value(QStringLiteral("CASORU_JWT_KEY"));
    if (!fromEnv.isEmpty())
        co_return fromEnv;
    std::optional<QString> stored;
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        const std::optional<QString> old = prefs.getString(QString::fromLatin1(kMcpJwtKey));
        if (old && !old->isEmpty()) {
            // Moved out of the plain preferences file on first sight.
            co_await SecureStore::instance().write(QString::fromLatin1(kMcpJwtKey), *old);
            // Removed only after the secure store has taken the value. If the write throws, this
            // line is not reached and the old entry stays for another try at the next start.
            prefs.remove(QString::fromLatin1(kMcpJwtKey));
        }
        stored = co_await SecureStore::instance().read(QString::fromLatin1(kMcpJwtKey));
    } catch (const std::exception& e) {
        mcpLog(QStringLiteral("The local JWT key could not be read: ") + QString::fromUtf8(e.what()));
    }
    if (stored && stored->isEmpty())
        stored.reset();
    co_return stored;
}

// Silent means the request brought no answer, ours that the health check accepted it, other
// anything else. Without the key an answer is never counted as ours, which suits the look at the
// port before the start.
QCoro::Task<LocalMcpService::Probe> LocalMcpService::probe(bool withKey)
{
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://") + address() + QStringLiteral("/health"));
    if (withKey && !key_.isEmpty())
        request.headers.append(qMakePair(QByteArray(kKeyHeader), key_.toUtf8()));
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kProbeTimeoutMs);
    options.maxBodyBytes = 64 * 1024;
    std::optional<HttpResponse> answer;
    bool answered = false;
    try {
        answer = co_await http_->send(request, options);
        answered = true;
    } catch (const BodyTooLargeError&) {
        // A body over 64 KiB is still an answer: somebody holds the port. answer stays empty, so
        // the result is other, not silent.
        answered = true;
    } catch (const std::exception&) {
    }
    if (!answered)
        co_return Probe::silent;
    if (!withKey || !answer)
        co_return Probe::other;
    co_return isOwnMcpHealthAnswer(answer->status, answer->body) ? Probe::ours : Probe::other;
}

// Keeps a child that still answers, or else replaces it; then makes sure the port is silent,
// starts the process and polls until it answers as ours. True is returned only after
// markActive(true), so isActive() agrees with it.
QCoro::Task<bool> LocalMcpService::startServer(Progress onProgress)
{
    QPointer<LocalMcpService> self(this);
    const QString portBusy = QStringLiteral("Port ") + portText() + QStringLiteral(" is used by another program.");
    if (process_) {
        const Probe mine = co_await probe(true);
        if (!self)
            co_return false;
        if (mine == Probe::ours) {
            markActive(true);
            publish(status_.copyWith({.installed = isInstalled(), .running = true, .url = endpoint()}));
            co_return true;
        }
        // A child that exists but does not answer as ours must go first; still on the port, it
        // would make the next probe report another program.
        co_await stop();
        if (!self)
            co_return false;
    }
    if (!isInstalled() || !QFileInfo::exists(venvPython()))
        co_return false;

    // Whatever answers before our server runs is somebody else's: it gets
    // neither the user's turns nor their token.
    const Probe before = co_await probe(false);
    if (!self)
        co_return false;
    if (before != Probe::silent) {
        publish(status_.copyWith({.installed = isInstalled(), .running = false, .error = portBusy}));
        if (onProgress)
            onProgress(QStringLiteral("error"), portBusy);
        co_return false;
    }

    const std::optional<QString> jwt = co_await localJwtKey();
    if (!self)
        co_return false;
    // Drawn anew for each start and handed over in the environment, because command-line arguments
    // show up in the process list.
    key_ = mcpRandomKey();
    jwtKey_ = jwt.value_or(QString());
    QUrl hostPort;
    hostPort.setAuthority(address());
    QProcessEnvironment env = env_;
    env.insert(QStringLiteral("CASORU_API_BASE"), apiBaseUrl());
    env.insert(QStringLiteral("MCP_HOST"), hostPort.host());
    env.insert(QStringLiteral("MCP_PORT"), portText());
    env.insert(QStringLiteral("MCP_PUBLIC_URL"), QStringLiteral("http://") + address());
    // The package is run from the source folder without being installed, so "-m casoru_mcp" finds
    // it only through this path.
    env.insert(QStringLiteral("PYTHONPATH"), QDir(installDir()).filePath(QStringLiteral("src")));
    // Python writes to a pipe in blocks by default; without this the log lines would arrive late.
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    env.insert(QStringLiteral("CASORU_MCP_KEY"), key_);
    // env_ may carry the variable with an empty value, which localJwtKey() treats as no key.
    // Removing it first gives the child no variable at all in that case.
    env.remove(QStringLiteral("CASORU_JWT_KEY"));
    if (!jwtKey_.isEmpty())
        env.insert(QStringLiteral("CASORU_JWT_KEY"), jwtKey_);
    if (!appConfig().trustedCaFile.isEmpty())
        env.insert(QStringLiteral("CASORU_MCP_CA_FILE"), appConfig().trustedCaFile);
    mcpLog(jwtKey_.isEmpty() ? mcpNoJwtKeyLine()
                             : QStringLiteral("Starting with local JWT key (dev/isolated-LAN mode)."));

    auto* process = new QProcess(this);
    process->setProgram(venvPython());
    process->setArguments({QStringLiteral("-m"), QStringLiteral("casoru_mcp")});
    process->setWorkingDirectory(installDir());
    process->setProcessEnvironment(env);
    endWithThisProcess(*process);
    // The handlers capture the process they belong to, so onServerExit() can tell a late signal of
    // a replaced child from one of the current child.
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { onServerOutput(process, false); });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] { onServerOutput(process, true); });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus exitStatus) {
        onServerExit(process, code, exitStatus == QProcess::CrashExit);
    });
    // Set before start(), so an exit that comes during the wait below is recognised by
    // onServerExit() as that of the current child.
    process_ = process;
    process->start();
    const bool started = co_await qCoro(process).waitForStarted(std::chrono::seconds(10));
    if (!self)
        co_return false;
    // QProcess emits no finished() for a program that failed to start, so onServerExit() does not
    // run and the clean-up is done here.
    if (!started) {
        const QString why = process->errorString();
        if (process_ == process)
            process_.clear();
        process->deleteLater();
        key_.clear();
        publish(status_.copyWith({.installed = isInstalled(),
                                  .running = false,
                                  .error = QStringLiteral("Could not start the local MCP: ") + why}));
        co_return false;
    }

    // Silence is normal while Python loads, so it only leads to another try after kProbeGapMs. An
    // answer of either kind ends the loop at once, and no pause follows the last try.
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        const Probe answer = co_await probe(true);
        if (!self)
            co_return false;
        if (process_ != process)
            co_return false;  // it ended; its exit said why
        if (answer == Probe::ours) {
            markActive(true);
            publish(status_.copyWith(
                {.installed = true,
                 .running = true,
                 .url = endpoint(),
                 .authMode = jwtKey_.isEmpty() ? QStringLiteral("api-verify") : QStringLiteral("jwt-key")}));
            co_return true;
        }
        if (answer == Probe::other) {
            // Another program took the port before ours could.
            co_await stop();
            if (!self)
                co_return false;
            // Has to follow stop(), which publishes a fresh status and would wipe the message. The
            // same order holds for the time-out at the end.
            publish(status_.copyWith({.error = portBusy}));
            if (onProgress)
                onProgress(QStringLiteral("error"), portBusy);
            co_return false;
        }
        if (attempt + 1 == kProbeAttempts)
            break;
        co_await Clock::sleep(kProbeGapMs);
        if (!self)
            co_return false;
        // The child can also end during the pause. onServerExit() has then published the reason,
        // and going on to stop() would erase it.
        if (process_ != process)
            co_return false;
    }
    const QString never =
        QStringLiteral("Local MCP did not start (port ") + portText() + QStringLiteral(" never answered).");
    if (onProgress)
        onProgress(QStringLiteral("error"), never);
    co_await stop();
    if (!self)
        co_return false;
    publish(status_.copyWith({.error = QStringLiteral("Local MCP did not start.")}));
    co_return false;
}

// Reads one channel per call, whatever has arrived so far. Both ready signals use it, and
// onServerExit() calls it once more for each channel to fetch the rest.
void LocalMcpService::onServerOutput(QProcess* process, bool standardError)
{
    const QByteArray bytes = standardError ? process->readAllStandardError() : process->readAllStandardOutput();
    for (QString line : QString::fromUtf8(bytes).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Neither secret is ever written down, whatever the server prints.
        if (!key_.isEmpty())
            line.replace(key_, QStringLiteral("***"));
        // The emptiness test matters: QString::replace() with an empty search text would insert
        // the mask before each character of the line.
        if (!jwtKey_.isEmpty())
            line.replace(jwtKey_, QStringLiteral("***"));
        mcpLog(line);
    }
}

void LocalMcpService::onServerExit(QProcess* process, int code, bool crashed)
{
    // One stop() took is deleted by it, once its wait is over.
    if (process != process_.data())
        return;
    process->deleteLater();
    // The remaining output is read while key_ is still set, because onServerOutput() needs it for
    // masking; clearing it first would log these lines unmasked.
    onServerOutput(process, false);
    onServerOutput(process, true);
    // An empty process_ also tells a startServer() that is still polling that its child has ended.
    process_.clear();
    key_.clear();
    // After a crash the exit code means nothing, so -1 is shown. An exit with 0 leaves no error:
    // the status just stops saying running.
    const int shown = crashed ? -1 : code;
    std::optional<QString> error;
    if (shown != 0)
        error = QStringLiteral("Local MCP exited (") + QString::number(shown) + QStringLiteral(").");
    publish(status_.copyWith({.running = false, .error = error}));
    markActive(false);
}

// Empties process_ before ending the child, so onServerExit() ignores this exit and no "exited"
// error appears for a wanted stop. Without a child it still clears the mark and publishes a
// stopped status.
QCoro::Task<> LocalMcpService::stop()
{
    QPointer<LocalMcpService> self(this);
    QPointer<QProcess> process = process_;
    process_.clear();
    key_.clear();
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        // The exit is awaited, so a quick start after it never meets the
        // old server still on the port.
        const bool ended = co_await qCoro(process.data()).waitForFinished(std::chrono::milliseconds(kStopWaitMs));
        // A server that ignores terminate() is killed, with a second wait of the same length, so
        // stopping can take up to twice kStopWaitMs.
        if (!ended && process) {
            process->kill();
            co_await qCoro(process.data()).waitForFinished(std::chrono::milliseconds(kStopWaitMs));
        }
    }
    // The process may have been deleted during the waits, with its parent service for instance;
    // the QPointer is null then.
    if (process)
        process->deleteLater();
    if (!self)
        co_return;
    markActive(false);
    // Starts from a blank record instead of copyWith(), so address, error and running state of the
    // old run are dropped. A caller with an error to show publishes it afterwards.
    LocalMcpStatus next;
    next.installed = isInstalled();
    publish(next);
}

}  // namespace casoru
