/*
 * Runs neural speech synthesis in a Node child process that is spoken to in JSON, one object per
 * line. A request starts the child if there is none, registers under a fresh id in Shared::pending
 * and sleeps until the line with that id, a timeout or the child's end wakes it. Starts and resets
 * raise Shared::generation; handlers, resumed requests and voice handles compare their own number
 * with it, so an ended child is not mistaken for the current one. Samples come back through a
 * private file, not through the pipe.
 */
#include "app/voice_assist/node_neural_tts_runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/json_depth.h"
#include "app/platform/child_lifetime.h"
#include "app/platform/private_audio_files.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// An answer line longer than this is no answer of the runtime's.
constexpr qsizetype kNodeTtsMaxLineBytes = 1024 * 1024;
// What of the child's error output is kept to explain its end.
constexpr qsizetype kNodeTtsStderrTailBytes = 4096;
constexpr int kNodeTtsStartMs = 10000;

// One waiting request. Once done has finished, either answer is set or error tells why the child
// was ended. The request and the map share it, so it survives its removal from the map.
struct NodeTtsPending {
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    std::optional<Json> answer;
    QString error;
};

// What a public handle stands for. The child's own handle counts only while generation equals the
// shared one; callers get numbers from nextHandle instead, which do not start over with a new
// child.
struct NodeTtsVoice {
    quint64 generation = 0;
    qint64 childHandle = 0;
};

}  // namespace

// The state that the runtime object, its coroutines and the child's signal handlers work on. It
// has no lock, so everything that touches it must run on one thread; the sample reading done aside
// is given only a path and a count.
struct NodeNeuralTtsRuntime::Shared {
    QString program;
    QStringList arguments;
    qint64 timeoutMs = kRequestTimeoutMs;
    QProcess* process = nullptr;
    // Children already ended, deleted once none of their signals can be on the stack.
    std::vector<QPointer<QProcess>> ended;
    // The first start makes it 1, the reset of that child 2 and the next start 3, so a handler
    // bound to 1 never matches again.
    quint64 generation = 0;
    int starts = 0;
    bool closed = false;
    QByteArray stdoutBuffer;
    QByteArray stderrTail;
    qint64 nextRequest = 1;
    qint64 nextHandle = 1;
    std::map<qint64, std::shared_ptr<NodeTtsPending>> pending;
    // A reset leaves these entries in place; generate or free drops one on finding its generation
    // outdated.
    std::map<qint64, NodeTtsVoice> voices;
};

