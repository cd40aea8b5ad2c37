/*
 * Installs, opens and deletes catalog entries, sending each down the path its id and type call
 * for. install() keeps one run per model id in a shared registry; the run records its events and
 * passes them to the streams that follow it. modelInstallWork drives a run to its end, takes it
 * out of the registry and then wakes a deleteModel() that may be waiting. open() builds on this:
 * it checks free memory, takes over a file already on disk, follows an install to its end, moves a
 * stray file into place and activates the runtime. The shared state has no locks, so calls belong
 * on one thread.
 */
#include "app/local_ai/model_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/local_ai_path_provider.h"
#include "app/local_ai/local_ai_runtime.h"
#include "app/local_ai/memory_watchdog.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/shared/utils/completion.h"
#include "app/voice_assist/onnx_tts.h"
#include "app/voice_assist/piper_tts.h"
#include "app/voice_assist/sherpa_tts.h"
#include "app/voice_assist/whisper_cli_setup.h"

namespace casoru {
namespace {

const QString kVoiceDownloadFailed = QStringLiteral("Voice download failed — check your connection.");

// One install of a model id, shared by every stream that follows it.
struct ModelRunningInstall {
    using Event = ProgressEvent;
    // The full history, kept so that a follower who joins late sees the same sequence as the first
    // one.
    std::vector<Event> events;
    std::vector<std::shared_ptr<ProgressSink>> sinks;
    bool ended = false;
    // A separate shared object, so a waiter can hold on to it after the registry has let go of the
    // run.
    std::shared_ptr<Completion> finished = std::make_shared<Completion>();

