/*
 * Keeps one Python child process and exchanges JSON with it, one object per line over its standard
 * input and output. A public call shrinks the image where there is one, waits for its turn in the
 * queue, and then faceBridgeSend starts the child if needed, writes a numbered command and waits
 * for the matching line or the deadline. All of this shares one static state without a lock, so it
 * has to be used from one thread, where coroutines interleave at their co_await points. Each reset
 * raises a generation number, by which signals of an earlier child are recognised and ignored.
 * Detection and reload calls log their failures and return an empty list or false instead of
 * throwing.
 */
#include "app/services/faces/face_recognition_service.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/open_work.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/platform_info.h"
#include "app/services/faces/face_embedding_store.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_models_downloader.h"
#include "app/services/faces/face_pictures_sync_service.h"
#include "app/services/faces/face_wait.h"
#include "app/services/faces/python_executor.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// A reply line longer than this is no reply of the recogniser's.
constexpr qsizetype kFaceBridgeMaxLineBytes = 32 * 1024 * 1024;
// Lines that arrive while nobody waits; more than a few means a confused child.
constexpr qsizetype kFaceBridgeMaxPendingLines = 16;

// A type of its own so that faceBridgeSend can tell a missed deadline, after which the child is
// replaced, from a wait that a reset has already ended.
class FaceBridgeTimeout : public std::runtime_error {
public:
    FaceBridgeTimeout() : std::runtime_error("the recogniser did not reply in time") {}
};

// One wait for one line. Whoever ends it fills in the outcome first and settles the slot
// afterwards: an arriving line, the timer, or a reset with its error text. It is shared because
// the list, the timer callback and the waiting coroutine each hold it.
struct FaceBridgeWaiter {
    std::shared_ptr<FaceWaitSlot> slot = std::make_shared<FaceWaitSlot>();
    std::optional<QString> line;
    QString error;
    bool timedOut = false;
};

struct FaceBridgeState {
    // Owned here through a plain pointer; a reset moves it to ended, and it is deleted from there.
    QProcess* process = nullptr;
    std::vector<QProcess*> ended;
    // Raised by each reset. The signal handlers carry the number of their own start, so a handler
    // of generation 4 does nothing once the state is at 5.
    quint64 generation = 0;
    bool starting = false;
    QString startError;
    // Calls that found a start under way; they are woken when it ends, whether it succeeded or
    // not.
    std::vector<std::shared_ptr<FaceWaitSlot>> startWaiters;
    std::deque<std::shared_ptr<FaceBridgeWaiter>> waiters;
    std::deque<QString> pendingLines;
    QByteArray stdoutBuffer;
    QByteArray stderrBuffer;
    // A reset does not set this back, so a new child's requests do not reuse the ids of the one
    // before.
    qint64 nextRequestId = 1;

    // The request queue: one job talks to the recogniser at a time.
    bool busy = false;
    std::deque<std::shared_ptr<FaceWaitSlot>> queue;

    // Availability, asked once per run.
    bool availabilityChecked = false;
    bool available = false;
    bool missingLogged = false;

    QString scriptOverride;
    qint64 timeoutMs = FaceRecognitionService::kRequestTimeoutMs;
};

// Made on first use and never moved, so a reference taken before a co_await still holds
// afterwards.
FaceBridgeState& faceBridge()
{
    static FaceBridgeState state;
    return state;
}

void faceLog(const QString& text)
{
    debugPrint(text);
}

// Retires the current child and fails the waits for its lines with why. It starts nothing: the
// next request does that through faceBridgeEnsureProcess. The queue is not touched, so whoever has
// the turn must still pass it on.
void faceBridgeReset(const QString& why)
{
    FaceBridgeState& b = faceBridge();
    QProcess* process = std::exchange(b.process, nullptr);
    ++b.generation;
    // A process may be reset from inside its own signal, so it is deleted at
    // the next reset, when nothing of it can be on the stack any more.
    for (QProcess* old : std::exchange(b.ended, {}))
        delete old;
    if (process) {
        // Disconnected before the kill, so the end of this process does not come back as a signal.
        // kill() does not wait, which is why the object is parked in ended and not deleted here.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        if (process->state() != QProcess::NotRunning)
            process->kill();
        b.ended.push_back(process);
    }
    // The list is taken out before anyone is told, so a wait added meanwhile is not failed along
    // with the old ones.
    const std::deque<std::shared_ptr<FaceBridgeWaiter>> waiters = std::exchange(b.waiters, {});
    for (const auto& w : waiters) {
        w->error = why;
        settleFaceWait(w->slot);
    }
    // Half a line from the old child must not be joined to the first output of the next one.
    b.pendingLines.clear();
    b.stdoutBuffer.clear();
    b.stderrBuffer.clear();
}

