/*
 * Records the microphone into a WAV file and hands the result over as base64 text. Samples go from
 * the capture's signal to the file writer, which counts the bytes and completes the header at the
 * end. The service around them creates the file, holds it against cache cleaning while it is
 * written, and removes it after reading or cancelling. Stopping and cancelling do nothing unless
 * startRecording succeeded before, and after dispose no recording can start.
 */
#include "app/services/voice_recorder_service.h"

#include <QFileInfo>
#include <QPointer>
#include <QtEndian>

#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/audio_capture.h"
#include "app/platform/private_audio_files.h"
#include "app/platform/scratch_dir.h"

namespace casoru {

// --- the WAV file ----------------------------------------------------------------------

namespace {

// WAV numbers are little-endian whatever the host's byte order, so the value is converted before
// its bytes are copied.
void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

}  // namespace

// One second at 16000 Hz mono is 32000 data bytes: blockAlign is 2, the byte rate 32000, and the
// RIFF size 32036, which is the whole file of 44 + 32000 bytes less the first 8. The 16 is the
// length of the six format fields that follow it.
QByteArray WavFileWriter::header(int sampleRate, int channels, quint32 dataBytes)
{
    const quint16 bits = 16;
    const quint16 blockAlign = quint16(channels * bits / 8);
    QByteArray h;
    h.reserve(44);
    h.append("RIFF", 4);
    put32(h, 36 + dataBytes);
    h.append("WAVE", 4);
    h.append("fmt ", 4);
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, quint16(channels));
    put32(h, quint32(sampleRate));
    put32(h, quint32(sampleRate) * blockAlign);
    put16(h, blockAlign);
    put16(h, bits);
    h.append("data", 4);
    put32(h, dataBytes);
    return h;
}

bool WavFileWriter::open(const QString& path)
{
    if (file_.isOpen())
        file_.close();
    dataBytes_ = 0;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // This header with a data size of 0 reserves the 44 bytes; the samples go after it and
    // finish() overwrites it in place.
    const QByteArray h = header(sampleRate_, channels_, 0);
    return file_.write(h) == h.size();
}

bool WavFileWriter::append(const QByteArray& pcm)
{
    if (!file_.isOpen())
        return false;
    if (file_.write(pcm) != pcm.size())
        return false;
    // Counted only after the whole block was written, since the header's sizes are derived from
    // this figure.
    dataBytes_ += quint32(pcm.size());
    return true;
}

bool WavFileWriter::finish()
{
    if (!file_.isOpen())
        return false;
    const QByteArray h = header(sampleRate_, channels_, dataBytes_);
    // The steps stop at the first failure, yet the file is closed either way, so a second finish()
    // returns false.
    const bool ok = file_.seek(0) && file_.write(h) == h.size() && file_.flush();
    file_.close();
    return ok;
}

// --- the microphone recorder -------------------------------------------------------------

WavSpeechRecorder::WavSpeechRecorder(AudioCaptureMaker capture, QObject* parent)
    : SpeechRecorder(parent), maker_(std::make_unique<AudioCaptureMaker>(std::move(capture)))
{}

WavSpeechRecorder::~WavSpeechRecorder()
{
    // Capture stops first, so that no samples arrive once the header has been completed.
    if (capture_)
        capture_->stop();
    if (writer_.isOpen())
        writer_.finish();
}

bool WavSpeechRecorder::hasPermission()
{
    // An input device that can be opened counts as permission here.
    const std::unique_ptr<AudioCapture> probe = maker_->make();
    // An empty text means that the device is available. The probe is separate from capture_, so
    // asking does not disturb a recording under way.
    return probe && probe->availability().isEmpty();
}

void WavSpeechRecorder::start(const QString& path)
{
    if (capture_)
        capture_->stop();
    capture_ = maker_->make();
    if (!capture_)
        throw std::runtime_error("no microphone");
    if (!writer_.open(path))
        throw std::runtime_error("the recording file cannot be written");
    path_ = path;
    // Connected before the capture starts, so the first samples are not missed; the writer must
    // already be open by then, as append() refuses a closed file.
    connect(capture_.get(), &AudioCapture::samples, this, [this](const QByteArray& pcm) { writer_.append(pcm); });
    const QString problem = capture_->start();
    if (!problem.isEmpty()) {
        // Dropping the capture also ends its connection to the writer, which can then be closed
        // before the problem is thrown to the caller.
        capture_.reset();
        writer_.finish();
        throw std::runtime_error(problem.toStdString());
    }
}

std::optional<QString> WavSpeechRecorder::stop()
{
    if (!capture_)
        return std::nullopt;
    // The connection lasts until the reset, so samples signalled during stop() can still reach the
    // open file. Only then are the sizes written.
    capture_->stop();
    capture_.reset();
    if (!writer_.finish())
        return std::nullopt;
    return path_;
}