    static void send(ProgressSink& sink, const Event& event)
    {
        if (event.kind == Event::Kind::value)
            sink.add(event.percent);
        else if (event.kind == Event::Kind::error)
            sink.addError(event.error);
        else
            sink.close();
    }
    // An error or a close ends the run, and whatever comes later is dropped. That is why the
    // install functions may call close() after fail(): 0, 40, error, close reaches the followers
    // as 0, 40, error.
    void push(Event event)
    {
        if (ended)
            return;
        ended = event.kind != Event::Kind::value;
        events.push_back(event);
        for (const auto& sink : sinks)
            send(*sink, event);
    }
    void add(int percent) { push(Event{Event::Kind::value, percent, {}}); }
    template <class E>
    void fail(E error)
    {
        push(Event{Event::Kind::error, 0, std::make_exception_ptr(std::move(error))});
    }
    void failWith(std::exception_ptr error) { push(Event{Event::Kind::error, 0, error}); }
    void close() { push(Event{}); }
    // Replays the past before joining the live list: a follower arriving after 0, 10 and 25 gets
    // those three at once and the rest as they come. Nothing is awaited in between, so no event
    // falls into the gap. For an ended run the replay includes the ending, and the sink is not
    // kept.
    ProgressStream follow()
    {
        auto [stream, sink] = ProgressStream::make();
        for (const Event& event : events)
            send(*sink, event);
        if (!ended)
            sinks.push_back(sink);
        return stream;
    }
};

// Lives in the service registry rather than in a ModelManager, so several managers see the same
// running installs.
struct ModelInstallRegistry {
    std::map<QString, std::shared_ptr<ModelRunningInstall>> running;
};

struct ModelManagerWiring {
    ModelManager::DefaultTokenSource defaultToken;
};

ModelManagerWiring& modelManagerWiring()
{
    static ModelManagerWiring wiring;
    return wiring;
}

int modelClampPercent(int percent)
{
    return std::clamp(percent, 0, 100);
}

QString modelErrorText(const std::exception_ptr& error)
{
    return describeException(error);
}

// The user's own token, else the backend's default (kept for the run); none
// when neither can be had.
QCoro::Task<std::optional<QString>> modelGatedToken(HfTokenStorage tokens)
{
    std::optional<QString> own;
    try {
        own = co_await tokens.read();
    } catch (const std::exception&) {
        own.reset();
    }
    // A failed read counts as no token, so the backend's default still gets its turn. Blank text
    // counts as none too, but a usable token goes back untrimmed, as stored.
    if (own && !own->trimmed().isEmpty())
        co_return own;
    // Copied out of the wiring because the call below waits, and another source may be set in the
    // meantime.
    const ModelManager::DefaultTokenSource source = modelManagerWiring().defaultToken;
    if (!source)
        co_return std::nullopt;
    QString fromBackend;
    try {
        fromBackend = co_await source();
    } catch (const std::exception&) {
        fromBackend.clear();
    }
    fromBackend = fromBackend.trimmed();
    if (fromBackend.isEmpty())
        co_return std::nullopt;
    HfTokenStorage::setRemoteDefault(fromBackend);
    co_return fromBackend;
}

// Maps the setup's two stages onto one scale of 0 to 100. The callbacks hold run and flow by
// shared pointer, so what they write to exists for as long as the setup keeps them.
QCoro::Task<> modelInstallWhisper(std::shared_ptr<ModelRunningInstall> run, ModelManager::WhisperSetupRun setup)
{
    run->add(0);
    struct Flow {
        bool errored = false;
        bool modelStage = false;
    };
    auto flow = std::make_shared<Flow>();
    const auto onError = [run, flow](const QString& message) {
        flow->errored = true;
        run->fail(ModelStateError(message));
    };
    // The stage text is the sole sign that the second half has begun. The flag is not cleared
    // again, so stages after the model one count in the upper half too.
    const auto onStage = [flow](const QString& stage) {
        if (stage.toLower().contains(QLatin1String("model")))
            flow->modelStage = true;
    };
    // A fraction of 0.5 gives 25 in the first half and 75 once the model stage has begun; 1.0
    // before the change and 0.0 after it both give 50, so the figure does not jump. NaN is caught
    // first because clamp would let it through to lround.
    const auto onProgress = [run, flow](double fraction) {
        const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        run->add(int(std::lround(clamped * 50.0)) + (flow->modelStage ? 50 : 0));
    };
    const bool ok = co_await setup(onError, onProgress, onStage);
    if (ok && !flow->errored)
        run->add(100);
    run->close();
}

// An installer that answers false ends the stream with an error reading "Bad state: Voice download
// failed" and so on; one that throws is dealt with in modelInstallWork.
QCoro::Task<> modelInstallVoice(std::shared_ptr<ModelRunningInstall> run, ModelEntry entry, ModelKind kind)
{
    run->add(0);
    const auto onProgress = [run](int percent) { run->add(modelClampPercent(percent)); };
    bool ok = false;
    if (kind == ModelKind::piperVoice)
        ok = co_await ServiceRegistry::current().get<PiperTts>().installVoice(entry.url, onProgress);
    else if (kind == ModelKind::onnxVoice)
        ok = co_await OnnxTts::install(entry.id, entry.url, onProgress);
    else
        ok = co_await ServiceRegistry::current().get<SherpaTts>().install(entry.id, entry.url, onProgress);
    if (ok)
        run->add(100);
    else
        run->fail(ModelStateError(kVoiceDownloadFailed));
    run->close();
}

QCoro::Task<> modelInstallRuntime(std::shared_ptr<ModelRunningInstall> run, ModelEntry entry, HfTokenStorage tokens)
{
    // Settled before the first progress event and before any download, so a missing token is the
    // first thing a follower hears. Only its presence is tested here; the installer below is given
    // the address alone.
    if (entry.gated) {
        const std::optional<QString> token = co_await modelGatedToken(tokens);
        if (!token) {
            run->fail(GatedModelMissingTokenException(appConfig().modelHubHostName));
            co_return;
        }
    }
    run->add(0);
    // An exception from the initialisation or the installer leaves through here and becomes the
    // stream's error in modelInstallWork, so 100 is sent only when both have succeeded.
    co_await ensureLocalAiInitialized();
    const auto onProgress = [run](int percent) { run->add(modelClampPercent(percent)); };
    co_await ModelFileInstaller::install(entry.url, onProgress);
    run->add(100);
    run->close();
}

const char* modelInstallLinePrefix(ModelKind kind)
{
    switch (kind) {
    case ModelKind::whisperCli: return "whisper-cli install failed: ";
    case ModelKind::piperVoice: return "piper voice install failed: ";
    case ModelKind::onnxVoice: return "onnx-tts voice install failed: ";
    case ModelKind::neuralVoice: return "sherpa-tts voice install failed: ";
    case ModelKind::platformEngine:
    case ModelKind::runtimeModel: break;
    }
    return "";
}

// The parameters are taken by value because the coroutine lives on after install() has returned.
// Whatever a branch throws is caught, so the clean-up at the end runs for failed installs too.
QCoro::Task<> modelInstallWork(std::shared_ptr<ModelRunningInstall> run, ModelEntry entry, HfTokenStorage tokens,
                               ModelManager::WhisperSetupRun whisper)
{
    const ModelKind kind = ModelManager::kindOf(entry);
    std::exception_ptr failure;
    try {
        switch (kind) {
        case ModelKind::whisperCli: co_await modelInstallWhisper(run, whisper); break;
        case ModelKind::piperVoice:
        case ModelKind::onnxVoice:
        case ModelKind::neuralVoice: co_await modelInstallVoice(run, entry, kind); break;
        case ModelKind::platformEngine:
            run->add(0);
            run->add(100);
            run->close();
            break;
        case ModelKind::runtimeModel: co_await modelInstallRuntime(run, entry, tokens); break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = modelErrorText(failure);
        if (kind == ModelKind::runtimeModel)
            debugPrint(QStringLiteral("install ") + entry.id + QStringLiteral(" failed: ") + text);
        else
            debugPrint(QString::fromLatin1(modelInstallLinePrefix(kind)) + text);
        // Passed on as a pointer to the original exception, so a follower can still tell a
        // GatedModelMissingTokenException from other failures by its type.
        run->failWith(failure);
    }
    // Does nothing after an error or an earlier close; it makes sure that no branch can leave its
    // followers waiting.
    run->close();
    std::map<QString, std::shared_ptr<ModelRunningInstall>>& running =
        ServiceRegistry::current().state<ModelInstallRegistry>().running;
    // The run leaves the registry before finished is signalled, so deleteModel(), once woken,
    // looks again and does not find the same run. Comparing the pointers keeps a newer run under
    // the same id from being removed.
    const auto it = running.find(entry.id);
    if (it != running.end() && it->second == run)
        running.erase(it);
    run->finished->finish();
}

// A file of that name over 1 MiB in one of the folders where older versions
// and other tools leave models; links and folders do not count.
std::optional<QString> modelFindOnDisk(const QString& fileName)
{
    QStringList roots;
    const QString documents = LocalAiPathProvider::modelFilesDir();
    // The order is the order of preference, and in each root the folder itself is tried before its
    // kRuntimeSubfolder. The last one is empty where the variable is not set.
    roots << documents << AppPaths::supportDir() << qEnvironmentVariable("LOCALAPPDATA");
    for (const QString& root : roots) {
        // An empty path would make QDir mean the current directory.
        if (root.isEmpty())
            continue;
        for (const QString& folder : {root, QDir(root).filePath(QLatin1String(ModelManager::kRuntimeSubfolder))}) {
            const QFileInfo info(QDir(folder).filePath(fileName));
            if (info.isFile() && !info.isSymLink() && info.size() > ModelManager::kTakeOverAboveBytes)
                return info.absoluteFilePath();
        }
    }
    return std::nullopt;
}

// Hands the installer a local path in place of an address, with no progress callback. A failure is
// logged and goes no further, because open() runs the ordinary install next.
QCoro::Task<> modelTakeOverFromDisk(ModelEntry entry)
{
    const QString fileName = ModelManager::fileNameOf(entry);
    if (OnDeviceLlmRuntime::isModelInstalled(fileName))
        co_return;
    const std::optional<QString> found = modelFindOnDisk(fileName);
    if (!found)
        co_return;
    debugPrint(QStringLiteral("ModelManager: registering on-disk ") + entry.id + QStringLiteral(" from ") + *found +
               QStringLiteral(" (no re-download)"));
    std::exception_ptr failure;
    try {
        co_await ModelFileInstaller::install(*found, {});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("ModelManager: register-from-disk ") + entry.id + QStringLiteral(" failed: ") +
                   modelErrorText(failure));
}

// Copies source to target and removes source, on a worker; "" on success.
QCoro::Task<QString> modelCopyAcross(QString source, QString target)
{
    const auto work = [source, target]() -> QString {
        // The copy grows under another name and gets the real one by a rename within the folder,
        // so a copy cut off midway is not taken for a whole model.
        const QString part = target + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a leftover from an interrupted attempt would make
        // this one fail.
        QFile::remove(part);
        if (!QFile::copy(source, part)) {
            QFile::remove(part);
            return QStringLiteral("cannot copy ") + source;
        }
        if (!QFile::rename(part, target)) {
            QFile::remove(part);
            return QStringLiteral("cannot move the copy to ") + target;
        }
        // Comes last, so the source is still there when an earlier step fails. If this step alone
        // fails, the target is already complete and both files remain.
        if (!QFile::remove(source))
            return QStringLiteral("cannot remove ") + source;
        return QString();
    };
    QFuture<QString> future = QtConcurrent::run(work);
    const QString failure = co_await future;
    co_return failure;
}

// Brings a file from the real documents folder to modelFilesDir() under the same name. The
// obstacles it tests for end it silently or with a log line, and open() carries on either way.
QCoro::Task<> modelMoveStranded(ModelEntry entry)
{
    const QString fileName = ModelManager::fileNameOf(entry);
    const QString target = QDir(LocalAiPathProvider::modelFilesDir()).filePath(fileName);
    // exists() follows links and is false for one that points nowhere, hence the second test. Both
    // must come before the rename, which on POSIX systems replaces an existing file without
    // asking.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        co_return;
    const std::optional<QString> documents = LocalAiPathProvider::realDocumentsPath();
    if (!documents || documents->isEmpty())
        co_return;
    const QString source = QDir(*documents).filePath(fileName);
    const QFileInfo info(source);
    // A link is left where it is: what it points at is not ours to move.
    if (!info.isFile() || info.isSymLink())
        co_return;
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        co_return;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        debugPrint(QStringLiteral("LocalAI: relocate ") + entry.id + QStringLiteral(" failed: cannot create ") +
                   QFileInfo(target).absolutePath());
        co_return;
    }
    // The system's own rename: Qt's would copy a file across volumes right
    // here, on the event loop.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
        debugPrint(QStringLiteral("LocalAI: relocated ") + entry.id + QLatin1Char(' ') + source +
                   QStringLiteral(" -> ") + target);
        co_return;
    }
    // EXDEV means the two folders lie on different volumes, where a rename cannot work but a copy
    // can. For another error the file stays where it is. errno is read right after the call,
    // before something else can change it.
    if (errno != EXDEV) {
        debugPrint(QStringLiteral("LocalAI: relocate ") + entry.id + QStringLiteral(" failed: ") +
                   QString::fromLocal8Bit(std::strerror(errno)));
        co_return;
    }
    const QString failure = co_await modelCopyAcross(source, target);
    if (!failure.isEmpty()) {
        debugPrint(QStringLiteral("LocalAI: relocate ") + entry.id + QStringLiteral(" failed: ") + failure);
        co_return;
    }
    debugPrint(QStringLiteral("LocalAI: copied ") + entry.id + QLatin1Char(' ') + source + QStringLiteral(" -> ") +
               target + QStringLiteral(" (cross-volume)"));
}

// Reads the disk and writes to the debug log, changing nothing. A missing file is shown with size
// -1, which tells it from an empty one with size 0; the listing includes hidden files.
void modelDiagnosePath(const ModelEntry& entry)
{
    const QString target = QDir(LocalAiPathProvider::modelFilesDir()).filePath(ModelManager::fileNameOf(entry));
    const QFileInfo info(target);
    debugPrint(QStringLiteral("LocalAI.diagnose ") + entry.id + QLatin1Char(':'));
    debugPrint(QStringLiteral("  validator expects: ") + target);
    debugPrint(QStringLiteral("  exists: ") + (info.exists() ? QStringLiteral("true") : QStringLiteral("false")) +
               QStringLiteral(", size: ") + QString::number(info.exists() ? info.size() : -1) +
               QStringLiteral(" bytes"));
    const QDir dir(info.absolutePath());
    if (!dir.exists()) {
        debugPrint(QStringLiteral("  dir does not exist: ") + dir.path());
        return;
    }
    QStringList files;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << f.fileName() + QStringLiteral(" (") + QString::number(f.size()) + QStringLiteral(" bytes)");
    debugPrint(QStringLiteral("  dir contents: ") + files.join(QStringLiteral(", ")));
}

}  // namespace

