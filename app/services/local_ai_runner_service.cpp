#include "app/services/local_ai_runner_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/services/faces/face_wait.h"
#include "app/services/faces/python_executor.h"
#include "app/services/subscription_token_service.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

constexpr const char* kRunnerAsset = ":/assets/scripts/local_ai_runner.py";

QString runnerTrimmed(const std::optional<QString>& value)
{
    return value.value_or(QString()).trimmed();
}

}  // namespace

LocalAiRunnerService& LocalAiRunnerService::instance()
{
    return ServiceRegistry::current().get<LocalAiRunnerService>();
}

LocalAiRunnerService::LocalAiRunnerService(QObject* parent) : QObject(parent) {}

LocalAiRunnerService::~LocalAiRunnerService()
{
    ++generation_;
    current_ = nullptr;
    // The current child and any stopped one still ending.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
        delete process;
    }
    // The run that waits on the child ends now: the service goes at exit
    // after the event loop's last turn, where a resume queued for later
    // would leave the run's coroutines (and their callers') unfinished.
    settleFaceWaitNow(std::exchange(exitSlot_, nullptr));
}

QString LocalAiRunnerService::logText() const
{
    return logs_.isEmpty() ? QStringLiteral("No logs yet.") : logs_.join(QLatin1Char('\n'));
}

bool LocalAiRunnerService::hasProcess() const
{
    return !current_.isNull();
}

qint64 LocalAiRunnerService::processId() const
{
    return current_ ? current_->processId() : 0;
}

void LocalAiRunnerService::setStatus(const QString& status)
{
    if (status_ == status)
        return;
    status_ = status;
    emit statusChanged();
}

void LocalAiRunnerService::setRunning(bool running)
{
    if (running_ == running)
        return;
    running_ = running;
    emit runningChanged();
}

void LocalAiRunnerService::appendLog(const QString& line)
{
    QStringList next = logs_;
    next.append(line);
    if (next.size() > kMaxLogLines)
        next.remove(0, next.size() - kMaxLogLines);
    logs_ = std::move(next);
    emit logsChanged();
}

void LocalAiRunnerService::clearLogs()
{
    logs_ = QStringList();
    emit logsChanged();
}

void LocalAiRunnerService::handleOutputChunk(const QString& piece)
{
    if (piece.isEmpty())
        return;
    pending_ += piece;
    QStringList parts = pending_.split(QLatin1Char('\n'));
    pending_ = parts.takeLast();
    for (QString& part : parts) {
        if (part.endsWith(QLatin1Char('\r')))
            part.chop(1);
        if (!part.trimmed().isEmpty())
            appendLog(part);
    }
}

QString LocalAiRunnerService::scriptPath()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("local_ai_runner/local_ai_runner.py"));
}

QString LocalAiRunnerService::ensureRunnerScript()
{
    const QString path = scriptPath();
    QString failure;
    const QString dir = QFileInfo(path).absolutePath();
    QFile source(scriptSource_.isEmpty() ? QString::fromLatin1(kRunnerAsset) : scriptSource_);
    if (!AppPaths::ensurePrivateDir(dir)) {
        failure = QStringLiteral("cannot create ") + dir;
    } else if (!source.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("cannot read ") + source.fileName() + QStringLiteral(": ") + source.errorString();
    } else {
        const QByteArray bytes = source.readAll();
        // A script that already holds these bytes is left as it is: writing
        // it again waited for the disk on every start.
        QFile current(path);
        const bool same =
            current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes;
        current.close();
        QSaveFile file(path);
        if (!same &&
            (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()))
            failure = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    }
    if (failure.isEmpty())
        return path;
    appendLog(QStringLiteral("Failed to prepare runner script: ") + failure);
    return {};
}

