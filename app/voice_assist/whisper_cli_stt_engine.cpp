/*
 * Runs one voice input at a time: ensureReady obtains the program path, the model path and a
 * recorder, listen starts a recording, and stop or cancel ends it. Of those two, stop alone goes
 * on to transcribeAndEmit, which runs the program and calls one of the two stored handlers. The
 * flags ready_, recording_ and transcribing_ decide whether a call goes ahead or returns quietly.
 * A method that touches members after a wait first checks a QPointer to the engine, because its
 * owner may destroy it in the meantime.
 */
#include "app/voice_assist/whisper_cli_stt_engine.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/audio_capture.h"
#include "app/platform/private_audio_files.h"
#include "app/platform/tool_runner.h"
#include "app/services/voice_recorder_service.h"
#include "app/voice_assist/whisper_cli_setup.h"

namespace casoru {
namespace {

// Caps what is read into memory from one transcript file at 4,194,304 bytes. A longer file is cut
// there without an error.
constexpr qint64 kWhisperTranscriptMaxBytes = 4 * 1024 * 1024;

// The file's text, or none when it is not there or cannot be read.
std::optional<QString> whisperReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty string, not none. The caller tests isEmpty(), so both lead it
    // to the next source.
    return QString::fromUtf8(file.read(kWhisperTranscriptMaxBytes));
}

// The transcript of a finished run: the JSON file, else the text file, else
// what the program printed. Both files go once it has been taken.
QString whisperReadTranscriptFor(const QString& recordingPath, const QString& standardOutput)
{
    // The suffix is added to the whole name, not swapped for the old one: "a.wav" gives
    // "a.wav.json".
    const QString json = recordingPath + QStringLiteral(".json");
    const QString txt = recordingPath + QStringLiteral(".txt");
    QString transcript;
    if (const std::optional<QString> content = whisperReadSmallFile(json))
        transcript = WhisperCliSetup::parseWhisperJson(*content);
    // Reached also when the JSON file exists but yields no text, not just when it is missing.
    if (transcript.isEmpty())
        if (const std::optional<QString> content = whisperReadSmallFile(txt))
            transcript = content->trimmed();
    if (transcript.isEmpty())
        transcript = standardOutput.trimmed();
    QFile::remove(json);
    QFile::remove(txt);
    return transcript;
}

}  // namespace

WhisperCliSttEngine::WhisperCliSttEngine(QObject* parent) : SttEngine(parent) {}

WhisperCliSttEngine::~WhisperCliSttEngine()
{
    // The recorder is stopped before its file is deleted. An exception leaving a destructor would
    // end the program, so it is swallowed here.
    if (recorder_ && recording_) {
        try {
            recorder_->stop();
        } catch (const std::exception&) {
        }
    }
    cleanupRecording();
}

QString WhisperCliSttEngine::workingFolderOf(const QString& recordingPath)
{
    // lastIndexOf gives -1 for a separator that is absent, so the larger index is the last
    // separator of either kind. In "C:\tmp/a\b.wav" they are 6 and 8, and left(8) gives
    // "C:\tmp/a".
    const qsizetype cut =
        std::max(recordingPath.lastIndexOf(QLatin1Char('/')), recordingPath.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0)
        return QStringLiteral(".");
    return recordingPath.left(cut);
}

void WhisperCliSttEngine::report(const QString& text) const
{
    if (onError_)
        onError_(text);
}

void WhisperCliSttEngine::cleanupRecording()
{
    if (!recordingPath_.isEmpty())
        QFile::remove(recordingPath_);
    // With the path empty, a second call does nothing.
    recordingPath_.clear();
}