// The recogniser ends with the root that started it (the application
// closing, a test's end): killed and reaped while the root's services live,
// and whoever waits on it hears so. A hung child would otherwise live on.
int faceBridgeEnd()
{
    FaceBridgeState& b = faceBridge();
    // Counts what was cut short: a child with two waits on it gives 3, and 0 means nothing was
    // open.
    int ended = 0;
    if (QProcess* process = b.process) {
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->kill();
        // Waits up to three seconds so that the killed process is reaped before its object is
        // deleted.
        process->waitForFinished(3000);
        ++ended;
    }
    // Counted before the reset, which empties the list.
    ended += int(b.waiters.size());
    faceBridgeReset(QStringLiteral("the application is closing"));
    // Nothing of them is on the stack here: a root ends outside their signals.
    for (QProcess* old : std::exchange(b.ended, {})) {
        // Processes retired by earlier resets were killed without waiting, so one may not have
        // finished yet.
        if (old->state() != QProcess::NotRunning) {
            old->kill();
            old->waitForFinished(3000);
        }
        delete old;
    }
    return ended;
}

// Ties the child to the lifetime of a root. Both ways of ending it may be taken one after the
// other: the second finds no child and no waits and returns 0.
class FaceBridgeRootWork final : public OpenWork {
public:
    ~FaceBridgeRootWork() override { faceBridgeEnd(); }
    int endOpenWork() override { return faceBridgeEnd(); }
};

struct FaceBridgeRootSlot {
    std::unique_ptr<FaceBridgeRootWork> work;
};

// Made under the root that is current when the recogniser starts.
void faceBridgeBelongsToRoot()
{
    if (!ServiceRegistry::currentOrNull())
        return;
    std::unique_ptr<FaceBridgeRootWork>& work = ServiceRegistry::current().state<FaceBridgeRootSlot>().work;
    // Later restarts under the same root find the work already there, so the child is ended
    // through one object however often it was replaced.
    if (!work)
        work = std::make_unique<FaceBridgeRootWork>();
}

// Hands a line to the oldest wait, or stores it for the next one. Which request it answers is not
// looked at here; faceBridgeSend compares the ids.
void faceBridgeHandleLine(const QString& line)
{
    FaceBridgeState& b = faceBridge();
    if (!b.waiters.empty()) {
        const std::shared_ptr<FaceBridgeWaiter> w = b.waiters.front();
        b.waiters.pop_front();
        w->line = line;
        settleFaceWait(w->slot);
        return;
    }
    // With 16 lines stored, a further one pushes out the oldest, so the newest are the ones that
    // stay.
    if (static_cast<qsizetype>(b.pendingLines.size()) >= kFaceBridgeMaxPendingLines)
        b.pendingLines.pop_front();
    b.pendingLines.push_back(line);
}

// Complete lines out of buffer; what follows the last line feed stays.
QList<QByteArray> faceBridgeTakeLines(QByteArray& buffer)
{
    // With "a\r\nb\nc" in the buffer the result is "a" and "b", and "c" stays until its line feed
    // arrives. Pipe reads can cut a line anywhere, so callers append to the same buffer and ask
    // again.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n', start)) {
        QByteArray line = buffer.mid(start, nl - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back(line);
        start = nl + 1;
    }
    buffer.remove(0, start);
    return lines;
}