// The capture maker is looked up in the current registry each time a recorder is made, not when
// this object is constructed.
SpeechRecorderMaker::SpeechRecorderMaker()
    : make_([] { return std::make_unique<WavSpeechRecorder>(ServiceRegistry::current().get<AudioCaptureMaker>()); })
{}

// --- the service ---------------------------------------------------------------------------

VoiceRecorderService::VoiceRecorderService(QObject* parent)
    : VoiceRecorderService(std::make_unique<WavSpeechRecorder>(ServiceRegistry::current().get<AudioCaptureMaker>()),
                           parent)
{}

VoiceRecorderService::VoiceRecorderService(std::unique_ptr<SpeechRecorder> recorder, QObject* parent)
    : QObject(parent), recorder_(std::move(recorder))
{}

VoiceRecorderService::~VoiceRecorderService()
{
    dispose();
}

QCoro::Task<bool> VoiceRecorderService::startRecording()
{
    if (!recorder_ || !recorder_->hasPermission())
        co_return false;
    const std::optional<QString> path = PrivateAudioFiles::create(QStringLiteral("voice_"), QStringLiteral("wav"));
    if (!path) {
        isRecording_ = false;
        co_return false;
    }
    currentPath_ = *path;
    // In use until the recording ends: the cache cleaning must not delete
    // the file under the recorder that writes it.
    holdFile(*path);
    bool started = true;
    try {
        recorder_->start(*path);
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[VoiceRecorder] start failed: ") + QString::fromUtf8(e.what()));
        started = false;
    }
    if (!started) {
        isRecording_ = false;
        // A failed start leaves no file and no hold behind; currentPath_ keeps the path, but
        // isRecording_ is false, so stopping and cancelling ignore it.
        QFile::remove(*path);
        releaseFile();
        co_return false;
    }
    isRecording_ = true;
    co_return true;
}

QCoro::Task<std::optional<QString>> VoiceRecorderService::stopRecordingAndEncode()
{
    if (!isRecording_ || !currentPath_ || !recorder_)
        co_return std::nullopt;
    QPointer<VoiceRecorderService> self(this);
    std::optional<QString> reported;
    try {
        reported = recorder_->stop();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[VoiceRecorder] stop failed: ") + QString::fromUtf8(e.what()));
        isRecording_ = false;
        co_return std::nullopt;
    }
    isRecording_ = false;
    // Written out: from here on the file is only read, then removed.
    releaseFile();
    // The path reported by the recorder wins if that file exists; otherwise the one created at the
    // start is used.
    const QString file = reported && QFileInfo::exists(*reported) ? *reported : *currentPath_;
    // A recorder may still be writing the file out when it reports the stop.
    for (int look = 0; look < kFileLooks && !QFileInfo::exists(file); ++look) {
        // At most 3 waits of 120 ms, 360 ms in all. The service may be destroyed during one of
        // them, hence the check after it.
        co_await Clock::sleep(kFileLookMs);
        if (!self)
            co_return std::nullopt;
    }
    QFile in(file);
    if (!in.exists() || !in.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QByteArray bytes = in.readAll();
    in.close();
    QFile::remove(file);
    // A recorder that wrote elsewhere leaves the file created at the start behind, so that one
    // goes too.
    if (file != *currentPath_)
        QFile::remove(*currentPath_);
    // Base64 is plain ASCII, so Latin-1 loses nothing. The text is a third longer than the file:
    // 32044 bytes become 42728 characters.
    co_return QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<> VoiceRecorderService::cancelRecording()
{
    if (!isRecording_ || !recorder_)
        co_return;
    try {
        recorder_->stop();
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[VoiceRecorder] stop failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    isRecording_ = false;
    if (currentPath_)
        QFile::remove(*currentPath_);
    releaseFile();
}

void VoiceRecorderService::holdFile(const QString& path)
{
    // An earlier hold is given back first, so at most one path is held and each hold is matched by
    // one release.
    releaseFile();
    ScratchDir::hold(path);
    heldPath_ = path;
}

void VoiceRecorderService::releaseFile()
{
    if (heldPath_)
        ScratchDir::release(*heldPath_);
    heldPath_.reset();
}

void VoiceRecorderService::dispose()
{
    // A null recorder marks the disposed state, so the destructor can call this again after an
    // explicit dispose().
    if (!recorder_)
        return;
    if (isRecording_) {
        try {
            // Failures are swallowed because this also runs from the destructor, where an escaping
            // exception would end the program.
            recorder_->stop();
        } catch (const std::exception&) {
        }
        isRecording_ = false;
        if (currentPath_)
            QFile::remove(*currentPath_);
    }
    releaseFile();
    recorder_.reset();
}

}  // namespace casoru