namespace {

using Shared = NodeNeuralTtsRuntime::Shared;

// The last lines of the child's error output, on one line.
QString nodeTtsStderrSummary(const QByteArray& tail)
{
    QStringList lines;
    for (const QByteArray& line : tail.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    while (lines.size() > 3)
        lines.removeFirst();
    return lines.join(QLatin1Char(' '));
}

// Ends the child (if any) and fails every request waiting on it.
void nodeTtsReset(Shared& s, const QString& why)
{
    ++s.generation;
    s.ended.erase(std::remove_if(s.ended.begin(), s.ended.end(), [](const QPointer<QProcess>& p) { return !p; }),
                  s.ended.end());
    if (QProcess* process = std::exchange(s.process, nullptr)) {
        // Has to come before the connect below, which it would otherwise cut too, leaving the
        // killed child's object undeleted until endOpenWork.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        // The reset may run inside one of its signals: the child goes once
        // it has been reaped, never from under its own stack.
        if (process->state() != QProcess::NotRunning) {
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
        } else {
            process->deleteLater();
        }
        s.ended.emplace_back(process);
    }
    s.stdoutBuffer.clear();
    s.stderrTail.clear();
    // The map is moved out first, so a woken request that sends again adds to a fresh map and not
    // to the one being walked.
    const std::map<qint64, std::shared_ptr<NodeTtsPending>> waiting = std::exchange(s.pending, {});
    for (const auto& [id, p] : waiting) {
        // Stored before finish(), because the waiter reads it on waking.
        p->error = why;
        p->done->finish();
    }
}

// Hands one answer line to the request with its id. A line that is no JSON object ends the child
// and fails all waiting requests; an object without an integer id, or with an id nobody waits for,
// is dropped and the child runs on.
void nodeTtsHandleLine(Shared& s, const QByteArray& line)
{
    QString why;
    const Json answer = parseJsonBounded(line, &why);
    if (!answer.is_object()) {
        nodeTtsReset(s, QStringLiteral("the neural runtime answered a line that is not JSON"));
        return;
    }
    const auto id = answer.find("id");
    if (id == answer.end() || !id->is_number_integer())
        return;
    const auto it = s.pending.find(id->get<qint64>());
    if (it == s.pending.end())
        return;
    // Copied before the erase, which invalidates the iterator and gives up the map's share.
    const std::shared_ptr<NodeTtsPending> p = it->second;
    s.pending.erase(it);
    p->answer = answer;
    p->done->finish();
}

// Cuts the buffered output into lines and keeps the unfinished rest. Of the bytes {"id":1}, a line
// break and {"id" the first line is handled, start becomes 9, and the last five bytes wait for the
// next read.
void nodeTtsReadStdout(Shared& s, quint64 generation)
{
    if (generation != s.generation || !s.process)
        return;
    s.stdoutBuffer += s.process->readAllStandardOutput();
    qsizetype start = 0;
    for (qsizetype nl = s.stdoutBuffer.indexOf('\n'); nl >= 0; nl = s.stdoutBuffer.indexOf('\n', start)) {
        const QByteArray line = s.stdoutBuffer.mid(start, nl - start).trimmed();
        start = nl + 1;
        if (!line.isEmpty())
            nodeTtsHandleLine(s, line);
        // Handling the line may have reset the child, which clears the buffer; start would then
        // point into bytes that are gone.
        if (generation != s.generation)
            return;
    }
    s.stdoutBuffer.remove(0, start);
    // Measured on the unfinished rest alone, so many short answers in one read do not add up to
    // the limit.
    if (s.stdoutBuffer.size() > kNodeTtsMaxLineBytes)
        nodeTtsReset(s, QStringLiteral("the neural runtime wrote a line too long to be an answer"));
}

void nodeTtsReadStderr(Shared& s, quint64 generation)
{
    if (generation != s.generation || !s.process)
        return;
    s.stderrTail += s.process->readAllStandardError();
    if (s.stderrTail.size() > kNodeTtsStderrTailBytes)
        s.stderrTail = s.stderrTail.right(kNodeTtsStderrTailBytes);
}

// Fails the waiting requests with a reason made of the exit status and the last error output, such
// as "the neural runtime ended (exit code 1): out of memory".
void nodeTtsExited(Shared& s, quint64 generation, int exitCode, QProcess::ExitStatus status)
{
    if (generation != s.generation || !s.process)
        return;
    // Answers written before the end still count.
    nodeTtsReadStdout(s, generation);
    nodeTtsReadStderr(s, generation);
    // A bad last line has already reset the state and given its own reason, which stands.
    if (generation != s.generation)
        return;
    QString why = status == QProcess::CrashExit
        ? QStringLiteral("the neural runtime crashed")
        : QStringLiteral("the neural runtime ended (exit code %1)").arg(exitCode);
    // Taken before the reset, which clears stderrTail.
    const QString said = nodeTtsStderrSummary(s.stderrTail);
    if (!said.isEmpty())
        why += QStringLiteral(": ") + said;
    nodeTtsReset(s, why);
}

// The child's environment: what Node needs to run, nothing of the user's
// session that a voice has no business reading.
QProcessEnvironment nodeTtsEnvironment()
{
    const QProcessEnvironment mine = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment env;
    for (const char* name : {"PATH", "HOME", "LANG", "LC_ALL", "TMPDIR"}) {
        const QString key = QString::fromLatin1(name);
        if (mine.contains(key))
            env.insert(key, mine.value(key));
    }
    return env;
}

// Returns with a child running or throws. A child already there is kept, so each request can call
// this first.
void nodeTtsStart(const std::shared_ptr<Shared>& shared)
{
    Shared& s = *shared;
    // After endOpenWork no request can bring up another child.
    if (s.closed)
        throw std::runtime_error("the application is closing");
    if (s.process)
        return;
    if (s.program.isEmpty())
        throw std::runtime_error("node is not installed: the neural runtime cannot start");
    auto* process = new QProcess;
    process->setProgram(s.program);
    process->setArguments(s.arguments);
    process->setProcessEnvironment(nodeTtsEnvironment());
    // The first argument is taken for the script's path: "/opt/app/neural_tts/run.js" makes the
    // child work in "/opt/app/neural_tts".
    if (!s.arguments.isEmpty())
        process->setWorkingDirectory(QFileInfo(s.arguments.first()).absolutePath());
    endWithThisProcess(*process);
    ++s.generation;
    const quint64 generation = s.generation;
    // Held weakly, since a strong pointer in the process's own connections would keep Shared alive
    // for as long as the process object exists.
    const std::weak_ptr<Shared> weak = shared;
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [weak, generation] {
        if (auto s = weak.lock())
            nodeTtsReadStdout(*s, generation);
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [weak, generation] {
        if (auto s = weak.lock())
            nodeTtsReadStderr(*s, generation);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [weak, generation](int exitCode, QProcess::ExitStatus status) {
                         if (auto s = weak.lock())
                             nodeTtsExited(*s, generation, exitCode, status);
                     });
    // Set before start(), so that a handler called while waiting finds it and the failure path
    // below can leave its disposal to nodeTtsReset.
    s.process = process;
    // Counts attempts: a start that fails below is included.
    ++s.starts;
    process->start();
    // Starting is a fork and an exec: short enough to wait for here.
    if (!process->waitForStarted(kNodeTtsStartMs)) {
        const QString why =
            QStringLiteral("cannot start the neural runtime (%1): %2").arg(s.program, process->errorString());
        nodeTtsReset(s, why);
        throw std::runtime_error(why.toStdString());
    }
}

// Sends one request and answers its "ok" answer; everything else throws.
QCoro::Task<Json> nodeTtsRequest(std::shared_ptr<Shared> shared, Json body)
{
    nodeTtsStart(shared);
    Shared& s = *shared;
    // Read after the start, which may have raised it; an earlier reading would not match a child
    // just started.
    const quint64 generation = s.generation;
    const qint64 id = s.nextRequest++;
    body["id"] = id;
    auto p = std::make_shared<NodeTtsPending>();
    // Registered before the line is written, so an answer cannot arrive ahead of its entry.
    s.pending[id] = p;
    // dump() without an indent writes no line breaks and escapes those inside strings, so a text
    // of several lines still makes one request line.
    const std::string line = body.dump() + "\n";
    s.process->write(line.data(), qint64(line.size()));
    const bool answered = co_await waitFor(p->done, s.timeoutMs);
    if (!answered) {
        // Removed first, so the reset below fails only the other requests. They get the same
        // reason, because a child that is silent too long is ended as a whole; if it has been
        // replaced meanwhile, the new one is left alone.
        s.pending.erase(id);
        const QString why =
            QStringLiteral("the neural runtime did not answer within %1 s").arg(double(s.timeoutMs) / 1000.0);
        if (generation == s.generation)
            nodeTtsReset(s, why);
        throw std::runtime_error(why.toStdString());
    }
    // Woken without an answer means nodeTtsReset finished the wait and left its reason in error.
    if (!p->answer)
        throw std::runtime_error(p->error.toStdString());
    // An answer whose child has ended since names nothing that still exists.
    if (generation != s.generation)
        throw std::runtime_error("the neural runtime ended");
    const Json answer = *p->answer;
    const auto ok = answer.find("ok");
    // Only a boolean true passes; a missing "ok" or the number 1 counts as a refusal. A refusal
    // fails this request alone and the child keeps running.
    if (ok == answer.end() || !ok->is_boolean() || !ok->get<bool>()) {
        const auto error = answer.find("error");
        throw std::runtime_error(error != answer.end() && error->is_string()
                                     ? error->get<std::string>()
                                     : std::string("the neural runtime refused the request"));
    }
    co_return answer;
}

// Reads a whole number from an answer or throws. 24000.0 is a floating-point value to the JSON
// library and is treated as missing.
qint64 nodeTtsInteger(const Json& answer, const char* key)
{
    const auto it = answer.find(key);
    if (it == answer.end() || !it->is_number_integer())
        throw std::runtime_error(std::string("the neural runtime's answer lacks \"") + key + "\"");
    return it->get<qint64>();
}

// The samples the child wrote: exactly count little-endian floats.
std::vector<float> nodeTtsReadSamples(const QString& path, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the neural runtime's samples cannot be read");
    // A count of 24000 needs exactly 96000 bytes. Zero accepts an empty file, and a negative count
    // matches no size, so the cast to size_t below gets no negative value.
    if (file.size() != count * qint64(sizeof(float)))
        throw std::runtime_error("the neural runtime's samples do not match its answer");
    const QByteArray bytes = file.readAll();
    // Catches a read that failed or a file that shrank after the size check; the conversion below
    // would otherwise run past the bytes.
    if (bytes.size() != count * qint64(sizeof(float)))
        throw std::runtime_error("the neural runtime's samples cannot be read");
    std::vector<float> samples(static_cast<size_t>(count));
    qFromLittleEndian<float>(bytes.constData(), count, samples.data());
    // NaN and infinities become silence; finite values beyond -1..1 stay as they are.
    for (float& v : samples)
        if (!std::isfinite(v))
            v = 0.0F;
    return samples;
}

// Reads on a pool thread, so a long recording does not hold up the event loop. An error crosses
// back as text and is thrown again here; an empty text means success.
QCoro::Task<std::vector<float>> nodeTtsReadSamplesAside(QString path, qint64 count)
{
    const auto work = [path, count]() -> std::pair<std::vector<float>, QString> {
        try {
            return {nodeTtsReadSamples(path, count), QString()};
        } catch (const std::exception& e) {
            return {{}, QString::fromUtf8(e.what())};
        }
    };
    QFuture<std::pair<std::vector<float>, QString>> future = QtConcurrent::run(work);
    const std::pair<std::vector<float>, QString> done = co_await future;
    if (!done.second.isEmpty())
        throw std::runtime_error(done.second.toStdString());
    co_return done.first;
}

// Writes each field, empty ones included. A field added to NeuralTtsConfig reaches the child only
// when it is added here too.
Json nodeTtsConfigJson(const NeuralTtsConfig& c)
{
    return Json{{"model", c.model.toStdString()},
                {"lexicon", c.lexicon.toStdString()},
                {"tokens", c.tokens.toStdString()},
                {"dataDir", c.dataDir.toStdString()},
                {"noiseScale", c.noiseScale},
                {"noiseScaleW", c.noiseScaleW},
                {"lengthScale", c.lengthScale},
                {"numThreads", c.numThreads},
                {"debug", c.debug},
                {"provider", c.provider.toStdString()},
                {"ruleFsts", c.ruleFsts.toStdString()},
                {"ruleFars", c.ruleFars.toStdString()},
                {"maxNumSentences", c.maxNumSentences},
                {"silenceScale", c.silenceScale}};
}

}  // namespace

QString NodeNeuralTtsRuntime::runtimeDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("neural_tts"));
}