void faceBridgeReadStdout(quint64 generation)
{
    FaceBridgeState& b = faceBridge();
    if (generation != b.generation || !b.process)
        return;
    b.stdoutBuffer += b.process->readAllStandardOutput();
    for (const QByteArray& line : faceBridgeTakeLines(b.stdoutBuffer)) {
        // Handling a line can lead to a reset; the lines left over then belong to a child that is
        // gone and must not reach the next one's waits.
        if (generation != b.generation)
            return;
        if (!line.trimmed().isEmpty())
            faceBridgeHandleLine(QString::fromUtf8(line));
    }
    // The complete lines have been taken out, so this measures a single line whose end has not
    // come yet. Without the limit a child that writes no line feed would let the buffer grow on
    // and on.
    if (b.stdoutBuffer.size() > kFaceBridgeMaxLineBytes) {
        faceLog(QStringLiteral("[FaceRecognition] the recogniser wrote a line too long to be a reply; restarting it"));
        faceBridgeReset(QStringLiteral("Python process exited"));
    }
}

// Standard error only feeds the log and cannot answer a request. The numbers work as in
// faceBridgeReadStdout.
void faceBridgeReadStderr(quint64 generation)
{
    FaceBridgeState& b = faceBridge();
    if (generation != b.generation || !b.process)
        return;
    b.stderrBuffer += b.process->readAllStandardError();
    for (const QByteArray& line : faceBridgeTakeLines(b.stderrBuffer))
        faceLog(QStringLiteral("[FaceRecognition][py] ") + QString::fromUtf8(line));
    // Text without a line feed, such as a progress display, is logged up to 64 KiB and then
    // dropped to bound the buffer. Unlike an overlong reply this leaves the child running.
    if (b.stderrBuffer.size() > 64 * 1024) {
        faceLog(QStringLiteral("[FaceRecognition][py] ") + QString::fromUtf8(b.stderrBuffer.left(64 * 1024)));
        b.stderrBuffer.clear();
    }
}

void faceBridgeExited(quint64 generation)
{
    FaceBridgeState& b = faceBridge();
    // A crash is reported through both errorOccurred and finished. The first call resets and
    // raises the generation, so the second one ends here.
    if (generation != b.generation)
        return;
    // What it wrote before it ended still counts.
    faceBridgeReadStdout(generation);
    faceBridgeReadStderr(generation);
    // Reading may itself have reset the state because of an overlong line; a second reset would
    // hit whatever came after it.
    if (generation != b.generation)
        return;
    // The last words of a dying child often lack a line feed, and the reset below would discard
    // them unlogged.
    if (!b.stderrBuffer.isEmpty())
        faceLog(QStringLiteral("[FaceRecognition][py] ") + QString::fromUtf8(b.stderrBuffer));
    faceBridgeReset(QStringLiteral("Python process exited"));
}

QByteArray faceAssetBytes()
{
    QFile asset(QStringLiteral(":/assets/python/face_recognition_service.py"));
    if (!asset.open(QIODevice::ReadOnly))
        throw std::runtime_error("the recogniser script is missing from the application");
    return asset.readAll();
}

// The script in the support folder, rewritten whenever its content differs
// from the application's own (a hash, not the size: an edit of the same
// length must reach the child too).
QString faceEnsureScript()
{
    const QString path = FaceRecognitionService::scriptPath();
    const QByteArray asset = faceAssetBytes();
    QFile current(path);
    if (current.open(QIODevice::ReadOnly)) {
        const bool same = QCryptographicHash::hash(current.readAll(), QCryptographicHash::Sha256) ==
            QCryptographicHash::hash(asset, QCryptographicHash::Sha256);
        // Closed before the replacement, because Windows does not let a file be replaced while it
        // is open.
        current.close();
        if (same)
            return path;
    }
    if (!AppPaths::ensurePrivateDir(QFileInfo(path).absolutePath()))
        throw std::runtime_error(("cannot create " + QFileInfo(path).absolutePath()).toStdString());
    QSaveFile file(path);
    // QSaveFile swaps the new content in at commit, so a failed write leaves the older script
    // whole and a child cannot be given half a script.
    if (!file.open(QIODevice::WriteOnly) || file.write(asset) != asset.size() || !file.commit())
        throw std::runtime_error(("cannot write " + path).toStdString());
    return path;
}