QCoro::Task<QStringList> LocalAiRunnerService::loadCachedCameraIds(QString userId)
{
    if (userId.isEmpty())
        co_return QStringList();
    std::optional<Json> cached;
    try {
        cached = co_await AppDataCache::instance().readJson(QStringLiteral("cameras:") + userId);
    } catch (...) {
        cached.reset();
    }
    QStringList ids;
    if (!cached || !cached->is_object())
        co_return ids;
    const auto items = cached->find("items");
    if (items == cached->end() || !items->is_array())
        co_return ids;
    for (const Json& item : *items) {
        if (!item.is_object())
            continue;
        const Json* value = jsonread::firstPresent(item, {"cameraId", "id", "Id"});
        if (!value)
            continue;
        const QString id = jsonread::asString(*value).value_or(QString()).trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    co_return ids;
}

QCoro::Task<> LocalAiRunnerService::startIfNeeded(bool force)
{
    if (started_ && !force)
        co_return;
    started_ = true;
    co_await startRunner();
}

QCoro::Task<> LocalAiRunnerService::startRunner()
{
    if (running_)
        co_return;
    const quint64 generation = ++generation_;
    QPointer<LocalAiRunnerService> self(this);
    setRunning(true);
    setStatus(QStringLiteral("Starting"));
    appendLog(QStringLiteral("Starting local AI runner"));

    std::shared_ptr<FaceWaitSlot> exited;
    QString failure;
    try {
        exited = co_await launch(generation);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self || generation != generation_)
        co_return;
    if (!failure.isEmpty()) {
        setRunning(false);
        setStatus(QStringLiteral("Failed"));
        appendLog(QStringLiteral("Runner error: ") + failure);
        co_return;
    }
    // Until the child ends, is stopped, or the service goes.
    if (exited)
        co_await FaceWait(exited);
}

QCoro::Task<std::shared_ptr<FaceWaitSlot>> LocalAiRunnerService::launch(quint64 generation)
{
    QPointer<LocalAiRunnerService> self(this);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self || generation != generation_)
        co_return std::shared_ptr<FaceWaitSlot>();
    const QString userId = runnerTrimmed(session.userId);
    const QString accessToken = runnerTrimmed(session.token);
    if (userId.isEmpty()) {
        setStatus(QStringLiteral("Missing user session"));
        appendLog(QStringLiteral("No user session found; skipping local runner."));
        setRunning(false);
        co_return std::shared_ptr<FaceWaitSlot>();
    }
    const QString serviceToken = co_await SubscriptionTokenService::ensureToken();
    if (!self || generation != generation_)
        co_return std::shared_ptr<FaceWaitSlot>();
    const QStringList cameraIds = co_await loadCachedCameraIds(userId);
    if (!self || generation != generation_)
        co_return std::shared_ptr<FaceWaitSlot>();
    const QString script = ensureRunnerScript();
    if (script.isEmpty()) {
        setStatus(QStringLiteral("Script missing"));
        setRunning(false);
        co_return std::shared_ptr<FaceWaitSlot>();
    }
    QStringList args{QStringLiteral("--user-id"), userId, QStringLiteral("--api-url"), apiBaseUrl()};
    if (!cameraIds.isEmpty())
        args << QStringLiteral("--camera-ids") << cameraIds.join(QLatin1Char(','));
    // The tokens travel in the environment, which only this user can read.
    QHash<QString, QString> environment{
        {QString::fromLatin1(kTokenVariable), serviceToken},
        {QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1")},
    };
    if (!accessToken.isEmpty())
        environment.insert(QString::fromLatin1(kAuthTokenVariable), accessToken);
    // The runner reaches a backend whose CA the application was told to trust.
    if (!appConfig().trustedCaFile.isEmpty())
        environment.insert(QStringLiteral("CASORU_CA_FILE"), appConfig().trustedCaFile);

    setStatus(QStringLiteral("Running"));
    const QString python = co_await PythonExecutor::getPythonPath();
    if (!self || generation != generation_)
        co_return std::shared_ptr<FaceWaitSlot>();
    appendLog(QStringLiteral("Using Python: ") + python);
    appendLog(QStringLiteral("Using script: ") + script);
    appendLog(QStringLiteral("Arguments: ") + args.join(QLatin1Char(' ')));

    std::unique_ptr<QProcess> started = co_await PythonExecutor::startProcess(script, args, environment);
    if (!self || generation != generation_) {
        // Stopped (or signed out) while the child was starting.
        started->kill();
        started->waitForFinished(1000);
        co_return std::shared_ptr<FaceWaitSlot>();
    }
    QProcess* process = started.release();
    process->setParent(this);
    current_ = process;
    pending_.clear();
    stdoutDecoder_ = QStringDecoder(QStringDecoder::Utf8);
    stderrDecoder_ = QStringDecoder(QStringDecoder::Utf8);
    exitSlot_ = std::make_shared<FaceWaitSlot>();
    connect(process, &QProcess::readyReadStandardOutput, this, [this, generation] { readOutput(generation, false); });
    connect(process, &QProcess::readyReadStandardError, this, [this, generation] { readOutput(generation, true); });
    connect(process, &QProcess::finished, this, [this, generation, process](int exitCode, QProcess::ExitStatus) {
        if (generation == generation_ && current_ == process)
            childEnded(generation, exitCode);
        release(process);
    });
    // Output written before the signals were connected.
    readOutput(generation, false);
    readOutput(generation, true);
    // A copy: the task's return would take the member's own pointer.
    std::shared_ptr<FaceWaitSlot> slot = exitSlot_;
    co_return slot;
}

void LocalAiRunnerService::readOutput(quint64 generation, bool standardError)
{
    if (generation != generation_ || !current_)
        return;
    const QByteArray bytes = standardError ? current_->readAllStandardError() : current_->readAllStandardOutput();
    if (bytes.isEmpty())
        return;
    QStringDecoder& decoder = standardError ? stderrDecoder_ : stdoutDecoder_;
    handleOutputChunk(decoder.decode(bytes));
}

void LocalAiRunnerService::childEnded(quint64 generation, int exitCode)
{
    readOutput(generation, false);
    readOutput(generation, true);
    current_ = nullptr;
    setRunning(false);
    setStatus(exitCode == 0 ? QStringLiteral("Completed") : QStringLiteral("Failed (exit %1)").arg(exitCode));
    appendLog(QStringLiteral("Runner exited with code %1").arg(exitCode));
    settleExit();
}

void LocalAiRunnerService::release(QProcess* process)
{
    process->disconnect(this);
    process->deleteLater();
}

void LocalAiRunnerService::settleExit()
{
    if (std::shared_ptr<FaceWaitSlot> slot = std::exchange(exitSlot_, nullptr))
        settleFaceWait(slot);
}

void LocalAiRunnerService::stop()
{
    // A start still preparing is overtaken too: what it started is ended.
    const bool starting = running_ && !current_;
    if (!current_ && !starting)
        return;
    ++generation_;
    if (QProcess* process = current_) {
        current_ = nullptr;
        process->terminate();
        // A child that ignores the request is killed after a grace time.
        auto* grace = new ClockTimer(process);
        grace->setSingleShot(true);
        connect(grace, &ClockTimer::timeout, process, [process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
        grace->start(kStopGraceMs);
    }
    setRunning(false);
    setStatus(QStringLiteral("Stopped"));
    appendLog(QStringLiteral("Runner stopped"));
    settleExit();
}

QCoro::Task<> LocalAiRunnerService::restart()
{
    stop();
    co_await startIfNeeded(true);
}

void LocalAiRunnerService::run()
{
    spawnGuarded(restart(), QStringLiteral("ai_runner.restart"));
}

void LocalAiRunnerService::stopForAccountChange()
{
    stop();
    started_ = false;
}

}  // namespace casoru