// Without node on the search path the program is empty; construction still succeeds and the first
// request throws.
NodeNeuralTtsRuntime::NodeNeuralTtsRuntime()
    : NodeNeuralTtsRuntime(QStandardPaths::findExecutable(QStringLiteral("node")),
                           {QDir(runtimeDir()).filePath(QStringLiteral("neural_tts_runtime.js"))})
{}

NodeNeuralTtsRuntime::NodeNeuralTtsRuntime(QString program, QStringList arguments) : s_(std::make_shared<Shared>())
{
    s_->program = std::move(program);
    s_->arguments = std::move(arguments);
}

NodeNeuralTtsRuntime::~NodeNeuralTtsRuntime()
{
    // Suspended calls hold Shared themselves, so they can resume after this object is gone and
    // then find their requests failed.
    endOpenWork();
}

// Fails the waiting requests, ends the child for good and answers how much was open: two requests
// and a child make 3. It blocks, for up to three seconds per child still running.
int NodeNeuralTtsRuntime::endOpenWork()
{
    Shared& s = *s_;
    // Counted before the reset, which empties the map and lets go of the process.
    const int open = int(s.pending.size()) + (s.process ? 1 : 0);
    QPointer<QProcess> process = s.process;
    nodeTtsReset(s, QStringLiteral("the application is closing"));
    s.closed = true;
    // Nothing of them is on the stack here: a root ends outside their signals.
    s.ended.push_back(process);
    // The child just reset is listed twice, by the reset and by the line above. Deleting it
    // through one entry nulls the other QPointer, so it is deleted once.
    for (const QPointer<QProcess>& old : std::exchange(s.ended, {})) {
        if (!old)
            continue;
        if (old->state() != QProcess::NotRunning) {
            old->kill();
            old->waitForFinished(3000);
        }
        // Deleted at once, so this must not be called from a signal of one of these processes. A
        // deleteLater already queued for the object goes with it.
        delete old.data();
    }
    return open;
}

