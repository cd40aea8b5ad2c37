// The neural runtime's child process: the real sherpa-onnx runtime from its
// npm packages, and a stand-in speaking the same lines for what the real one
// cannot be made to do on purpose (hang, answer garbage, take its time).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/voice_assist/node_neural_tts_runtime.h"
#include "app/voice_assist/sherpa_tts.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// An installed-looking voice whose model file is random bytes.
void layRandomVoice(const QString& id)
{
    // The asserts in this helper leave only the helper, not the calling test. Both files are
    // closed by their destructors on return, so their contents are on disk before a runtime opens
    // them.
    const QDir dir(QDir(SherpaTts::baseDir()).filePath(id));
    ASSERT_TRUE(dir.mkpath("."));
    QFile model(dir.filePath("model.onnx"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    QByteArray noise(2 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator gen(129);
    // The byte count is 2,097,169, and dividing by 4 rounds down to 524,292 words, or 2,097,168
    // bytes, so the fill cannot run past the buffer. The fixed seed gives the same noise in each
    // run.
    gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    model.write(noise);
    QFile tokens(dir.filePath("tokens.txt"));
    ASSERT_TRUE(tokens.open(QIODevice::WriteOnly));
    tokens.write("_ 0\na 1\n");
}

// Gives each test a faked audio output, the path of node and one voice whose files exist but hold
// no usable model. Tests either take the runtime from the service registry or build one with
// standIn().
class NeuralRuntimeTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        players = FakeAudioPlayers::install();
        node = QStandardPaths::findExecutable("node");
        ASSERT_FALSE(node.isEmpty());
        layRandomVoice("sherpa-en-amy");
    }
    // The mode words follow the script path on the command line, so {"slow", "2000"} runs node
    // with the script, then slow, then 2000. The caller owns the runtime and must keep it longer
    // than a SherpaTts built on it, hence the tests declare it first.
    std::unique_ptr<NodeNeuralTtsRuntime> standIn(const QStringList& mode) const
    {
        return std::make_unique<NodeNeuralTtsRuntime>(
            node, QStringList{sourcePath("/tests/helpers/neural_tts_standin.js")} + mode);
    }

    std::shared_ptr<FakeAudioPlayers> players;
    QString node;
};

TEST_F(NeuralRuntimeTest, AFileThatIsNoModelEndsTheRuntimeNotTheApplication)
{
    ASSERT_TRUE(QFileInfo(QDir(NodeNeuralTtsRuntime::runtimeDir()).filePath("node_modules/sherpa-onnx-node")).isDir())
        << "scripts/deps installs the runtime's packages";
    // The cast is unchecked and holds only while the registry supplies a NodeNeuralTtsRuntime; it
    // is needed to reach starts() and processId().
    auto& runtime = static_cast<NodeNeuralTtsRuntime&>(ServiceRegistry::current().get<NeuralTtsRuntime>());
    SherpaTts& voices = ServiceRegistry::current().get<SherpaTts>();
    {
        ScopedDebugCapture log;
        EXPECT_FALSE(runSync(voices.speak("sherpa-en-amy", "Hello there"), 30000));
        const QStringList lines = log.matching("[SherpaTts] synthesize sherpa-en-amy failed: ");
        ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(lines.first().contains("Protobuf parsing failed")) << lines.first().toStdString();
    }
    // One start and no process id left mean that the child ended with the failed load, while the
    // test process goes on to speak again.
    EXPECT_EQ(runtime.starts(), 1);
    EXPECT_EQ(runtime.processId(), 0);
    EXPECT_FALSE(voices.isLoaded("sherpa-en-amy"));
    EXPECT_TRUE(players->all.empty());
    // The next utterance starts a runtime of its own.
    EXPECT_FALSE(runSync(voices.speak("sherpa-en-amy", "Hello again"), 30000));
    EXPECT_EQ(runtime.starts(), 2);
}

TEST_F(NeuralRuntimeTest, ARuntimeThatHangsOrAnswersGarbageIsAFailedSynthesis)
{
    struct Case {
        const char* mode;
        const char* says;
    };
    for (const Case c : {Case{"hang", "did not answer within 30 s"}, Case{"garbage", "a line that is not JSON"}}) {
        VirtualClock clock;
        // Declared after the clock and before the voices, so destruction runs voices, runtime,
        // clock, and the runtime's timers never outlive the clock that drives them.
        const std::unique_ptr<NodeNeuralTtsRuntime> runtime = standIn({c.mode});
        SherpaTts voices(*runtime);
        ScopedDebugCapture log;
        // The outer optional tells whether the coroutine has finished, the inner one whether it
        // produced a file. A failed synthesis is therefore an engaged outer value around an empty
        // inner one.
        std::optional<std::optional<QString>> result;
        // The coroutine writes to locals by reference, so it has to finish within this pass of the
        // loop; the wait for result further down sees to that.
        spawnGuarded(
            [&]() -> QCoro::Task<> {
                const std::optional<QString> path = co_await voices.synthesizeToFile("sherpa-en-amy", "Hello");
                result = path;
            },
            "test.neural");
        if (std::string(c.mode) == "hang") {
            // The voice loads; then the generation waits on the runtime.
            ASSERT_TRUE(waitUntil([&] { return runtime->processId() != 0 && voices.isLoaded("sherpa-en-amy"); }));
            // One millisecond short of the limit nothing may have ended yet; the next single
            // millisecond must trigger the timeout. The garbage case needs no clock, since the bad
            // line itself fails the request.
            clock.advance(NodeNeuralTtsRuntime::kRequestTimeoutMs - 1);
            EXPECT_FALSE(result.has_value());
            clock.advance(1);
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000)) << c.mode;
        EXPECT_FALSE(result->has_value());
        const QStringList lines = log.matching("[SherpaTts] synthesize sherpa-en-amy failed: ");
        ASSERT_EQ(lines.size(), 1) << c.mode;
        EXPECT_TRUE(lines.first().contains(c.says)) << lines.first().toStdString();
        EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(runtime->processId(), 0) << c.mode;
        EXPECT_FALSE(voices.isLoaded("sherpa-en-amy"));
    }
}