QCoro::Task<bool> WhisperCliSttEngine::ensureReady(TextHandler onError)
{
    // A ready engine returns before onError is stored, so the earlier handler stays in use until
    // dispose() clears ready_.
    if (ready_)
        co_return true;
    QPointer<WhisperCliSttEngine> self(this);
    onError_ = std::move(onError);
    WhisperCliSetup& setup = ServiceRegistry::current().get<WhisperCliSetup>();
    const WhisperCliStatus status = co_await setup.readStatus();
    if (!self)
        co_return false;
    if (!status.installed()) {
        report(WhisperCliSetup::notConfiguredText());
        co_return false;
    }
    try {
        // Both paths are kept from this moment. transcribeAndEmit does not ask the setup again, so
        // changed settings count from the next ensureReady() after a dispose().
        executable_ = status.binaryPath;
        model_ = status.modelPath;
        recorder_ = std::make_unique<WavSpeechRecorder>(ServiceRegistry::current().get<AudioCaptureMaker>());
        // A refusal leaves ready_ false, so the next listen() comes through here again with a new
        // recorder and repeats the check.
        if (!recorder_->hasPermission()) {
            report(QStringLiteral("Microphone permission was denied. Open OS settings and allow microphone access "
                                  "for this app, then try again."));
            co_return false;
        }
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("WhisperCliSttEngine.ensureReady: ") + QString::fromUtf8(e.what()));
        report(QStringLiteral("Whisper (CLI) could not initialise: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    ready_ = true;
    co_return true;
}

QCoro::Task<QList<SttLocale>> WhisperCliSttEngine::locales()
{
    // transcribeAndEmit passes "-l auto", so a locale picked from a list would not reach the
    // program.
    co_return QList<SttLocale>{};
}

QCoro::Task<> WhisperCliSttEngine::listen(ResultHandler onResult)
{
    QPointer<WhisperCliSttEngine> self(this);
    if (!ready_) {
        // ensureReady stores whatever handler it is given. Handing back onError_ keeps the present
        // one, where the empty default would erase it.
        const bool ready = co_await ensureReady(onError_);
        if (!self || !ready)
            co_return;
    }
    // Tested after the wait above, since another call may have begun a recording while this one
    // was suspended.
    if (!recorder_ || recording_ || transcribing_)
        co_return;
    onResult_ = std::move(onResult);
    recording_ = true;
    try {
        // A private file under a random name: whisper-cli writes its ".txt"
        // and ".json" beside it, in the same private folder.
        const std::optional<QString> path =
            PrivateAudioFiles::create(QStringLiteral("whisper_cli_"), QStringLiteral("wav"));
        // Thrown so that a missing file and a failed start are undone in the same catch block.
        if (!path)
            throw std::runtime_error("the recording file cannot be created");
        recordingPath_ = *path;
        recorder_->start(recordingPath_);
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("WhisperCliSttEngine.listen start failed: ") + QString::fromUtf8(e.what()));
        // State is put back before the report, so a handler that calls listen() again is not
        // turned away.
        recording_ = false;
        cleanupRecording();
        report(QStringLiteral("Could not start recording: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> WhisperCliSttEngine::stop()
{
    if (!recording_)
        co_return;
    // Cleared before the recorder is stopped: even if that throws, the engine no longer counts as
    // listening.
    recording_ = false;
    std::optional<QString> written;
    try {
        written = recorder_->stop();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("WhisperCliSttEngine.stop recorder.stop failed: ") + QString::fromUtf8(e.what()));
    }
    // If the recorder failed or named no file, the path it was started with is used, and whatever
    // was written there is still transcribed.
    const QString path = written ? *written : recordingPath_;
    if (!path.isEmpty())
        co_await transcribeAndEmit(path);
}

// Gathers the outcome in three optionals, of which one is set after the try block, then deletes
// the files, and turns to the members and handlers last. The path is taken by value so that it
// stays valid across the wait.
QCoro::Task<> WhisperCliSttEngine::transcribeAndEmit(QString path)
{
    if (transcribing_)
        co_return;
    QPointer<WhisperCliSttEngine> self(this);
    transcribing_ = true;
    if (!executable_ || !model_) {
        transcribing_ = false;
        report(incompleteText());
        QFile::remove(path);
        if (recordingPath_ == path)
            recordingPath_.clear();
        co_return;
    }
    ToolCommand command;
    command.program = *executable_;
    // The entries are separate arguments, so a path with spaces needs no quotes. "-nt" leaves
    // timestamps out of the printed text, which is the last fallback for the transcript.
    command.arguments = {QStringLiteral("-m"),    *model_,
                         QStringLiteral("-f"),    path,
                         QStringLiteral("-otxt"), QStringLiteral("-oj"),
                         QStringLiteral("-nt"),   QStringLiteral("-l"),
                         QStringLiteral("auto")};
    command.workingDirectory = workingFolderOf(path);
    command.timeLimitMs = timeLimitMs_;
    std::optional<QString> transcript;
    std::optional<QString> failure;
    std::optional<QString> exitText;
    try {
        const ToolResult run = co_await ToolRunner::run(command);
        // Tested before the exit code, so a run that is marked both ways is reported as a timeout.
        if (run.timedOut)
            failure = QStringLiteral("whisper-cli did not finish within %1 s and was stopped.")
                          .arg((command.timeLimitMs + 999) / 1000);
        else if (run.crashed || run.exitCode != 0)
            exitText = QStringLiteral("whisper-cli exited with code %1. stderr: %2")
                           .arg(run.exitCode)
                           .arg(run.standardErrorText().trimmed());
        else
            transcript = whisperReadTranscriptFor(path, run.standardOutputText());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The recording and whatever the program wrote go on every path, even
    // with the engine gone.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".json"));
    QFile::remove(path + QStringLiteral(".txt"));
    if (!self)
        co_return;
    if (recordingPath_ == path)
        recordingPath_.clear();
    // Cleared before a handler runs, because listen() refuses to start while this is set.
    transcribing_ = false;
    if (failure) {
        debugPrint(QStringLiteral("WhisperCliSttEngine.transcribe failed: ") + *failure);
        report(QStringLiteral("Transcription failed: ") + *failure);
    } else if (exitText) {
        report(*exitText);
    } else if (onResult_) {
        // The handler may itself replace or clear onResult_, through listen() or dispose(). The
        // copy keeps the running function alive.
        const ResultHandler handler = onResult_;
        // The transcript has a value here, since neither failure nor exitText is set. It may be
        // empty, and is delivered all the same.
        handler(SttResult{*transcript, true});
    }
}

QCoro::Task<> WhisperCliSttEngine::cancel()
{
    // A transcription that is already running is not stopped from here; it goes on and delivers
    // its result.
    if (!recording_)
        co_return;
    recording_ = false;
    try {
        recorder_->stop();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("WhisperCliSttEngine.cancel: ") + QString::fromUtf8(e.what()));
    }
    cleanupRecording();
}

QCoro::Task<> WhisperCliSttEngine::dispose()
{
    QPointer<WhisperCliSttEngine> self(this);
    co_await cancel();
    if (!self)
        co_return;
    recorder_.reset();
    // A transcription still running at this point finds no handler when it ends, so its result
    // goes nowhere.
    onResult_ = {};
    onError_ = {};
    ready_ = false;
}

}  // namespace casoru