// Answers 0 without a child and also while one is still starting.
qint64 NodeNeuralTtsRuntime::processId() const
{
    return s_->process && s_->process->state() == QProcess::Running ? s_->process->processId() : 0;
}

int NodeNeuralTtsRuntime::starts() const
{
    return s_->starts;
}

void NodeNeuralTtsRuntime::setRequestTimeoutMs(qint64 ms)
{
    s_->timeoutMs = ms;
}

QCoro::Task<qint64> NodeNeuralTtsRuntime::create(NeuralTtsConfig config)
{
    // The coroutine's own pointer: the runtime object may be gone after a co_await, so only s is
    // used from here on.
    std::shared_ptr<Shared> s = s_;
    Json body{{"op", "load"}};
    body["config"] = nodeTtsConfigJson(config);
    const Json answer = co_await nodeTtsRequest(s, std::move(body));
    // nodeTtsRequest has just checked that its child is still the current one, so this is the
    // generation that loaded the voice.
    const quint64 generation = s->generation;
    const qint64 childHandle = nodeTtsInteger(answer, "handle");
    const qint64 handle = s->nextHandle++;
    s->voices[handle] = NodeTtsVoice{generation, childHandle};
    co_return handle;
}

QCoro::Task<NeuralTtsAudio> NodeNeuralTtsRuntime::generate(qint64 instance, QString text, int speaker, double speed)
{
    std::shared_ptr<Shared> s = s_;
    const auto voice = s->voices.find(instance);
    if (voice == s->voices.end())
        throw std::runtime_error("no such voice in the neural runtime");
    // Without this check nodeTtsRequest could start a new child and send it a handle it never gave
    // out. The caller has to create the voice again.
    if (voice->second.generation != s->generation || !s->process) {
        s->voices.erase(voice);
        throw std::runtime_error("the neural runtime that held this voice has ended");
    }
    // Copied before the first co_await, during which another call may erase the entry and
    // invalidate the iterator.
    const qint64 childHandle = voice->second.childHandle;
    const std::optional<QString> out = PrivateAudioFiles::create(QStringLiteral("neural_"), QStringLiteral("f32"));
    if (!out)
        throw std::runtime_error("no private file for the neural runtime's samples");
    const QString path = *out;
    // Removes the file on every way out, exceptions included. It is declared after path because
    // its deleter still reads path, and locals are destroyed in reverse order.
    const std::unique_ptr<const QString, void (*)(const QString*)> removeOut(
        &path, [](const QString* p) { QFile::remove(*p); });
    Json body{{"op", "generate"}};
    body["handle"] = childHandle;
    body["text"] = text.toStdString();
    body["sid"] = speaker;
    body["speed"] = speed;
    body["out"] = path.toStdString();
    const Json answer = co_await nodeTtsRequest(s, std::move(body));
    const qint64 rate = nodeTtsInteger(answer, "sampleRate");
    const qint64 count = nodeTtsInteger(answer, "samples");
    if (rate <= 0 || rate > 384000)
        throw std::runtime_error("the neural runtime answered a sample rate out of range");
    // Checked before the file is read, as the count sets the size of the sample buffer. Zero
    // passes and gives empty audio.
    if (count < 0 || count > kMaxSamples)
        throw std::runtime_error("the neural runtime answered a sample count out of range");
    NeuralTtsAudio audio;
    audio.samples = co_await nodeTtsReadSamplesAside(path, count);
    audio.sampleRate = int(rate);
    co_return audio;
}

QCoro::Task<> NodeNeuralTtsRuntime::free(qint64 instance)
{
    std::shared_ptr<Shared> s = s_;
    const auto voice = s->voices.find(instance);
    if (voice == s->voices.end())
        co_return;
    const NodeTtsVoice held = voice->second;
    // Dropped before the request is sent, so a second free of the same handle finds nothing even
    // while the first still waits.
    s->voices.erase(voice);
    // A voice of an ended child went with it.
    if (held.generation != s->generation || !s->process)
        co_return;
    // Errors end here to keep free from throwing; the handle is already forgotten, whatever the
    // child answers.
    try {
        Json body{{"op", "free"}};
        body["handle"] = held.childHandle;
        const Json answer = co_await nodeTtsRequest(s, std::move(body));
        Q_UNUSED(answer);
    } catch (const std::exception&) {
    }
}

}  // namespace casoru