// Where the recogniser finds the model pack, if it is on this computer. The
// recogniser finds faces with the Haar cascade and tells them apart with
// LBPH: neither reads a file of the pack, so starting it never waits for the
// pack's download (FaceModelsDownloader::ensure is for a recogniser that
// reads it).
QCoro::Task<QString> faceModelsRoot()
{
    const QString shipped = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("models/buffalo_l"));
    const bool present = co_await FaceModelsDownloader::present(shipped);
    if (present)
        co_return shipped;
    // The cache folder is named without checking whether the pack is in it, so a returned path
    // does not prove that the files are there.
    co_return FaceModelsDownloader::cacheDir();
}

// The steps that wait or may throw come before the shared state is changed. If one fails, the
// exception reaches faceBridgeEnsureProcess and no half-started process is left in the state.
QCoro::Task<> faceBridgeStart()
{
    FaceBridgeState& b = faceBridge();
    const QString script = b.scriptOverride.isEmpty() ? faceEnsureScript() : b.scriptOverride;
    const QString picturesRoot = FacePicturesSyncService::getPicturesDirectoryPath();
    co_await PythonExecutor::getPythonPath();
    const QString modelsRoot = co_await faceModelsRoot();
    const FaceModelSettings& settings = FaceModelSettings::current();
    // The child gets its paths and settings only here, at its start, so a changed cascade setting
    // reaches it with the next restart. PYTHONUNBUFFERED matters because Python buffers output to
    // a pipe: a reply could otherwise sit there until the request times out.
    const QHash<QString, QString> environment{
        {QStringLiteral("CASORU_PICTURES_ROOT"), picturesRoot},
        {QStringLiteral("CASORU_MODELS_ROOT"), modelsRoot},
        {QStringLiteral("CASORU_FACE_DEBUG"), QStringLiteral("0")},
        {QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1")},
        {QStringLiteral("CASORU_FACE_CASCADE"), settings.cascadeFile},
        {QStringLiteral("CASORU_FACE_CASCADE_SHA256"), settings.cascadeSha256},
        {QStringLiteral("CASORU_FACE_MODEL_FILE"), FaceRecognitionService::faceModelFile()},
        {QStringLiteral("CASORU_FACE_EMBEDDINGS_FILE"), FaceEmbeddingStore::filePath()},
    };
    std::unique_ptr<QProcess> started = co_await PythonExecutor::startProcess(script, {}, environment);
    QProcess* process = started.release();
    // Has to come before the generation is read and the process stored: it raises the number,
    // clears the old buffers and would otherwise retire the new child.
    faceBridgeReset(QStringLiteral("Python process exited"));
    const quint64 generation = b.generation;
    b.process = process;
    faceBridgeBelongsToRoot();
    // The handlers carry the number and not the pointer, and the process is also their context
    // object, so the connections end with it.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [generation] { faceBridgeReadStdout(generation); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [generation] { faceBridgeReadStderr(generation); });
    QObject::connect(process, &QProcess::finished, process, [generation] { faceBridgeExited(generation); });
    QObject::connect(process, &QProcess::errorOccurred, process, [generation](QProcess::ProcessError e) {
        // Other errors, such as a failed read or write, do not mean that the process has ended.
        if (e == QProcess::Crashed || e == QProcess::FailedToStart)
            faceBridgeExited(generation);
    });
}

// Returns at once when a child is running, joins a start that is under way, or begins one itself.
// That way two calls cannot start two children.
QCoro::Task<> faceBridgeEnsureProcess()
{
    FaceBridgeState& b = faceBridge();
    if (b.process && b.process->state() == QProcess::Running)
        co_return;
    if (b.starting) {
        auto slot = std::make_shared<FaceWaitSlot>();
        b.startWaiters.push_back(slot);
        co_await FaceWait(slot);
        // A waiter is woken on success and on failure alike, so the process pointer tells which it
        // was and startError gives the reason.
        if (!b.process)
            throw std::runtime_error(b.startError.isEmpty() ? "the recogniser did not start"
                                                            : b.startError.toStdString());
        co_return;
    }
    b.starting = true;
    b.startError.clear();
    try {
        co_await faceBridgeStart();
    } catch (...) {
        // The error text and the flag are set before the waiters are woken, because they read the
        // text and may want to start again.
        b.startError = describeException(std::current_exception());
        b.starting = false;
        for (const auto& w : std::exchange(b.startWaiters, {}))
            settleFaceWait(w);
        throw;
    }
    b.starting = false;
    for (const auto& w : std::exchange(b.startWaiters, {}))
        settleFaceWait(w);
}

// deadlineMs is a point on the monotonic clock, not a duration. Stored lines are used up first,
// which keeps the order of arrival.
QCoro::Task<QString> faceBridgeNextLine(qint64 deadlineMs)
{
    FaceBridgeState& b = faceBridge();
    if (!b.pendingLines.empty()) {
        QString line = b.pendingLines.front();
        b.pendingLines.pop_front();
        co_return line;
    }
    auto waiter = std::make_shared<FaceBridgeWaiter>();
    b.waiters.push_back(waiter);
    Clock* clock = &Clock::instance();
    // A deadline that has already passed gives 0: with 5000 as the deadline and 5200 on the clock
    // the timer gets 0 and not -200.
    const qint64 remaining = std::max<qint64>(0, deadlineMs - clock->monotonicMs());
    const Clock::TimerId timer = clock->schedule(remaining, [waiter] {
        FaceBridgeState& state = faceBridge();
        // The line or a reset may have come first; that outcome stands and is not turned into a
        // timeout.
        if (waiter->slot->settled)
            return;
        waiter->timedOut = true;
        // Taken off the list, or the next line would be handed to a wait that nobody reads any
        // more.
        std::erase(state.waiters, waiter);
        settleFaceWait(waiter->slot);
    });
    co_await FaceWait(waiter->slot);
    // The clock may have gone away during the wait, so its pointer is checked before use.
    if (Clock::isAlive(clock))
        clock->cancel(timer);
    if (waiter->line) {
        QString line = *waiter->line;
        co_return line;
    }
    if (waiter->timedOut)
        throw FaceBridgeTimeout();
    // Neither a line nor a timeout: a reset ended the wait, and this is the reason it gave.
    throw std::runtime_error(waiter->error.toStdString());
}

// The caller must hold the turn from faceQueueEnter. Lines go to the oldest wait whatever their
// id, so with two requests at once each could take and drop the other's reply.
QCoro::Task<Json> faceBridgeSend(Json command)
{
    FaceBridgeState& b = faceBridge();
    co_await faceBridgeEnsureProcess();
    if (!b.process || b.process->state() != QProcess::Running)
        throw std::runtime_error("stdio is not connected");
    const qint64 id = b.nextRequestId++;
    command["requestId"] = id;
    // dump() without an indent writes no line breaks and escapes those inside strings, so the
    // command is exactly one line and the line feed marks its end.
    const QByteArray line = QByteArray::fromStdString(command.dump()) + '\n';
    if (b.process->write(line) != line.size())
        throw std::runtime_error("stdio is not connected");
    // Set once for the whole loop, so dropped replies do not prolong the wait: with a limit of
    // 10000 ms and a foreign reply after 4000 ms, 6000 ms remain.
    const qint64 deadline = Clock::instance().monotonicMs() + b.timeoutMs;
    for (;;) {
        QString text;
        try {
            text = co_await faceBridgeNextLine(deadline);
        } catch (const FaceBridgeTimeout&) {
            // The child may still answer later; that answer must not reach
            // the next request, so this child goes.
            faceLog(
                QStringLiteral("[FaceRecognition] no reply within %1 ms; restarting the recogniser").arg(b.timeoutMs));
            faceBridgeReset(QStringLiteral("Python process exited"));
            throw;
        }
        Json reply = parseJsonBounded(text.toUtf8());
        if (reply.is_discarded() || !reply.is_object())
            throw std::runtime_error("the recogniser's reply is not a JSON object");
        const auto rid = reply.find("requestId");
        if (rid != reply.end()) {
            // While request 8 waits, a reply numbered 7 is dropped and the loop reads on. A reply
            // without any number is taken as the answer to the current request.
            if (!rid->is_number_integer() || rid->get<qint64>() != id) {
                faceLog(QStringLiteral("[FaceRecognition] dropped a reply that belongs to another request"));
                continue;
            }
            // The number has done its work here; callers see only the answer itself.
            reply.erase("requestId");
        }
        co_return reply;
    }
}

// The queue: callers get their turn in call order; the turn passes on
// whether the job succeeded or not.
QCoro::Task<> faceQueueEnter()
{
    // Each return from here must be matched by exactly one faceQueueLeave, also when the job
    // fails; a missing one would leave all later callers waiting.
    FaceBridgeState& b = faceBridge();
    if (!b.busy) {
        b.busy = true;
        co_return;
    }
    auto slot = std::make_shared<FaceWaitSlot>();
    b.queue.push_back(slot);
    co_await FaceWait(slot);
}

void faceQueueLeave()
{
    FaceBridgeState& b = faceBridge();
    if (b.queue.empty()) {
        b.busy = false;
        return;
    }
    // busy stays true while the turn is handed over, so a call arriving in between joins the end
    // of the queue and cannot overtake the one just woken.
    const std::shared_ptr<FaceWaitSlot> next = b.queue.front();
    b.queue.pop_front();
    settleFaceWait(next);
}

// A plain text is logged without its JSON quotes; any other value, such as {"code":3}, is shown as
// JSON.
QString faceErrorText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// A missing key and a value of another type both throw, so a coordinate never silently becomes 0.
double faceNumber(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        throw std::runtime_error(std::string("the reply's \"") + key + "\" is not a number");
    return it->get<double>();
}

// A missing or null list means no faces. Any malformed face throws, and the caller then returns an
// empty list rather than the faces read so far.
QList<FaceDetectionResult> faceReadFaces(const Json& reply)
{
    QList<FaceDetectionResult> out;
    const auto faces = reply.find("faces");
    if (faces == reply.end() || faces->is_null())
        return out;
    if (!faces->is_array())
        throw std::runtime_error("the reply's \"faces\" is not a list");
    for (const Json& face : *faces) {
        if (!face.is_object())
            throw std::runtime_error("a face of the reply is not an object");
        const auto bboxIt = face.find("bbox");
        // A missing box becomes an empty object, so the first faceNumber call below reports it as
        // a missing "x1".
        const Json bbox = bboxIt != face.end() && bboxIt->is_object() ? *bboxIt : Json::object();
        FaceDetectionResult r;
        r.x1 = faceNumber(bbox, "x1");
        r.y1 = faceNumber(bbox, "y1");
        r.x2 = faceNumber(bbox, "x2");
        r.y2 = faceNumber(bbox, "y2");
        r.confidence = faceNumber(face, "confidence");
        const auto label = face.find("label");
        if (label != face.end() && !label->is_null()) {
            if (!label->is_string())
                throw std::runtime_error("a face's \"label\" is not a text");
            r.label = QString::fromStdString(label->get<std::string>());
        }
        const auto match = face.find("isMatch");
        if (match != face.end() && !match->is_null()) {
            if (!match->is_boolean())
                throw std::runtime_error("a face's \"isMatch\" is not a bool");
            r.isMatch = match->get<bool>();
        }
        out.push_back(r);
    }
    return out;
}

QList<ObjectDetectionResult> faceReadObjects(const Json& reply)
{
    QList<ObjectDetectionResult> out;
    const auto objects = reply.find("objects");
    if (objects == reply.end() || objects->is_null())
        return out;
    if (!objects->is_array())
        throw std::runtime_error("the reply's \"objects\" is not a list");
    for (const Json& object : *objects) {
        if (!object.is_object())
            throw std::runtime_error("an object of the reply is not an object");
        const auto bbox = object.find("bbox");
        if (bbox == object.end() || !bbox->is_object())
            throw std::runtime_error("an object's \"bbox\" is not a map");
        ObjectDetectionResult r;
        r.x1 = faceNumber(*bbox, "x1");
        r.y1 = faceNumber(*bbox, "y1");
        r.x2 = faceNumber(*bbox, "x2");
        r.y2 = faceNumber(*bbox, "y2");
        const auto label = object.find("label");
        // A label of another type is turned into text, so 5 becomes "5", where a face's label
        // would be refused. The confidence is optional here, while a face must have one.
        if (label != object.end() && !label->is_null())
            r.label = faceErrorText(*label);
        const auto confidence = object.find("confidence");
        if (confidence != object.end() && !confidence->is_null()) {
            if (!confidence->is_number())
                throw std::runtime_error("an object's \"confidence\" is not a number");
            r.confidence = confidence->get<double>();
        }
        out.push_back(r);
    }
    return out;
}

}  // namespace

