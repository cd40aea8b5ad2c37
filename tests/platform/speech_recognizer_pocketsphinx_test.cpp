// Speech recognition on this computer: pocketsphinx with Debian's US English
// model decodes a recorded command played through a capture that reads a
// WAV file in the microphone's chunks, and tells when it cannot listen.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include "app/platform/speech_recognizer_pocketsphinx.h"
#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Plays a 16 kHz mono 16-bit WAV file in 100 ms chunks, one per event-loop turn.
class WavCapture final : public AudioCapture {
public:
    WavCapture(QByteArray pcm, QString problem) : pcm_(std::move(pcm)), problem_(std::move(problem)) {}
    QString availability() const override { return problem_; }
    // A non-empty problem is returned here as the error, and no timer is set, so no samples
    // follow.
    QString start() override
    {
        if (!problem_.isEmpty())
            return problem_;
        running_ = true;
        // The first chunk waits for the event loop, so start() returns before any samples arrive.
        // With this as the timer's context, Qt drops the call if the capture is destroyed first.
        QTimer::singleShot(0, this, [this] { next(); });
        return {};
    }
    void stop() override { running_ = false; }

private:
    void next()
    {
        // A turn already queued when stop() is called still fires and has to end here without
        // sending samples.
        if (!running_)
            return;
        if (offset_ >= pcm_.size()) {
            emit ended();
            return;
        }
        // At 16 kHz this is 1600 samples of two bytes, 3200 bytes. mid() shortens the last chunk,
        // while offset_ may then pass the size, hence the >= above.
        const qsizetype chunk = kSampleRate / 10 * 2;
        emit samples(pcm_.mid(offset_, chunk));
        offset_ += chunk;
        QTimer::singleShot(0, this, [this] { next(); });
    }

    QByteArray pcm_;
    QString problem_;
    qsizetype offset_ = 0;
    bool running_ = false;
};

QByteArray wavSamples(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    const qsizetype data = all.indexOf("data");
    // Skips the four-byte chunk id and the four-byte length. The length is not read, so whatever
    // follows up to the end of the file counts as samples.
    return data < 0 ? QByteArray() : all.mid(data + 8);
}

struct Heard {
    QStringList partials;
    QStringList finals;
};

TEST(PocketsphinxRecognizer, DecodesARecordedCommandToItsFinalText)
{
    const QByteArray pcm = wavSamples(casoru::testing::sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav"));
    // 32000 bytes are one second of this audio. An unreadable fixture gives an empty array and
    // stops the test here.
    ASSERT_GT(pcm.size(), 32000);
    PocketsphinxRecognizer recognizer(
        AudioCaptureMaker([pcm] { return std::make_unique<WavCapture>(pcm, QString()); }));
    Heard heard;
    QObject::connect(&recognizer, &SpeechRecognizer::recognized,
                     [&](const QString& text, bool isFinal) { (isFinal ? heard.finals : heard.partials) << text; });
    EXPECT_EQ(runSync(recognizer.prepare(), 30000), QString());
    ASSERT_TRUE(runSync(recognizer.start(QStringLiteral("en-US"))));
    EXPECT_TRUE(recognizer.isListening());
    // Nothing calls stop() in this half, so the final text has to come as the clip plays out.
    ASSERT_TRUE(waitUntil([&] { return !heard.finals.isEmpty(); }, 30000));
    EXPECT_EQ(heard.finals, QStringList{"turn off the fan"});
    EXPECT_FALSE(heard.partials.isEmpty());
    EXPECT_FALSE(recognizer.isListening());

    // A second utterance with the same decoder, stopped half way: what was
    // heard so far still comes as the final result.
    heard = {};
    ASSERT_TRUE(runSync(recognizer.start(QStringLiteral("en-US"))));
    ASSERT_TRUE(waitUntil([&] { return !heard.partials.isEmpty(); }, 30000));
    runSync(recognizer.stop());
    // Only the count is checked, because the words heard by then depend on where the stop fell.
    EXPECT_EQ(heard.finals.size(), 1);
    EXPECT_FALSE(recognizer.isListening());
}

TEST(PocketsphinxRecognizer, SaysWhyItCannotListen)
{
    PocketsphinxRecognizer noMicrophone(AudioCaptureMaker(
        [] { return std::make_unique<WavCapture>(QByteArray(), QStringLiteral("No microphone is connected.")); }));
    EXPECT_EQ(runSync(noMicrophone.prepare(), 30000), "No microphone is connected.");
    EXPECT_FALSE(runSync(noMicrophone.start(QStringLiteral("en-US"))));

    PocketsphinxRecognizer::Model missing = PocketsphinxRecognizer::defaultModel();
    // The capture below reports no problem, so the refusal comes from the model path alone.
    missing.acoustic = QStringLiteral("/nonexistent/en-us");
    PocketsphinxRecognizer noModel(
        AudioCaptureMaker([] { return std::make_unique<WavCapture>(QByteArray(), QString()); }), missing);
    EXPECT_EQ(runSync(noModel.prepare()), "The English speech model is not installed.");
    EXPECT_FALSE(runSync(noModel.start(QStringLiteral("en-US"))));
}

}  // namespace