TEST_F(NeuralRuntimeTest, TheLoopRunsOnWhileTheRuntimeSynthesises)
{
    const std::unique_ptr<NodeNeuralTtsRuntime> runtime = standIn({"slow", "2000"});
    SherpaTts voices(*runtime);
    // The sentence with its trailing space is 45 characters, so 45 copies give 2,025, cut to
    // 2,000.
    const QString text = QString("The quick brown fox jumps over the lazy dog. ").repeated(45).left(2000);
    ASSERT_EQ(text.size(), 2000);

    QElapsedTimer since;
    qint64 worst = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    // restart() returns the time since the previous tick, and taking off the 10 ms interval leaves
    // the lateness: a gap of 35 ms counts as 25. A blocked event loop shows up as one long gap.
    QObject::connect(&beat, &QTimer::timeout, [&] { worst = std::max(worst, since.restart() - 10); });
    since.start();
    beat.start(10);
    QElapsedTimer took;
    took.start();
    const bool spoke = runSync(voices.speak("sherpa-en-amy", text), 10000);
    beat.stop();
    EXPECT_TRUE(spoke);
    // Shows that the slow answer really was waited for; without it a quick reply would make the
    // lateness check meaningless.
    EXPECT_GE(took.elapsed(), 2000);
    EXPECT_LT(worst, 30) << "the 10 ms timer was late by " << worst << " ms";
    // Exactly one player was made, which also makes the index below valid. Its file is a 44-byte
    // header plus 11,025 samples of two bytes, 22,094 bytes in all.
    ASSERT_EQ(players->all.size(), 1u);
    // Half a second of 22,050 Hz audio came back through the file.
    EXPECT_EQ(players->all[0]->fileBytes.size(), 44 + 2 * 11025);
}

}  // namespace