QString FaceRecognitionService::scriptPath()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("python/face_recognition_service.py"));
}

QString FaceRecognitionService::faceModelFile()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("face_models/lbph/face_model.yml"));
}

// 0 stands for no running child, which includes one that is still starting.
qint64 FaceRecognitionService::recognizerPid()
{
    const FaceBridgeState& b = faceBridge();
    return b.process && b.process->state() == QProcess::Running ? b.process->processId() : 0;
}

// Runs on a pool thread, so decoding a large picture does not block the caller's thread. Each
// failure path returns the original bytes, so the result is always something to send.
QCoro::Task<QByteArray> FaceRecognitionService::downscale(QByteArray image)
{
    const auto work = [image]() -> QByteArray {
        try {
            QImage decoded;
            if (!decoded.loadFromData(image) || decoded.width() <= kMaxSendWidth)
                return image;
            // Keeps the proportions: a picture twice as wide as kMaxSendWidth gets half its
            // height. A very flat one could round to 0, which is no valid height, hence at least
            // 1.
            const int height = std::max(1, qRound(double(kMaxSendWidth) * decoded.height() / decoded.width()));
            const QImage scaled = decoded.scaled(kMaxSendWidth, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            QByteArray out;
            QBuffer buffer(&out);
            if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "JPEG", 80))
                return image;
            return out;
        } catch (...) {
            return image;
        }
    };
    co_return co_await QtConcurrent::run(work);
}