// With 2100 free and 4500 needed the text ends "Free now: 2100 MB, this model needs about ~4500
// MB." Both figures are also kept as numbers.
MemoryTooLowException::MemoryTooLowException(qint64 freeMb, qint64 neededMb)
    : std::runtime_error(
          QStringLiteral("Not enough free memory to start loading this model safely. Close some apps (browser tabs, "
                         "other AI runs, video) and tap Use again. Free now: %1 MB, this model needs about ~%2 MB.")
              .arg(freeMb)
              .arg(neededMb)
              .toStdString()),
      freeMb_(freeMb),
      neededMb_(neededMb)
{}

GatedModelMissingTokenException::GatedModelMissingTokenException(const QString& hubHost)
    : std::runtime_error(
          (QStringLiteral("This model is gated and needs a Hugging Face token to download. No token is available (your "
                          "own token is not set and the CaSORU default could not be reached). Check your connection "
                          "and try again, or add your own token under AI provider settings → On-device models, then "
                          "accept the model licence on ") +
           hubHost + QLatin1Char('.'))
              .toStdString())
{}

ModelStateError::ModelStateError(const QString& message) : std::runtime_error(("Bad state: " + message).toStdString())
{}

ModelManager::ModelManager(HfTokenStorage& tokens, Deps deps) : tokens_(tokens), deps_(std::move(deps)) {}

