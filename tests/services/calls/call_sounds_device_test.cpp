// The chime through the real audio player to a sound server: a private
// PulseAudio server's null sink, recorded from its monitor with parec, holds
// the calm motif's two notes.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/platform/audio_player.h"
#include "app/services/calls/call_sounds.h"
#include "tests/support/async_test.h"
#include "tests/support/child_process.h"
#include "tests/support/private_pulse_audio.h"

namespace casoru {
namespace {

using casoru::testing::waitUntil;

// The power at f in samples [from, to) relative to their energy (Goertzel).
double chimeDeviceShareAt(const std::vector<qint16>& s, std::size_t from, std::size_t to, double f)
{
    const double w = 2 * std::numbers::pi * f / 8000;
    double q1 = 0, q2 = 0, energy = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double q0 = 2 * std::cos(w) * q1 - q2 + s[i];
        q2 = q1;
        q1 = q0;
        energy += double(s[i]) * s[i];
    }
    const double power = q1 * q1 + q2 * q2 - 2 * std::cos(w) * q1 * q2;
    return energy > 0 ? power / (energy * double(to - from)) : 0;
}

// In a child whose PULSE_SERVER is the private server: Qt asks for its sound
// server once, at the first question about devices.
TEST(CallSoundsOnASoundServer_Child, TheCalmMotifPlaysToItsEnd)
{
    CASORU_CHILD_ONLY();
    ASSERT_TRUE(waitUntil([] { return !QMediaDevices::defaultAudioOutput().isNull(); }, 20000))
        << "Qt lists no sound output";
    std::unique_ptr<AudioPlayer> player = AudioPlayerMaker().make();
    bool started = false, finished = false;
    QString failure;
    QObject::connect(player.get(), &AudioPlayer::started, [&] { started = true; });
    QObject::connect(player.get(), &AudioPlayer::finished, [&] { finished = true; });
    QObject::connect(player.get(), &AudioPlayer::failed, [&](const QString& why) { failure = why; });
    player->playData(CallChimePlayer::buildMotifWav(ChimeTone::calm));
    ASSERT_TRUE(waitUntil([&] { return finished || !failure.isEmpty(); }, 20000));
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(started);
    EXPECT_TRUE(finished);
}

TEST(CallSoundsOnASoundServer, TheChimesNotesReachTheSpeakers)
{
    testing::PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.start(200.0)) << pulse.log().toStdString();
    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    recorder.setProcessEnvironment(env);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=%1.monitor").arg(QLatin1String(testing::PrivatePulseAudio::kSinkName)),
                    QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted(5000)) << recorder.errorString().toStdString();

    const testing::ChildResult child =
        testing::runSelf(QStringLiteral("CallSoundsOnASoundServer_Child.*"), QProcessEnvironment::systemEnvironment(),
                         {{QStringLiteral("PULSE_SERVER"), pulse.address()}}, 120000);
    // What is still on its way out of the server.
    waitUntil([] { return false; }, 500);
    recorder.terminate();
    recorder.waitForFinished(5000);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QLatin1String("[  PASSED  ] 1 test"))) << child.output.toStdString();

    const QByteArray raw = recorder.readAllStandardOutput();
    std::vector<qint16> s(std::size_t(raw.size() / 2));
    std::memcpy(s.data(), raw.constData(), s.size() * 2);
    ASSERT_GT(s.size(), 4720u) << "the monitor recorded " << s.size() << " samples";
    // The loud part of the recording is the motif.
    int peak = 0;
    for (qint16 v : s)
        peak = std::max(peak, std::abs(int(v)));
    ASSERT_GT(peak, 3000) << "the speakers stayed silent";
    const auto loud = [&](qint16 v) { return std::abs(int(v)) > peak / 10; };
    const std::size_t first = std::size_t(std::find_if(s.begin(), s.end(), loud) - s.begin());
    ASSERT_LT(first + 4720, s.size() + 400);
    // The first note in its own 260 ms, the second after the gap.
    const std::size_t end = std::min(s.size(), first + 4720);
    const std::size_t noteEnd = std::min(end, first + 1900);
    const std::size_t secondFrom = std::min(end, first + 2800);
    EXPECT_GT(chimeDeviceShareAt(s, first, noteEnd, 523), 10 * chimeDeviceShareAt(s, first, noteEnd, 659));
    EXPECT_GT(chimeDeviceShareAt(s, first, noteEnd, 523), 10 * chimeDeviceShareAt(s, first, noteEnd, 400));
    EXPECT_GT(chimeDeviceShareAt(s, secondFrom, end, 659), 10 * chimeDeviceShareAt(s, secondFrom, end, 523));
    EXPECT_GT(chimeDeviceShareAt(s, secondFrom, end, 659), 10 * chimeDeviceShareAt(s, secondFrom, end, 880));
}

}  // namespace
}  // namespace casoru
