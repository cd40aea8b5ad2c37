/*
 * Prepares this computer's speech tools and runs text-to-speech and speech-to-text jobs with them.
 * ensureTtsReady and ensureSttReady may install or download and report their progress through the
 * session, while the request methods use only what is already there. A job finds its tool, runs it
 * in a scratch folder and hands the outcome to answer() as ChatComplete or ChatError. The halves
 * meet in chosen_, the engine picked during preparation, which jobs naming no engine follow. When
 * the preferred tool is missing, speech falls back to espeak-ng and transcription to an offline
 * English recogniser. This object can go away while a coroutine waits, which is what the QPointer
 * named self is for.
 */
#include "app/features/ai_host/data/host_speech_jobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/host_error_codes.h"
#include "app/features/ai_host/data/host_install_jobs.h"
#include "app/features/ai_host/data/host_model_jobs.h"
#include "app/features/ai_host/data/host_stages.h"
#include "app/platform/atomic_file.h"
#include "app/platform/scratch_dir.h"
#include "app/platform/speech_recognizer_pocketsphinx.h"
#include "app/platform/tool_runner.h"
#include "app/platform/wav_pcm.h"

namespace casoru {
namespace {

using SpeechJson = HostSpeechJobs::Json;

// A request that is no object, a missing key and a value that is no string all read as the empty
// text, so callers have a single case to test.
QString speechText(const SpeechJson& request, const char* key)
{
    if (!request.is_object())
        return {};
    const auto it = request.find(key);
    if (it == request.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Runs one tool in the job's folder; a run past its limit is a failure of
// its own, never an exit code to fall back on.
QCoro::Task<ToolResult> speechRun(QString name, QString program, QStringList arguments, QString folder, qint64 limitMs)
{
    ToolCommand command{std::move(program), std::move(arguments)};
    command.workingDirectory = std::move(folder);
    command.timeLimitMs = limitMs;
    ToolResult result = co_await ToolRunner::run(std::move(command));
    // A limit of 90000 ms is reported as "90 s" and one of 1500 ms as "1500 ms". The callers catch
    // this and send the message as the job's ChatError.
    if (result.timedOut)
        throw std::runtime_error((name + QStringLiteral(" did not finish within ") +
                                  (limitMs % 1000 == 0 ? QString::number(limitMs / 1000) + QStringLiteral(" s")
                                                       : QString::number(limitMs) + QStringLiteral(" ms")) +
                                  QStringLiteral(" and was stopped."))
                                     .toStdString());
    co_return result;
}

// The text goes to the tool in a file of the job's folder, never as an
// argument: a text such as "-w/tmp/x" would otherwise be read as an option.
QString speechWriteText(const ScratchDir::Folder& folder, const QString& text)
{
    const QString path = folder.filePath(QStringLiteral("in.txt"));
    QFile f(path);
    // Flushing inside the test brings a write error, such as a full disk, to light here and not as
    // a puzzling failure of the tool. The file is closed on return, before the tool starts.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.flush())
        throw std::runtime_error("the text could not be written for the speech tool");
    return path;
}

QByteArray speechReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1 could not be read").arg(QFileInfo(path).fileName()).toStdString());
    return f.readAll();
}

// A tool can end with code 0 and still leave no sound, so callers ask for this as well as for the
// exit code.
bool speechNonEmptyFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// The answer's JSON text, put together directly: Base64 and the fixed words
// need no escaping, and a JSON value of a long recording's Base64 would copy
// it twice more and spend seconds escaping it.
QString speechAudioJson(const QByteArray& audio, const char* format, const char* engine = nullptr)
{
    const QByteArray b64 = audio.toBase64();
    QByteArray out;
    // The longest fixed part, format "wav" with engine "espeak-ng", takes 51 bytes, so 64 spare
    // ones let the appends run without growing the buffer.
    out.reserve(b64.size() + 64);
    out.append("{\"audioB64\":\"").append(b64).append("\",\"format\":\"").append(format).append('"');
    if (engine)
        out.append(",\"engine\":\"").append(engine).append('"');
    out.append('}');
    return QString::fromLatin1(out);
}

ScratchDir::Folder speechFolder(const char* prefix)
{
    ScratchDir::Folder folder = ScratchDir::makeFolder(QString::fromLatin1(prefix));
    if (!folder.isValid())
        throw std::runtime_error("the scratch folder could not be made");
    return folder;
}

// Tried in this order to make the environment.
constexpr const char* kSpeechInterpreters[] = {"python3", "python"};

QString speechStage(const char* word)
{
    return QString::fromLatin1(word);
}

}  // namespace

// The four objects are kept as plain references and must outlive this one.
HostSpeechJobs::HostSpeechJobs(AiHostSession& session, HostDiscovery& discovery, HostInstallJobs& installs,
                               HostModelJobs& models, QObject* parent)
    : QObject(parent), session_(session), discovery_(discovery), installs_(installs), models_(models)
{}

// Gives the first problem found, worded for a log line, or the empty text when each entry is one
// package at an exact version with at least one SHA-256 digest.
QString HostSpeechJobs::lockProblem(const QByteArray& text)
{
    // "pkg==1.2" passes. "pkg>=1.2", "pkg[extra]==1.2" and an option line such as "-r other.txt"
    // do not, because the first word of an entry must match as a whole.
    static const QRegularExpression pinned(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*==[A-Za-z0-9.+!-]+$"));
    static const QRegularExpression digest(QStringLiteral("^--hash=sha256:([0-9a-f]{64})$"));
    static const QRegularExpression blank(QStringLiteral("^0{64}$"));
    // Lines continued with a backslash form one entry, as pip reads them.
    QString joined = QString::fromUtf8(text);
    // "pkg==1.2 \" followed by a line with "--hash=sha256:…" becomes one line of two words. A
    // carriage return left at the end of other lines is removed by simplified() below.
    joined.replace(QStringLiteral("\\\r\n"), QStringLiteral(" ")).replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    int entries = 0;
    for (QString line : joined.split(QLatin1Char('\n'))) {
        // Cutting at the first '#' cannot damage a good entry, since neither the package nor the
        // digest pattern allows that character.
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (!pinned.match(words.first()).hasMatch())
            return QStringLiteral("\"%1\" is not one package at one version").arg(words.first());
        // A package may list several digests, one for each of its published files; an entry with
        // two still counts as one package.
        int digests = 0;
        for (const QString& word : words.mid(1)) {
            const QRegularExpressionMatch m = digest.match(word);
            if (!m.hasMatch())
                return QStringLiteral("\"%1\" is not a SHA-256 digest").arg(word);
            if (blank.match(m.captured(1)).hasMatch())
                return QStringLiteral("%1 has no real digest yet").arg(words.first());
            ++digests;
        }
        // pip runs with --require-hashes and would refuse such an entry, so it is found here,
        // before any download.
        if (digests == 0)
            return QStringLiteral("%1 has no digest").arg(words.first());
        ++entries;
    }
    // A file of nothing but comments and blank lines passes the tests above, and only the count
    // catches it.
    return entries == 0 ? QStringLiteral("it names no package") : QString();
}

// Judges the lock and also hands over the bytes it judged. The install writes those same bytes, so
// a change to the file in between cannot bring in unchecked content. When the file cannot be
// opened, *lock is left as it was.
QString HostSpeechJobs::edgeTtsLockProblem(QByteArray* lock) const
{
    QFile file(edgeTtsLock_);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read");
    *lock = file.readAll();
    return lockProblem(*lock);
}

// Tries the interpreters in turn and stops at the first complete install. An exception or a
// non-zero exit code ends only that interpreter's attempt. The environment's path is the same for
// both, so the second attempt can build on what the first one made.
QCoro::Task<bool> HostSpeechJobs::pipInstallEdgeTts(QByteArray lock)
{
    QPointer<HostSpeechJobs> self(this);
    const QString backend = QStringLiteral("edge-tts");
    const Limits limits = limits_;
    const QString environment = ExecutableFinder::edgeTtsEnvironment();
    const QString envPython = QDir(environment).filePath(QStringLiteral("bin/python3"));
    for (const char* name : kSpeechInterpreters) {
        const QString interpreter = QString::fromLatin1(name);
        const std::optional<QString> python = ExecutableFinder::resolveBin(
            interpreter, {QStringLiteral("/usr/bin/") + interpreter, QStringLiteral("/usr/local/bin/") + interpreter});
        // An interpreter that is not on this computer is passed over and is no failure.
        if (!python)
            continue;
        bool installed = false;
        try {
            int made = 0;
            // An environment that already has its own python3 is reused: made stays 0 and pip runs
            // at once.
            if (!QFileInfo(envPython).isExecutable()) {
                QStringList venvArguments;
                // -I runs Python isolated, so PYTHON* variables and the user's own site packages
                // cannot influence the environment.
                venvArguments << QStringLiteral("-I") << QStringLiteral("-m") << QStringLiteral("venv") << environment;
                made = co_await installs_.streamProcess(backend, *python, venvArguments, limits.installMs);
            }
            // The lock goes beside the environment it built, so pip reads
            // exactly the digests this application shipped.
            const QString lockCopy = QDir(environment).filePath(QStringLiteral("requirements.lock"));
            // Reached with made at 0 only, so pip never runs in an environment whose creation
            // failed. The atomic write means pip cannot meet a half-written lock.
            if (made == 0 && writeFileAtomically(lockCopy, lock, QFile::ReadOwner | QFile::WriteOwner)) {
                QStringList pipArguments;
                // --require-hashes makes pip refuse a package, dependencies included, that has no
                // matching digest in the lock. --no-input keeps it from waiting for an answer that
                // nobody could type.
                pipArguments << QStringLiteral("-I") << QStringLiteral("-m") << QStringLiteral("pip")
                             << QStringLiteral("install") << QStringLiteral("--require-hashes")
                             << QStringLiteral("--no-input") << QStringLiteral("--disable-pip-version-check")
                             << QStringLiteral("-r") << lockCopy;
                // pip is run with the environment's own python3, not with the interpreter that
                // made it, so the packages land in the environment.
                const int pip = co_await installs_.streamProcess(backend, envPython, pipArguments, limits.installMs);
                installed = pip == 0;
            }
        } catch (...) {
            debugPrint(QStringLiteral("[AiHost] edge-tts install with ") + interpreter + QStringLiteral(" failed: ") +
                       describeException(std::current_exception()));
        }
        if (!self)
            co_return false;
        if (installed)
            co_return true;
    }
    co_return false;
}

// Looks for an engine in order of preference: an edge-tts already present, then a single attempt
// to install it, then espeak-ng. The result is true when one of them can serve, and chosen_ then
// names it; with none, chosen_ becomes TtsEngine::none and the session is told what to install.
QCoro::Task<bool> HostSpeechJobs::ensureTtsReady()
{
    QPointer<HostSpeechJobs> self(this);
    const QString backend = QStringLiteral("edge-tts");
    ExecutableFinder& finder = ExecutableFinder::instance();
    std::optional<QString> edge = co_await finder.findEdgeTtsBin();
    if (!self)
        co_return false;
    if (edge) {
        chosen_ = TtsEngine::edgeTts;
        co_return true;
    }
    // One attempt a run: a failed install would fail the same way again, and
    // each attempt downloads.
    QByteArray lock;
    // After an earlier failure the lock is not read again. The reason stays empty, so the message
    // below is not repeated, and the install block is skipped through the same flag.
    const QString unusable = edgeTtsInstallFailed_ ? QString() : edgeTtsLockProblem(&lock);
    if (!unusable.isEmpty()) {
        // pip would download every package only to refuse it, so no install
        // starts and the switch reports what can serve without it.
        debugPrint(QStringLiteral("[AiHost] edge-tts is not installed: its lock file is not usable (") + unusable +
                   QLatin1Char(')'));
        edgeTtsInstallFailed_ = true;
    }
    if (!edgeTtsInstallFailed_) {
        co_await session_.progress(backend, speechStage(HostStages::kInstalling),
                                   QStringLiteral("Installing edge-tts (pip)…"));
        if (!self)
            co_return false;
        const bool installed = co_await pipInstallEdgeTts(std::move(lock));
        if (!self)
            co_return false;
        if (installed) {
            // The search at the top of this method found nothing, so whatever the finder remembers
            // of edge-tts is dropped before it looks again.
            finder.forget(ExecutableFinder::Tool::edgeTts);
            edge = co_await finder.findEdgeTtsBin();
            if (!self)
                co_return false;
        }
        // Judged by whether the program can be found and not by pip's word, so an install that
        // reports success but leaves no usable program also counts as the run's one failed
        // attempt.
        edgeTtsInstallFailed_ = !edge;
    }
    if (edge) {
        chosen_ = TtsEngine::edgeTts;
        co_await session_.progress(backend, speechStage(HostStages::kDone),
                                   QStringLiteral("edge-tts installed (online voice)."));
        co_return true;
    }
    const std::optional<QString> espeak = co_await finder.findEspeakBin();
    if (!self)
        co_return false;
    if (!espeak) {
        chosen_ = TtsEngine::none;
        co_await session_.progress(backend, speechStage(HostStages::kNeedsInstall),
                                   QStringLiteral("No TTS engine available. Install edge-tts (needs internet) or "
                                                  "espeak-ng (offline) to serve TTS."));
        co_return false;
    }
    // From now on jobs that name no engine go straight to espeak-ng in onTtsRequest, without a
    // search for edge-tts first.
    chosen_ = TtsEngine::espeakNg;
    co_await session_.progress(backend, speechStage(HostStages::kFallback),
                               QStringLiteral("Using offline espeak-ng for text-to-speech (edge-tts unavailable)."));
    co_return true;
}

bool HostSpeechJobs::pocketsphinxAvailable() const
{
    // Only the folder's presence is tested. A model that is there but does not load shows up
    // later, as an error answer in sttOffline.
    return QFileInfo(discovery_.pocketsphinxModelDir()).isDir();
}

// True means that speech-to-text jobs can be served, by whisper-cli with a model or, without
// whisper-cli, by the offline English recogniser. A model is downloaded only when whisper-cli is
// there to use it.
QCoro::Task<bool> HostSpeechJobs::ensureSttReady()
{
    QPointer<HostSpeechJobs> self(this);
    const QString backend = QStringLiteral("whisper");
    const std::optional<QString> whisper = co_await ExecutableFinder::instance().findWhisperBin();
    if (!self)
        co_return false;
    if (!whisper) {
        // Unlike a host that only knows whisper-cli, this one still serves
        // English speech offline, so the switch stays useful without it.
        if (pocketsphinxAvailable()) {
            co_await session_.progress(backend, speechStage(HostStages::kFallback),
                                       QStringLiteral("Using offline English speech-to-text (whisper.cpp not found)."));
            co_return true;
        }
        co_await session_.progress(backend, speechStage(HostStages::kNeedsInstall),
                                   QStringLiteral("whisper.cpp not found. Install it (build whisper-cli) to serve "
                                                  "speech-to-text on this computer."));
        co_return false;
    }
    // With both the program and a model in place nothing is reported; the switch simply succeeds.
    if (HostDiscovery::findWhisperModel())
        co_return true;
    co_await session_.progress(backend, speechStage(HostStages::kInstalling),
                               QStringLiteral("Downloading a multilingual whisper model (ggml-small)…"));
    if (!self)
        co_return false;
    // The callback captures the session and not this object, so a percentage that arrives after
    // this object has gone does not touch it. The sink is a plain function that cannot wait, hence
    // the spawned report.
    AiHostSession* session = &session_;
    const HostModelJobs::PercentSink onPercent = [session, backend](int percent) {
        spawnGuarded(session->progress(backend, speechStage(HostStages::kInstalling),
                                       QString::number(percent) + QLatin1Char('%')),
                     QStringLiteral("ai_host.progress"));
    };
    // Asked for at this computer's switch, so the question says so.
    const bool downloaded = co_await models_.downloadWhisperSmall(onPercent, HostModelJobs::Origin::thisComputer);
    if (!self)
        co_return false;
    if (!downloaded) {
        co_await session_.progress(backend, speechStage(HostStages::kError),
                                   QStringLiteral("Whisper model download failed (check internet)."));
        co_return false;
    }
    ExecutableFinder::instance().forget(ExecutableFinder::Tool::whisperCli);
    co_await session_.progress(backend, speechStage(HostStages::kDone),
                               QStringLiteral("Speech-to-text model installed."));
    co_return true;
}

QString HostSpeechJobs::voiceOf(const Json& request)
{
    // "en-US-AriaNeural" is kept, while "my voice", an empty text or a missing key gives the
    // default voice.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]+$"));
    const QString voice = speechText(request, "voice").trimmed();
    return plain.match(voice).hasMatch() ? voice : QString::fromLatin1(kDefaultVoice);
}

QString HostSpeechJobs::languageOf(const Json& request)
{
    // Two to twelve letters or hyphens: "en" and "pt-BR" are kept, while "e", "en_US" and a
    // missing key become "auto".
    static const QRegularExpression code(QStringLiteral("^[A-Za-z-]{2,12}$"));
    const QString language = speechText(request, "language").trimmed();
    return code.match(language).hasMatch() ? language : QStringLiteral("auto");
}

QCoro::Task<> HostSpeechJobs::answer(QString method, QString correlationId, QString text)
{
    // Without a reply sink the answer is dropped silently.
    if (!reply_)
        co_return;
    // The job's one answer: when it cannot go out, nobody is left to tell.
    try {
        // The copy keeps the sink alive while it sends, even if this object goes in the meantime.
        // The correlation id is passed without a move because the log line in the handler still
        // needs it.
        const ReplySink reply = reply_;
        co_await reply(std::move(method), correlationId, std::move(text));
    } catch (...) {
        debugPrint(QStringLiteral("[AiHost] speech answer for ") + correlationId + QStringLiteral(" not sent: ") +
                   describeException(std::current_exception()));
    }
}

QCoro::Task<> HostSpeechJobs::onTtsRequest(QString correlationId, QString backend, Json request)
{
    QPointer<HostSpeechJobs> self(this);
    const QString text = speechText(request, "text");
    // A job that names no engine ("ollama" is what the dispatcher fills in)
    // follows the engine the serve switch chose.
    const bool namesNoEngine = backend.isEmpty() || backend == QLatin1String("ollama");
    // "espeak-ng" goes to espeak-ng whatever was chosen, and an empty name does so only when the
    // switch chose it. Other names, "edge-tts" among them, take the path below, which still turns
    // to espeak-ng when edge-tts is missing.
    if (backend == QLatin1String("espeak-ng") || (namesNoEngine && chosen_ == TtsEngine::espeakNg)) {
        co_await ttsEspeak(correlationId, text);
        co_return;
    }
    const std::optional<QString> bin = co_await ExecutableFinder::instance().findEdgeTtsBin();
    if (!self)
        co_return;
    if (!bin) {
        // Never installed from here: the serve switch prepares the tools.
        const std::optional<QString> espeak = co_await ExecutableFinder::instance().findEspeakBin();
        if (!self)
            co_return;
        if (espeak)
            co_await ttsEspeak(correlationId, text);
        else
            co_await answer(QStringLiteral("ChatError"), correlationId,
                            QString::fromLatin1(HostErrorCodes::kTtsNotInstalled));
        co_return;
    }
    // Tested only once edge-tts has been found; ttsEspeak makes the same test for the jobs that go
    // there.
    if (text.trimmed().isEmpty()) {
        co_await answer(QStringLiteral("ChatError"), correlationId, QString::fromLatin1(HostErrorCodes::kEmptyText));
        co_return;
    }
    co_await ttsEdge(correlationId, *bin, text, voiceOf(request));
}

QCoro::Task<> HostSpeechJobs::ttsEdge(QString correlationId, QString bin, QString text, QString voice)
{
    QPointer<HostSpeechJobs> self(this);
    // The tools' runs touch nothing of this object, so the job finishes even
    // when hosting stops under it; only its answer needs the object.
    const Limits limits = limits_;
    // The outcome is gathered in these three and acted on after the try block, because C++ allows
    // no co_await inside a catch handler. It also keeps the job to one answer.
    std::optional<QString> reply;
    std::optional<QString> failure;
    bool fallBack = false;
    try {
        ScratchDir::Folder folder = speechFolder("tts_");
        const QString input = speechWriteText(folder, text);
        const QString mp3 = folder.filePath(QStringLiteral("out.mp3"));
        QStringList edgeArgs;
        edgeArgs << QStringLiteral("--voice") << voice << QStringLiteral("--file") << input
                 << QStringLiteral("--write-media") << mp3;
        const ToolResult edge =
            co_await speechRun(QStringLiteral("edge-tts"), bin, edgeArgs, folder.path(), limits.edgeTtsMs);
        // Both conditions are needed: with code 0 but no sound in the file the job goes on to
        // espeak-ng, just as after an error code.
        if (edge.exitCode == 0 && speechNonEmptyFile(mp3)) {
            const std::optional<QString> ffmpeg = co_await ExecutableFinder::instance().findFfmpegBin();
            const QString wav = folder.filePath(QStringLiteral("out.wav"));
            bool converted = false;
            if (ffmpeg) {
                QStringList ffmpegArgs;
                // Converts to 16 kHz mono; -y overwrites an existing output instead of asking.
                // Conversion is optional: without ffmpeg, or when it ends with an error code, the
                // MP3 itself is sent and the format field says so.
                ffmpegArgs << QStringLiteral("-y") << QStringLiteral("-i") << mp3 << QStringLiteral("-ar")
                           << QStringLiteral("16000") << QStringLiteral("-ac") << QStringLiteral("1") << wav;
                const ToolResult conversion =
                    co_await speechRun(QStringLiteral("ffmpeg"), *ffmpeg, ffmpegArgs, folder.path(), limits.ffmpegMs);
                converted = conversion.exitCode == 0 && speechNonEmptyFile(wav);
            }
            reply =
                converted ? speechAudioJson(speechReadFile(wav), "wav") : speechAudioJson(speechReadFile(mp3), "mp3");
        } else {
            // espeak-ng is looked for before falling back, so that without it the asker gets the
            // exit code of edge-tts, which says more than a plain "not installed".
            const std::optional<QString> espeak = co_await ExecutableFinder::instance().findEspeakBin();
            if (espeak)
                fallBack = true;
            else
                failure = HostErrorCodes::edgeTtsExit(edge.exitCode);
        }
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    // ttsEspeak sends the answer itself, so no other answer may follow in that case.
    if (fallBack)
        co_await ttsEspeak(correlationId, text);
    else if (reply)
        co_await answer(QStringLiteral("ChatComplete"), correlationId, *reply);
    else
        co_await answer(QStringLiteral("ChatError"), correlationId, failure.value_or(QString()));
}

QCoro::Task<> HostSpeechJobs::ttsEspeak(QString correlationId, QString text)
{
    QPointer<HostSpeechJobs> self(this);
    // Reached both from requests that go directly to espeak-ng and as the fallback of edge-tts, so
    // it makes its own tests for empty text and a missing tool.
    if (text.trimmed().isEmpty()) {
        co_await answer(QStringLiteral("ChatError"), correlationId, QString::fromLatin1(HostErrorCodes::kEmptyText));
        co_return;
    }
    const std::optional<QString> espeak = co_await ExecutableFinder::instance().findEspeakBin();
    if (!self)
        co_return;
    if (!espeak) {
        co_await answer(QStringLiteral("ChatError"), correlationId,
                        QString::fromLatin1(HostErrorCodes::kTtsNotInstalled));
        co_return;
    }
    const Limits limits = limits_;
    // Starts as the failure, so the failing paths only have to fill in the text; a finished
    // recording is the one case that changes it.
    QString method = QStringLiteral("ChatError");
    QString out;
    try {
        ScratchDir::Folder folder = speechFolder("tts_es_");
        const QString input = speechWriteText(folder, text);
        const QString wav = folder.filePath(QStringLiteral("out.wav"));
        // Argument lists are built before the awaited call: GCC 12 cannot
        // keep a braced list's array in a coroutine frame.
        QStringList espeakArgs;
        // -s sets the speed to 150 words a minute, -w names the WAV file to write and -f the file
        // to read the text from.
        espeakArgs << QStringLiteral("-s") << QStringLiteral("150") << QStringLiteral("-w") << wav
                   << QStringLiteral("-f") << input;
        const ToolResult r =
            co_await speechRun(QStringLiteral("espeak"), *espeak, espeakArgs, folder.path(), limits.espeakMs);
        if (r.exitCode == 0 && speechNonEmptyFile(wav)) {
            method = QStringLiteral("ChatComplete");
            // The engine field tells the asker that the offline voice spoke; answers made by
            // edge-tts carry no such field.
            out = speechAudioJson(speechReadFile(wav), "wav", "espeak-ng");
        } else {
            out = HostErrorCodes::espeakExit(r.exitCode);
        }
    } catch (...) {
        out = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    co_await answer(method, correlationId, out);
}

QCoro::Task<> HostSpeechJobs::onSttRequest(QString correlationId, Json request)
{
    QPointer<HostSpeechJobs> self(this);
    const std::optional<QString> whisper = co_await ExecutableFinder::instance().findWhisperBin();
    if (!self)
        co_return;
    // Without whisper-cli the whole request moves on, and sttOffline reads language and audio from
    // it for itself.
    if (!whisper) {
        co_await sttOffline(correlationId, std::move(request));
        co_return;
    }
    // A job never downloads the model: only the serve switch does.
    const std::optional<QString> model = HostDiscovery::findWhisperModel();
    if (!model) {
        co_await answer(QStringLiteral("ChatError"), correlationId,
                        QString::fromLatin1(HostErrorCodes::kNoMultilingualModel));
        co_return;
    }
    const QByteArray audioB64 = speechText(request, "audioB64").trimmed().toLatin1();
    if (audioB64.isEmpty()) {
        co_await answer(QStringLiteral("ChatError"), correlationId, QString::fromLatin1(HostErrorCodes::kEmptyAudio));
        co_return;
    }
    const QString language = languageOf(request);
    const Limits limits = limits_;
    QString method = QStringLiteral("ChatError");
    QString out;
    try {
        // By default Qt skips characters that are not Base64 and would return damaged audio
        // without a word; with this option a bad input is an error.
        const auto decoded = QByteArray::fromBase64Encoding(audioB64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("audioB64 is not valid Base64");
        ScratchDir::Folder folder = speechFolder("stt_");
        const QString wav = folder.filePath(QStringLiteral("in.wav"));
        QFile f(wav);
        // The written size is compared with the full size, so a short write is not transcribed as
        // if it were the whole recording.
        if (!f.open(QIODevice::WriteOnly) || f.write(decoded.decoded) != decoded.decoded.size() || !f.flush())
            throw std::runtime_error("the audio could not be written for whisper-cli");
        // Closed here because f stays in scope while whisper-cli reads the file.
        f.close();
        QStringList whisperArgs;
        // All of standard output is taken as the transcript, so timestamps have to be turned off.
        whisperArgs << QStringLiteral("-m") << *model << QStringLiteral("--language") << language
                    << QStringLiteral("--no-timestamps") << QStringLiteral("--no-prints") << wav;
        const ToolResult r =
            co_await speechRun(QStringLiteral("whisper-cli"), *whisper, whisperArgs, folder.path(), limits.whisperMs);
        if (r.exitCode != 0) {
            out = HostErrorCodes::whisperExit(r.exitCode);
        } else {
            static const QRegularExpression detected(QStringLiteral("auto-detected language:\\s*([a-zA-Z\\-]+)"));
            const QRegularExpressionMatch m = detected.match(r.standardErrorText());
            // With "auto" and "auto-detected language: de" on standard error the answer says "de";
            // with "fr" and no such line it says "fr". With "auto" and no such line it is left
            // empty, since "auto" names no language.
            QString spoken = m.hasMatch() ? m.captured(1).trimmed() : language;
            if (!m.hasMatch() && language == QLatin1String("auto"))
                spoken.clear();
            Json result = Json::object();
            result["text"] = r.standardOutputText().trimmed().toStdString();
            result["language"] = spoken.toStdString();
            method = QStringLiteral("ChatComplete");
            out = QString::fromStdString(result.dump());
        }
    } catch (...) {
        out = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    co_await answer(method, correlationId, out);
}

bool HostSpeechJobs::englishRequested(const QString& language)
{
    // "en", "EN" and "en-GB" count as English; "english" and "de" do not. languageOf turns a
    // missing or malformed language into "auto", so such jobs count as English too.
    return language == QLatin1String("auto") || language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 ||
        language.startsWith(QLatin1String("en-"), Qt::CaseInsensitive);
}

QCoro::Task<> HostSpeechJobs::sttOffline(QString correlationId, Json request)
{
    // Deliberately unlike a host that knows only whisper-cli, which answers
    // every job without it with "engine_not_installed:whisper": English (and
    // "auto", taken as English) is still transcribed here, offline, by the
    // US English recogniser; other languages keep that answer.
    QPointer<HostSpeechJobs> self(this);
    const QString language = languageOf(request);
    // Both reasons give the same answer, so the asker cannot tell an unsupported language from an
    // absent offline model.
    if (!englishRequested(language) || !pocketsphinxAvailable()) {
        co_await answer(QStringLiteral("ChatError"), correlationId,
                        QString::fromLatin1(HostErrorCodes::kWhisperNotInstalled));
        co_return;
    }
    const QByteArray audioB64 = speechText(request, "audioB64").trimmed().toLatin1();
    if (audioB64.isEmpty()) {
        co_await answer(QStringLiteral("ChatError"), correlationId, QString::fromLatin1(HostErrorCodes::kEmptyAudio));
        co_return;
    }
    const auto decoded = QByteArray::fromBase64Encoding(audioB64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        co_await answer(QStringLiteral("ChatError"), correlationId, QStringLiteral("audioB64 is not valid Base64"));
        co_return;
    }
    const std::optional<WavPcm> clip = readPcmWav(decoded.decoded);
    if (!clip) {
        co_await answer(QStringLiteral("ChatError"), correlationId,
                        QStringLiteral("the audio is not an uncompressed PCM WAV file"));
        co_return;
    }
    // Only the acoustic folder is replaced, by the one pocketsphinxAvailable has just tested; the
    // rest of the default model stays.
    PocketsphinxRecognizer::Model model = PocketsphinxRecognizer::defaultModel();
    model.acoustic = discovery_.pocketsphinxModelDir();
    // Decoded in memory, on a worker thread: no file of the job's is written.
    const std::optional<QString> text = co_await PocketsphinxRecognizer::transcribe(speechPcmOf(*clip), model);
    if (!self)
        co_return;
    // A missing text means that no recognition took place. An empty one is a valid result and goes
    // out as ChatComplete with empty text.
    if (!text) {
        co_await answer(QStringLiteral("ChatError"), correlationId,
                        QStringLiteral("the English speech model could not be loaded"));
        co_return;
    }
    Json result = Json::object();
    result["text"] = text->toStdString();
    // Fixed, because this recogniser knows only English; a job that asked for "auto" or "en-GB" is
    // told "en" as well.
    result["language"] = "en";
    co_await answer(QStringLiteral("ChatComplete"), correlationId, QString::fromStdString(result.dump()));
}

}  // namespace casoru