// Replaces the source for all managers at once, as the wiring is one static object. A token
// request already under way keeps the source it began with.
void ModelManager::setDefaultTokenSource(DefaultTokenSource source)
{
    modelManagerWiring().defaultToken = std::move(source);
}

// The id decides before the type: "sherpa-x" is a neural voice even if its modelType is platform.
// The comparison is case-sensitive. A new kind needs its case in modelInstallWork, isInstalled and
// deleteModel.
ModelKind ModelManager::kindOf(const ModelEntry& entry)
{
    if (entry.id == QLatin1String("whisper-cli"))
        return ModelKind::whisperCli;
    if (entry.id.startsWith(QLatin1String("piper-")))
        return ModelKind::piperVoice;
    if (entry.id.startsWith(QLatin1String("onnxtts-")))
        return ModelKind::onnxVoice;
    if (entry.id.startsWith(QLatin1String("sherpa-")))
        return ModelKind::neuralVoice;
    if (entry.isPlatformEngine())
        return ModelKind::platformEngine;
    return ModelKind::runtimeModel;
}

// Takes the last non-empty path segment, without the query: "/org/repo/model.task?download=true"
// gives "model.task". Taking over, moving, checking and deleting find the file by this name, so a
// change here would lose sight of files already installed.
QString ModelManager::fileNameOf(const ModelEntry& entry)
{
    const QStringList segments = QUrl(entry.url).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = segments.isEmpty() ? QString() : segments.last();
    // The name lands in a folder path: nothing that climbs or names another.
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..") || last.contains(QLatin1Char('\\')))
        return entry.id;
    return last;
}