QCoro::Task<bool> FaceRecognitionService::isAvailable()
{
    FaceBridgeState& b = faceBridge();
    // The first answer stands until resetForTests, so a Python installed while the application
    // runs is not noticed.
    if (b.availabilityChecked)
        co_return b.available;
    b.availabilityChecked = true;
    const bool answer = co_await PythonExecutor::isPythonAvailable();
    b.available = answer;
    if (!answer && !b.missingLogged) {
        b.missingLogged = true;
        faceLog(QStringLiteral("[FaceRecognition] Python runtime not found on %1.").arg(platformName()));
    }
    co_return answer;
}

// An empty list can mean no faces, no Python or a failure; only the log tells them apart. The
// picture is shrunk before the turn is taken, so that work does not hold up other requests.
QCoro::Task<QList<FaceDetectionResult>> FaceRecognitionService::detectAndRecognize(QByteArray image,
                                                                                   std::optional<QStringList> labels)
{
    QList<FaceDetectionResult> result;
    try {
        const QByteArray bytes = co_await downscale(image);
        const bool available = co_await isAvailable();
        if (!available)
            co_return result;
        Json command{{"command", "detect_and_recognize"}, {"image", bytes.toBase64().toStdString()}};
        // No labels and an empty list are different commands: the first sends no "labels" key, the
        // second sends [].
        if (labels) {
            Json list = Json::array();
            for (const QString& l : *labels)
                list.push_back(l.toStdString());
            command["labels"] = list;
        }
        co_await faceQueueEnter();
        try {
            const Json reply = co_await faceBridgeSend(command);
            if (reply.contains("error"))
                faceLog(QStringLiteral("[FaceRecognition] Error: ") + faceErrorText(reply["error"]));
            else
                result = faceReadFaces(reply);
        } catch (...) {
            faceLog(QStringLiteral("[FaceRecognition] Python exception: ") +
                    describeException(std::current_exception()));
        }
        // The inner catch takes everything that is thrown while the turn is held, so this line is
        // reached on success and failure alike. The outer catch covers the steps before the turn,
        // where there is nothing to give back.
        faceQueueLeave();
    } catch (...) {
        faceLog(QStringLiteral("[FaceRecognition] Exception: ") + describeException(std::current_exception()));
    }
    co_return result;
}

