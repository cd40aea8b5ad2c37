// The speech recorder of the AI chat rooms: the microphone (a capture fed
// known samples) written as 16 kHz mono RIFF/WAVE into a private file,
// handed over as base64 with the file gone; a recorder that finishes its
// file late; what cancel, no microphone and dispose leave behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/app_paths.h"
#include "app/platform/audio_capture.h"
#include "app/platform/private_audio_files.h"
#include "app/platform/scratch_dir.h"
#include "app/services/voice_recorder_service.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Hands over its samples in two chunks as soon as it starts.
class SampleCapture final : public AudioCapture {
public:
    SampleCapture(QByteArray pcm, QString problem) : pcm_(std::move(pcm)), problem_(std::move(problem)) {}
    QString availability() const override { return problem_; }
    QString start() override
    {
        if (!problem_.isEmpty())
            return problem_;
        emit samples(pcm_.left(pcm_.size() / 2));
        emit samples(pcm_.mid(pcm_.size() / 2));
        return {};
    }
    void stop() override {}

private:
    QByteArray pcm_;
    QString problem_;
};

// Reports a stop without the file, which appears `lateMs` afterwards.
class LateRecorder final : public SpeechRecorder {
public:
    explicit LateRecorder(qint64 lateMs) : lateMs_(lateMs) {}
    bool hasPermission() override { return true; }
    void start(const QString& path) override
    {
        path_ = path;
        QFile::remove(path);
    }
    std::optional<QString> stop() override
    {
        Clock::singleShot(lateMs_, this, [path = path_] {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(WavFileWriter::header(16000, 1, 0));
        });
        return QStringLiteral("/nonexistent/voice.wav");
    }

private:
    qint64 lateMs_;
    QString path_;
};

QFileDevice::Permissions groupOrOther()
{
    return QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
        QFileDevice::WriteOther | QFileDevice::ExeOther;
}

class VoiceRecorderServiceTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setTestRoot(dir_.path()); }
    void TearDown() override { AppPaths::setTestRoot({}); }
    void useCapture(QByteArray pcm, QString problem = {})
    {
        ServiceRegistry::current().provide<AudioCaptureMaker>(std::make_unique<AudioCaptureMaker>(
            [pcm, problem] { return std::make_unique<SampleCapture>(pcm, problem); }));
    }
    static quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
    static quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
    static QStringList filesLeft() { return QDir(PrivateAudioFiles::folder()).entryList(QDir::Files); }

    QTemporaryDir dir_;
    VirtualClock clock;
};

TEST_F(VoiceRecorderServiceTest, ARecordingComesBackAsBase64OfA16kMonoWaveWithTheFileGone)
{
    QByteArray pcm;
    for (int i = 0; i < 1600; ++i) {
        const auto v = qint16(i * 7);
        pcm.append(reinterpret_cast<const char*>(&v), 2);
    }
    useCapture(pcm);
    VoiceRecorderService recorder;
    ASSERT_TRUE(runSync(recorder.startRecording()));
    EXPECT_TRUE(recorder.isRecording());
    ASSERT_TRUE(recorder.currentPath());
    const QFileInfo file(*recorder.currentPath());
    EXPECT_EQ(file.absolutePath(), QDir(PrivateAudioFiles::folder()).absolutePath());
    EXPECT_EQ(file.permissions() & groupOrOther(), QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(PrivateAudioFiles::folder()).permissions() & groupOrOther(), QFileDevice::Permissions());
    // In the scratch folder, and in use while it records: cleaning the cache keeps it.
    EXPECT_TRUE(file.absoluteFilePath().startsWith(ScratchDir::path() + QLatin1Char('/')));
    EXPECT_TRUE(ScratchDir::inUse(file.absoluteFilePath()));

    const std::optional<QString> encoded = runSync(recorder.stopRecordingAndEncode());
    ASSERT_TRUE(encoded);
    EXPECT_FALSE(ScratchDir::inUse(file.absoluteFilePath()));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(QFileInfo::exists(file.absoluteFilePath()));
    EXPECT_TRUE(filesLeft().isEmpty());
    const QByteArray wav = QByteArray::fromBase64(encoded->toLatin1());
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32(wav, 4), quint32(36 + pcm.size()));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(wav, 20), 1);       // PCM
    EXPECT_EQ(u16(wav, 22), 1);       // one channel
    EXPECT_EQ(u32(wav, 24), 16000u);  // samples a second
    EXPECT_EQ(u32(wav, 28), 32000u);
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), quint32(pcm.size()));
    EXPECT_EQ(wav.mid(44), pcm);

    // Nothing is recording any more: a second stop has nothing.
    EXPECT_FALSE(runSync(recorder.stopRecordingAndEncode()));
}

TEST_F(VoiceRecorderServiceTest, AFileThatAppearsWithinThreeLooksIsStillRead)
{
    struct Case {
        qint64 lateMs;
        bool read;
    };
    for (const Case c : {Case{0, true}, Case{240, true}, Case{360, true}, Case{361, false}}) {
        SCOPED_TRACE(c.lateMs);
        VoiceRecorderService recorder(std::make_unique<LateRecorder>(c.lateMs));
        ASSERT_TRUE(runSync(recorder.startRecording()));
        std::optional<std::optional<QString>> result;
        spawnGuarded(
            [&]() -> QCoro::Task<> {
                std::optional<QString> r = co_await recorder.stopRecordingAndEncode();
                result = r;
            },
            "test.stop");
        for (int step = 0; step < 4 && !result; ++step)
            clock.advance(VoiceRecorderService::kFileLookMs);
        clock.advance(400);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(QByteArray::fromBase64((*result)->toLatin1()).left(4), "RIFF");
        }
        clock.advance(1000);
        for (const QString& f : filesLeft())
            QFile::remove(QDir(PrivateAudioFiles::folder()).filePath(f));
    }
}

TEST_F(VoiceRecorderServiceTest, WithoutAMicrophoneNothingStartsAndACancelOrDisposeRemovesTheFile)
{
    useCapture({}, QStringLiteral("No microphone is connected."));
    {
        VoiceRecorderService recorder;
        EXPECT_FALSE(runSync(recorder.startRecording()));
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(runSync(recorder.stopRecordingAndEncode()));
    }
    EXPECT_TRUE(filesLeft().isEmpty());

    useCapture(QByteArray(320, '\1'));
    VoiceRecorderService recorder;
    ASSERT_TRUE(runSync(recorder.startRecording()));
    runSync(recorder.cancelRecording());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(filesLeft().isEmpty());

    ASSERT_TRUE(runSync(recorder.startRecording()));
    recorder.dispose();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_FALSE(runSync(recorder.startRecording()));
}

}  // namespace