ProgressStream ModelManager::install(const ModelEntry& entry)
{
    ModelInstallRegistry& registry = ServiceRegistry::current().state<ModelInstallRegistry>();
    const auto known = registry.running.find(entry.id);
    // A second request for an id under way joins that run and its history; no rival install is
    // started.
    if (known != registry.running.end())
        return known->second->follow();
    auto run = std::make_shared<ModelRunningInstall>();
    // Registered and followed before the work starts: a QCoro task begins to run at once and may
    // end within the call, as it does for a platform engine, and then takes itself out of the
    // registry. Registering it afterwards would leave an ended run behind.
    registry.running[entry.id] = run;
    ProgressStream stream = run->follow();
    WhisperSetupRun whisper = deps_.whisperSetup;
    if (!whisper)
        whisper = [](std::function<void(const QString&)> onError, std::function<void(double)> onProgress,
                     std::function<void(const QString&)> onStage) {
            return ServiceRegistry::current().get<WhisperCliSetup>().runFullSetup(onError, onProgress, onStage);
        };
    // A copy for the coroutine, which may still be running when this manager is gone.
    HfTokenStorage tokens = tokens_;
    spawnGuarded(modelInstallWork(run, entry, tokens, whisper), QStringLiteral("local_ai.install"));
    return stream;
}