// Does not ask isAvailable as the other calls do; when the child cannot be started, that failure
// ends in the inner catch and the list stays empty.
QCoro::Task<QList<ObjectDetectionResult>> FaceRecognitionService::detectObjects(QByteArray image)
{
    QList<ObjectDetectionResult> result;
    try {
        const QByteArray bytes = co_await downscale(image);
        const Json command{{"command", "detect_objects"}, {"image", bytes.toBase64().toStdString()}};
        co_await faceQueueEnter();
        try {
            const Json reply = co_await faceBridgeSend(command);
            if (reply.contains("error"))
                faceLog(QStringLiteral("[ObjectDetection] ") + faceErrorText(reply["error"]));
            else
                result = faceReadObjects(reply);
        } catch (...) {
            faceLog(QStringLiteral("[ObjectDetection] error: ") + describeException(std::current_exception()));
        }
        faceQueueLeave();
    } catch (...) {
        faceLog(QStringLiteral("[ObjectDetection] error: ") + describeException(std::current_exception()));
    }
    co_return result;
}

// True only when the child answers with "success": true. An error, a missing or null "success" and
// a missing Python all give false.
QCoro::Task<bool> FaceRecognitionService::reloadFaces()
{
    bool success = false;
    try {
        const bool available = co_await isAvailable();
        if (!available)
            co_return false;
        co_await faceQueueEnter();
        try {
            const Json command{{"command", "reload_faces"}};
            const Json reply = co_await faceBridgeSend(command);
            if (reply.contains("error")) {
                faceLog(QStringLiteral("[FaceRecognition] Reload error: ") + faceErrorText(reply["error"]));
            } else {
                const auto count = reply.find("count");
                faceLog(QStringLiteral("[FaceRecognition] Reloaded %1 faces")
                            .arg(count != reply.end() ? QString::fromStdString(count->dump()) : QStringLiteral("0")));
                const auto ok = reply.find("success");
                if (ok != reply.end() && !ok->is_null()) {
                    if (!ok->is_boolean())
                        throw std::runtime_error("the reply's \"success\" is not a bool");
                    success = ok->get<bool>();
                }
            }
        } catch (...) {
            faceLog(QStringLiteral("[FaceRecognition] Reload exception: ") +
                    describeException(std::current_exception()));
            success = false;
        }
        faceQueueLeave();
    } catch (...) {
        faceLog(QStringLiteral("[FaceRecognition] Reload exception: ") + describeException(std::current_exception()));
    }
    co_return success;
}