// Starts nothing. A finished run has left the registry, so an empty answer covers both an install
// that has ended and one that never began.
std::optional<ProgressStream> ModelManager::followRunning(const QString& modelId)
{
    ModelInstallRegistry& registry = ServiceRegistry::current().state<ModelInstallRegistry>();
    const auto known = registry.running.find(modelId);
    if (known == registry.running.end())
        return std::nullopt;
    return known->second->follow();
}

QCoro::Task<bool> ModelManager::isInstalled(ModelEntry entry)
{
    switch (kindOf(entry)) {
    case ModelKind::whisperCli: {
        const WhisperCliStatus status = co_await ServiceRegistry::current().get<WhisperCliSetup>().readStatus();
        // Both parts are needed: a binary without its model counts as not installed.
        co_return status.binaryPath.has_value() && status.modelPath.has_value();
    }
    case ModelKind::piperVoice: {
        const bool there = co_await ServiceRegistry::current().get<PiperTts>().isVoiceInstalled(entry.url);
        co_return there;
    }
    case ModelKind::onnxVoice: {
        const bool there = co_await OnnxTts::isInstalled();
        co_return there;
    }
    case ModelKind::neuralVoice: {
        const bool there = co_await ServiceRegistry::current().get<SherpaTts>().isInstalled(entry.id);
        co_return there;
    }
    case ModelKind::platformEngine: co_return true;
    case ModelKind::runtimeModel: break;
    }
    // A runtime that cannot be initialised gives false and a log line. Exceptions from the whisper
    // and voice checks above go to the caller instead.
    std::exception_ptr failure;
    try {
        co_await ensureLocalAiInitialized();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("LocalAI.isInstalled(") + entry.id + QStringLiteral("): ") + modelErrorText(failure));
        co_return false;
    }
    co_return OnDeviceLlmRuntime::isModelInstalled(fileNameOf(entry));
}

QCoro::Task<> ModelManager::deleteModel(ModelEntry entry)
{
    // A delete during an install waits for it: the files are whole or gone.
    for (;;) {
        // Looked up afresh on each pass, because other code runs during the wait: the run is
        // erased, and a new install of the same id may have begun. For the same reason finished is
        // copied out before waiting.
        ModelInstallRegistry& registry = ServiceRegistry::current().state<ModelInstallRegistry>();
        const auto running = registry.running.find(entry.id);
        if (running == registry.running.end())
            break;
        const std::shared_ptr<Completion> finished = running->second->finished;
        co_await waitFor(finished);
    }
    // Voices are deleted outside the try block, so their exceptions reach the caller, while a
    // failure for whisper or a runtime model is logged and goes no further.
    switch (kindOf(entry)) {
    case ModelKind::piperVoice: co_await ServiceRegistry::current().get<PiperTts>().deleteVoice(entry.url); co_return;
    case ModelKind::neuralVoice: co_await ServiceRegistry::current().get<SherpaTts>().deleteVoice(entry.id); co_return;
    case ModelKind::onnxVoice: co_await OnnxTts::remove(); co_return;
    case ModelKind::platformEngine: co_return;
    case ModelKind::whisperCli:
    case ModelKind::runtimeModel: break;
    }
    std::exception_ptr failure;
    try {
        if (kindOf(entry) == ModelKind::whisperCli) {
            co_await ServiceRegistry::current().get<WhisperCliSetup>().clear();
        } else {
            co_await ensureLocalAiInitialized();
            OnDeviceLlmRuntime::deleteModel(fileNameOf(entry));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("LocalAI.delete(") + entry.id + QStringLiteral("): ") + modelErrorText(failure));
}

QCoro::Task<InferenceModel> ModelManager::open(ModelEntry entry)
{
    if (kindOf(entry) == ModelKind::platformEngine)
        throw ModelStateError(QStringLiteral("Platform-built-in engines (") + entry.id +
                              QStringLiteral(") are activated by their own use-case page (STT / TTS), not through "
                                             "ModelManager.open."));
    co_await ensureLocalAiInitialized();
    const FreeMemorySource memory =
        deps_.freeMemory ? deps_.freeMemory : [] { return MemoryWatchdog::readAvailableMb(); };
    // Checked before anything is fetched, so a model that cannot be loaded costs no download.
    // Without a reading the check is skipped.
    const std::optional<qint64> freeMb = memory();
    if (freeMb) {
        const qint64 need = entry.estimatedRuntimeMb();
        // An entry of 3000 MB needs 4500 unless minRamMb is higher; with 6000 free, 1500 would
        // remain, and that must not be below kMemoryReserveMb. A need of 0 means unknown, and then
        // the reserve alone has to be free.
        if (*freeMb < kMemoryReserveMb || (need > 0 && *freeMb - need < kMemoryReserveMb))
            throw MemoryTooLowException(*freeMb, need);
    }
    // The order counts: a file already on disk is registered before the install starts, and the
    // move and the diagnosis wait until the install has ended.
    co_await modelTakeOverFromDisk(entry);
    ProgressStream stream = install(entry);
    co_await stream.untilEnd();
    co_await modelMoveStranded(entry);
    modelDiagnosePath(entry);
    const PreferredBackend backend =
        entry.format == ModelFormat::litertlm ? PreferredBackend::gpu : PreferredBackend::cpu;
    // Covers both activation attempts. Its callback writes a log line and does not stop the load.
    MemoryWatchdog watchdog(deps_.freeMemory);
    const QString id = entry.id;
    watchdog.start([id] {
        debugPrint(QStringLiteral("ModelManager.open: memory critical during ") + id + QStringLiteral(" load."));
    });
    std::optional<InferenceModel> activated;
    std::exception_ptr failure;
    try {
        activated = OnDeviceLlmRuntime::getActiveModel(backend);
    } catch (...) {
        failure = std::current_exception();
    }
    // The GPU error is logged here because a second failure overwrites it, and the caller then
    // gets the CPU error. An entry that starts on the CPU has just the one attempt.
    if (!activated && backend == PreferredBackend::gpu) {
        debugPrint(QStringLiteral("ModelManager.open: GPU activate failed for ") + id + QStringLiteral(" — ") +
                   modelErrorText(failure) + QStringLiteral("\nFalling back to CPU."));
        try {
            activated = OnDeviceLlmRuntime::getActiveModel(PreferredBackend::cpu);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Stopped before the rethrow below, so the watching ends the same way for success and failure.
    watchdog.stop();
    if (!activated)
        std::rethrow_exception(failure);
    co_return *activated;
}

}  // namespace casoru