QCoro::Task<> FaceRecognitionService::purgeLocalFaceData()
{
    // The child holds the enrolled faces in memory: it goes first.
    faceBridgeReset(QStringLiteral("Python process exited"));
    // A failure while clearing the pictures must not keep the trained model and the embeddings
    // below from being deleted.
    try {
        co_await FacePicturesSyncService::clearAllPictures();
    } catch (...) {
    }
    const QString model = faceModelFile();
    // The two extra names are files kept beside the model under its full name plus a suffix. A
    // file that does not exist is no problem, since the result of remove is not looked at.
    for (const QString& path : {model, model + QStringLiteral(".sha256"), model + QStringLiteral(".labels.json"),
                                FaceEmbeddingStore::filePath()})
        QFile::remove(path);
    FaceEmbeddingStore::instance().reset();
}

// Used at the next start, so a child that is already running keeps its script. With a path set,
// the application's own script is not copied to the support folder.
void FaceRecognitionService::setScriptForTests(const QString& path)
{
    faceBridge().scriptOverride = path;
}

// Applies from the next command that is written; a request already waiting keeps the deadline it
// computed.
void FaceRecognitionService::setRequestTimeoutForTests(qint64 ms)
{
    faceBridge().timeoutMs = ms;
}

// Retires the child first and then puts settings, availability and numbering back to their first
// values. The queue is left alone, so a request still under way has to give back its own turn.
void FaceRecognitionService::resetForTests()
{
    faceBridgeReset(QStringLiteral("Python process exited"));
    FaceBridgeState& b = faceBridge();
    b.availabilityChecked = false;
    b.available = false;
    b.missingLogged = false;
    b.scriptOverride.clear();
    b.timeoutMs = kRequestTimeoutMs;
    b.nextRequestId = 1;
}

}  // namespace casoru
