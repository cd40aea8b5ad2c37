// Speech jobs from the user's other devices over the fake backend's hub:
// the real espeak-ng and ffmpeg, a recording stand-in for the online voice
// (which needs the internet), texts that try to become options or commands,
// time limits on the virtual clock, and a scratch folder left empty.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/host_speech_jobs.h"
#include "app/platform/app_paths.h"
#include "app/platform/scratch_dir.h"
#include "app/platform/speech_recognizer_pocketsphinx.h"
#include "app/platform/tool_runner.h"
#include "app/voice_assist/whisper_cli_setup.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_paths.h"

namespace casoru {
namespace {

using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = HostSpeechJobs::Json;
using Tool = ExecutableFinder::Tool;

// One answer the hub received. For ChatComplete, text holds the result as JSON; for ChatError it
// holds the plain message or code, so json() has nothing useful to give there.
struct Answer {
    QString method, id, text;
    // With exceptions turned off, text that is not JSON gives a discarded value instead of a
    // throw, and is_object() is then false. Check method first, since reading a key from a
    // discarded value can still throw.
    Json json() const { return Json::parse(text.toStdString(), nullptr, false); }
};

// Runs the real host service against the fake hub, with HOME, PATH and the application root
// pointing into temporary folders. Tests choose which tools exist either by telling the finder
// outright through assume() or by writing small shell scripts into the private bin folder, which
// comes first in PATH. Tools that are neither assumed nor scripted are looked for on the real
// system, so espeak-ng and ffmpeg must be installed.
class HostSpeechJobsTest : public testing::HubFixture {
protected:
    // The order matters: the environment and the discovery settings are replaced before the host
    // starts, so its first look at the computer already sees the isolated one.
    void SetUp() override
    {
        HubFixture::SetUp();
        // The finder is shared by the whole process, so anything an earlier test made it assume
        // has to go first.
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(appRoot_.isValid());
        AppPaths::setTestRoot(appRoot_.path());
        QDir(home_.path()).mkpath(QStringLiteral("bin"));
        // The old values are read before they are overwritten below. qgetenv gives a null array
        // for a variable that was not set, which TearDown needs to tell apart from one that was
        // set but empty.
        for (const char* name : {"HOME", "PATH"})
            saved_.append({name, qgetenv(name)});
        qputenv("HOME", home_.path().toUtf8());
        // The private bin folder comes first, so a script written there wins over a system program
        // of the same name, while the shell and the real tools are still found behind it.
        qputenv("PATH", (home_.filePath(QStringLiteral("bin")) + QStringLiteral(":/bin:/usr/bin")).toUtf8());
        // This folder is not created, so the offline English recogniser counts as absent until a
        // test points the discovery at the real model.
        host().discovery().setPocketsphinxModelDir(home_.filePath(QStringLiteral("none")));
        // An empty catalogue keeps the host's start from depending on a model list from elsewhere.
        host().discovery().setCatalogLoader([]() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
        // These are the hub methods the host calls while it starts and while it works. They are
        // acknowledged without a result; the tests read the recorded invocations instead.
        for (const char* method : {"RegisterHost", "Heartbeat", "HostJobProgress", "ChatComplete", "ChatError"})
            hostHub().onInvoke(QString::fromLatin1(method),
                               [](const FakeSignalRHub::Invocation&) { return FakeSignalRHub::Reply::none(); });
        runSync(host().start());
        // Answers and progress travel over this connection, so without it every test below would
        // fail for a reason that has nothing to do with speech.
        ASSERT_TRUE(host().session().hasConnection());
        // No online voice unless a test writes its stand-in.
        finder().assume(Tool::edgeTts, std::nullopt);
    }
    void TearDown() override
    {
        // The host stops and its remaining work settles before the environment is put back;
        // otherwise late work could run with the real HOME and PATH.
        runSync(host().stop());
        settle();
        // A variable that did not exist before is removed again rather than left behind as an
        // empty string, which programs may treat differently.
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        ServiceRegistry::current().reset<ExecutableFinder>();
        AppPaths::setTestRoot({});
        HubFixture::TearDown();
    }

    static AiHostService& host() { return AiHostService::instance(); }
    static HostSpeechJobs& speech() { return host().speechJobs(); }
    static ExecutableFinder& finder() { return ExecutableFinder::instance(); }
    FakeSignalRHub& hostHub() { return hub(QStringLiteral("/AiHostHub")); }

    // Filters the hub's full record down to final answers, in the order they arrived.
    // Registration, heartbeats and progress are left out, so the list grows by one per finished
    // job.
    QList<Answer> answers()
    {
        QList<Answer> out;
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations())
            if (i.target == QLatin1String("ChatComplete") || i.target == QLatin1String("ChatError"))
                out.append({i.target, QString::fromStdString(i.arguments[0].get<std::string>()),
                            QString::fromStdString(i.arguments[1].get<std::string>())});
        return out;
    }
    // Runs one job through the hub's own dispatch and answers its one answer.
    Answer runJob(const QString& kind, const Json& request, const QString& backend = {}, int waitMs = 20000)
    {
        // Counting before and after shows both a job that gave no answer and one that answered
        // twice. The record is not cleared between jobs, so the absolute count says nothing.
        const qsizetype before = answers().size();
        // The counter is raised before use, so the jobs of one test are c1, c2, c3 and no two
        // share an identifier.
        Json job = {
            {"correlationId", "c" + std::to_string(++jobs_)}, {"kind", kind.toStdString()}, {"request", request}};
        // The key is left out altogether when no engine is named, because a job without a
        // preference is a case of its own: the host then picks the engine.
        if (!backend.isEmpty())
            job["backend"] = backend.toStdString();
        // The request is wrapped in a one-element array, the form in which a hub delivers a call's
        // arguments. The generous wait is there because real programs run behind some jobs.
        runSync(host().chatJobs().onRunRequest(Json::array({job})), waitMs);
        settle();
        const QList<Answer> all = answers();
        EXPECT_EQ(all.size(), before + 1) << "exactly one answer per job";
        // Without a new answer an empty one is returned, so the caller's check on method fails
        // instead of reading the answer of an earlier job.
        return all.size() > before ? all.last() : Answer{};
    }
    // Hidden entries are included so that a forgotten dot file shows up too. A folder that does
    // not exist also gives an empty list.
    QStringList scratchEntries() const
    {
        return QDir(ScratchDir::path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // A program in the isolated PATH: records its arguments (one per line)
    // in <name>.args, then runs the given shell body.
    QString program(const QString& name, const QString& body)
    {
        // Calling this again with the same name replaces the script. The recorded arguments are
        // overwritten on each run as well, so argumentsOf() tells about the latest run.
        const QString path = home_.filePath(QStringLiteral("bin/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The arguments are written down before the body runs, since a body may use shift to walk
        // through them. $HOME is resolved when the script runs and leads to the temporary home.
        f.write(
            ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/" + name + ".args\"\n" + body + "\n")
                .toUtf8());
        // The file is closed before anything can start it: Linux refuses to execute a file that is
        // still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QStringList argumentsOf(const QString& name) const
    {
        // A missing file means the program has not run, and gives an empty list. Empty arguments
        // are dropped and an argument with a line break comes back as several, so counts hold only
        // for plain arguments.
        QFile f(home_.filePath(name + QStringLiteral(".args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The online voice's stand-in: copies an MP3 that ffmpeg made to the
    // file after --write-media, or ends with the given code.
    void fakeEdgeTts(int exitCode = 0)
    {
        // The sound is made once per test and reused by later calls. ffmpeg is started by its full
        // path, so this works even when the finder has been told there is no ffmpeg.
        if (mp3_.isEmpty()) {
            mp3_ = home_.filePath(QStringLiteral("voice.mp3"));
            // The tone is recorded at 24000 Hz on purpose: a result at 16000 Hz then proves that a
            // conversion took place.
            const int made = QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                                               {"-loglevel", "error", "-f", "lavfi", "-i",
                                                "sine=frequency=440:duration=0.3", "-ar", "24000", "-ac", "1", mp3_});
            ASSERT_EQ(made, 0);
        }
        const QString body = exitCode != 0 ? QStringLiteral("exit %1").arg(exitCode)
                                           : QStringLiteral("while [ $# -gt 0 ]; do\n"
                                                            "  if [ \"$1\" = --write-media ]; then cp '%1' \"$2\"; fi\n"
                                                            "  shift\ndone\n")
                                                 .arg(mp3_);
        finder().assume(Tool::edgeTts, program(QStringLiteral("edge-tts"), body));
    }
    static QByteArray audioOf(const Answer& a)
    {
        // An answer without audioB64 gives an empty array, which the callers' checks on the
        // content then reject.
        return QByteArray::fromBase64(QByteArray::fromStdString(a.json().value("audioB64", std::string())));
    }
    QString soxi(const QByteArray& wav, const char* option)
    {
        // soxi reads from a file, so the audio is written out first. It goes into the home folder
        // and not the scratch folder, which the tests expect to find empty.
        const QString path = home_.filePath(QStringLiteral("check.wav"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wav);
        f.close();
        QProcess p;
        p.start(QStringLiteral("/usr/bin/soxi"), {QString::fromLatin1(option), path});
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // One progress report as the user's other devices would see it. The comparison lets whole
    // sequences be checked at once, which also catches extra or reordered steps.
    struct Step {
        QString stage, detail;
        bool operator==(const Step&) const = default;
    };
    // From now on stepsOf sees only what comes next.
    void markSteps() { stepsFrom_ = hostHub().invocations().size(); }
    // The job progress the hub received for one backend, in order.
    QList<Step> stepsOf(const char* backend)
    {
        QList<Step> out;
        // HostJobProgress carries the backend, the stage and the detail, in this order. Reports
        // for other backends are skipped, so speech steps are not mixed with those of other
        // engines.
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations().mid(stepsFrom_))
            if (i.target == QLatin1String("HostJobProgress") && i.arguments[0] == backend)
                out.append({QString::fromStdString(i.arguments[1].get<std::string>()),
                            QString::fromStdString(i.arguments[2].get<std::string>())});
        return out;
    }
    bool ensureTts()
    {
        // The optional separates "not finished yet" from "finished with false"; a plain bool could
        // not tell the wait below when to stop.
        std::optional<bool> ready;
        spawnGuarded([&ready]() -> QCoro::Task<> { ready = co_await host().ensureTtsReady(); });
        EXPECT_TRUE(waitUntil([&] { return ready.has_value(); }, 20000));
        settle();
        return ready.value_or(false);
    }
    bool ensureStt()
    {
        // Works like ensureTts(): empty means still running, and a timeout is reported and then
        // counted as not ready.
        std::optional<bool> ready;
        spawnGuarded([&ready]() -> QCoro::Task<> { ready = co_await host().ensureSttReady(); });
        EXPECT_TRUE(waitUntil([&] { return ready.has_value(); }, 20000));
        settle();
        return ready.value_or(false);
    }
    // A stand-in interpreter: "-I -m venv DIR" makes DIR/bin/python3, whose
    // pip records its arguments and the lock it was given, prints a line and
    // ends with pipExit (0 also leaves an edge-tts in the environment).
    void fakePython(int pipExit)
    {
        QFile pip(home_.filePath(QStringLiteral("venv-python")));
        ASSERT_TRUE(pip.open(QIODevice::WriteOnly));
        // The last argument is the lock file, and it is copied away so a test can compare what pip
        // really got. pip.runs grows by one line per run, which is how a test counts installs.
        // arg() fills in both places marked %1 and leaves the %s of printf alone. The edge-tts
        // script lands beside the interpreter, found through $0, as a real environment would have
        // it.
        pip.write(QStringLiteral("#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/pip.args\"\n"
                                 "echo run >> \"$HOME/pip.runs\"\n"
                                 "for a; do last=$a; done; cp \"$last\" \"$HOME/pip.lock\"\n"
                                 "echo 'Collecting edge-tts==7.0.2'\n"
                                 "if [ %1 -eq 0 ]; then\n"
                                 "  printf '#!/bin/sh\\nexit 0\\n' > \"$(dirname \"$0\")/edge-tts\"\n"
                                 "  chmod 700 \"$(dirname \"$0\")/edge-tts\"\n"
                                 "fi\n"
                                 "exit %1\n")
                      .arg(pipExit)
                      .toUtf8());
        pip.close();
        // With the arguments -I -m venv DIR, the third is venv and the fourth is the folder. Any
        // other call does nothing and succeeds.
        program(QStringLiteral("python3"),
                QStringLiteral("if [ \"$3\" = venv ]; then mkdir -p \"$4/bin\"; cp \"$HOME/venv-python\" "
                               "\"$4/bin/python3\"; chmod 700 \"$4/bin/python3\"; fi"));
    }
    QString lockWithDigests()
    {
        const QString path = home_.filePath(QStringLiteral("test.lock"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# pinned\nedge-tts==7.0.2 \\\n    --hash=sha256:" + QByteArray(64, 'a') + "\n");
        f.close();
        return path;
    }
    QString readHomeFile(const QString& name) const
    {
        // A file that is missing reads as empty, so a comparison with expected content fails
        // cleanly.
        QFile f(home_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir home_;
    QTemporaryDir appRoot_;
    // Index into the hub's invocations from which stepsOf() reads; zero means from the start of
    // the test.
    qsizetype stepsFrom_ = 0;
    QString mp3_;
    // The names are string literals, so keeping bare pointers to them is fine; the values are
    // copies.
    QList<std::pair<const char*, QByteArray>> saved_;
    int jobs_ = 0;
};

TEST_F(HostSpeechJobsTest, OfflineVoiceSpeaksWhenTheOnlineOneIsMissing)
{
    const Answer a = runJob(QStringLiteral("tts"), {{"text", "hello"}});
    EXPECT_EQ(a.method, "ChatComplete") << a.text.toStdString();
    const Json j = a.json();
    ASSERT_TRUE(j.is_object());
    // The keys are collected in the order they are sent. Sorted by name, engine would come before
    // format, so this comparison also fixes the order and rules out extra fields.
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"audioB64", "format", "engine"}));
    EXPECT_EQ(j["format"], "wav");
    EXPECT_EQ(j["engine"], "espeak-ng");
    EXPECT_TRUE(audioOf(a).startsWith("RIFF"));
    EXPECT_TRUE(scratchEntries().isEmpty()) << scratchEntries().join(' ').toStdString();
}

TEST_F(HostSpeechJobsTest, OnlineVoiceIsConvertedToSixteenKilohertzMonoOrSentAsMp3WithoutFfmpeg)
{
    fakeEdgeTts();
    const Answer wav = runJob(QStringLiteral("tts"), {{"text", "hello"}});
    ASSERT_EQ(wav.method, "ChatComplete") << wav.text.toStdString();
    EXPECT_EQ(wav.json()["format"], "wav");
    // The engine field is expected only with the offline voice; its absence tells the asking
    // device that the online one spoke.
    EXPECT_FALSE(wav.json().contains("engine"));
    EXPECT_EQ(soxi(audioOf(wav), "-r"), "16000");
    EXPECT_EQ(soxi(audioOf(wav), "-c"), "1");
    const QStringList args = argumentsOf(QStringLiteral("edge-tts"));
    // Three options with one value each make six. Positions 3 and 5 are the text file and the
    // output file, whose names change from job to job and are therefore not compared.
    ASSERT_EQ(args.size(), 6);
    EXPECT_EQ(args.mid(0, 2), (QStringList{"--voice", "en-US-AriaNeural"}));
    EXPECT_EQ(args[2], "--file");
    EXPECT_EQ(args[4], "--write-media");

    // Without a converter the MP3 has to arrive byte for byte as the tool wrote it. The second
    // request also has spaces around the voice name, and these must be gone from the arguments.
    finder().assume(Tool::ffmpeg, std::nullopt);
    const Answer mp3 = runJob(QStringLiteral("tts"), {{"text", "hello"}, {"voice", " de-DE-KatjaNeural "}});
    ASSERT_EQ(mp3.method, "ChatComplete") << mp3.text.toStdString();
    EXPECT_EQ(mp3.json()["format"], "mp3");
    QFile original(mp3_);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(audioOf(mp3), original.readAll());
    EXPECT_EQ(argumentsOf(QStringLiteral("edge-tts")).mid(0, 2), (QStringList{"--voice", "de-DE-KatjaNeural"}));
    EXPECT_TRUE(scratchEntries().isEmpty());
}

TEST_F(HostSpeechJobsTest, BadInputAndFailuresAnswerTheirCodes)
{
    struct Case {
        const char* name;
        int edgeExit;  // -1: no online voice
        bool espeak;
        Json request;
        QString backend;
        QString method, text;
    };
    // The third request is an array instead of an object and must be treated like one without
    // text. In the last case the online voice works, yet the job names espeak-ng: a named engine
    // is not swapped for another.
    const std::vector<Case> cases = {
        {"blank text", 0, true, {{"text", "   "}}, {}, "ChatError", "empty_text"},
        {"blank text offline", -1, true, {{"text", " "}}, {}, "ChatError", "empty_text"},
        {"no text at all", 0, true, Json::array(), {}, "ChatError", "empty_text"},
        {"online fails, nothing offline",
         1,
         false,
         {{"text", "hi"}},
         {},
         "ChatError",
         "edge_tts exit 1 (needs internet; no offline TTS)"},
        {"no engine at all", -1, false, {{"text", "hi"}}, {}, "ChatError", "engine_not_installed:tts"},
        {"offline named, missing", 0, false, {{"text", "hi"}}, "espeak-ng", "ChatError", "engine_not_installed:tts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case assumed. Otherwise an espeak-ng declared missing once
        // would stay missing for the cases after it.
        ServiceRegistry::current().reset<ExecutableFinder>();
        if (c.edgeExit < 0)
            finder().assume(Tool::edgeTts, std::nullopt);
        else
            fakeEdgeTts(c.edgeExit);
        if (!c.espeak)
            finder().assume(Tool::espeak, std::nullopt);
        const Answer a = runJob(QStringLiteral("tts"), c.request, c.backend);
        EXPECT_EQ(a.method, c.method);
        EXPECT_EQ(a.text, c.text);
    }
    // The online voice failing falls back on the offline one.
    ServiceRegistry::current().reset<ExecutableFinder>();
    // espeak-ng is no longer declared missing after the reset above, so this differs from the
    // failing case in the table by that one thing.
    fakeEdgeTts(1);
    const Answer fallback = runJob(QStringLiteral("tts"), {{"text", "hi"}});
    EXPECT_EQ(fallback.method, "ChatComplete");
    EXPECT_EQ(fallback.json()["engine"], "espeak-ng");
    EXPECT_TRUE(scratchEntries().isEmpty());
}

TEST_F(HostSpeechJobsTest, VoicesThatAreNotPlainNamesTakeTheDefault)
{
    // A voice becomes an argument of a program, so dashes in front, spaces, semicolons and line
    // breaks disqualify it. The name is replaced as a whole, not trimmed down to its acceptable
    // part.
    for (const char* voice : {"--proxy=http://evil", "en US", "a;b", "", "de-DE-Katja\nNeural"})
        EXPECT_EQ(HostSpeechJobs::voiceOf({{"voice", voice}}), "en-US-AriaNeural") << voice;
    EXPECT_EQ(HostSpeechJobs::voiceOf({{"voice", 7}}), "en-US-AriaNeural");
    EXPECT_EQ(HostSpeechJobs::voiceOf({{"voice", "fr-FR-DeniseNeural"}}), "fr-FR-DeniseNeural");
}

TEST_F(HostSpeechJobsTest, TextsNeverBecomeOptionsOrCommands)
{
    fakeEdgeTts();
    // The first two are real espeak options, to write the sound to a file and to read the text
    // from one. The other two would do something only if a shell saw them.
    const QStringList texts = {"-w/tmp/owned", "-f/etc/hostname", "$(touch x)", "; rm -rf ~"};
    const QString owned = QStringLiteral("/tmp/owned");
    // A file left by an earlier run would make the check at the end fail for no reason.
    QFile::remove(owned);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Online voice: the text is in the file the tool is handed, not in its arguments.
        const Answer online = runJob(QStringLiteral("tts"), {{"text", text.toStdString()}}, QStringLiteral("edge-tts"));
        EXPECT_EQ(online.method, "ChatComplete");
        // This looks for an argument equal to the whole text, which is what passing it on the
        // command line would produce.
        EXPECT_FALSE(argumentsOf(QStringLiteral("edge-tts")).contains(text));
        // The real offline voice speaks it as text.
        const Answer offline =
            runJob(QStringLiteral("tts"), {{"text", text.toStdString()}}, QStringLiteral("espeak-ng"));
        EXPECT_EQ(offline.method, "ChatComplete") << offline.text.toStdString();
        EXPECT_TRUE(audioOf(offline).startsWith("RIFF"));
    }
    EXPECT_FALSE(QFileInfo::exists(owned));
    // The command in the third text would create a file named x in the working directory of
    // whoever ran it, so both the home folder and the test's own directory are checked.
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("x"))));
    EXPECT_TRUE(scratchEntries().isEmpty());
}

TEST_F(HostSpeechJobsTest, AToolPastItsLimitIsKilledAndItsFolderRemoved)
{
    speech().setLimits({.edgeTtsMs = 200, .ffmpegMs = 200, .espeakMs = 200, .whisperMs = 200});
    // exec replaces the shell with sleep and keeps the process number, so the number written to
    // the file is that of the process which has to disappear.
    finder().assume(Tool::edgeTts,
                    program(QStringLiteral("edge-tts"), QStringLiteral("echo $$ > \"$HOME/edge.pid\"; exec sleep 60")));
    std::optional<bool> done;
    // The request is started directly and left running. runJob() would wait for the answer, which
    // cannot come before the clock is moved further down.
    spawnGuarded([&done]() -> QCoro::Task<> {
        const Json request = {{"text", "hi"}};
        co_await speech().onTtsRequest(QStringLiteral("slow"), QString(), request);
        done = true;
    });
    const QString pidFile = home_.filePath(QStringLiteral("edge.pid"));
    // The process must really be running before time moves on, or the limit would be tested on a
    // tool that has not started.
    ASSERT_TRUE(waitUntil([&] { return QFile(pidFile).size() > 0; }));
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t pid = f.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // The job's folder exists while the tool runs; this gives the check for an empty scratch
    // folder at the end its meaning.
    EXPECT_EQ(scratchEntries().size(), 1);
    // The first step reaches the 200 ms limit, the second uses up the grace period the runner
    // allows after asking a tool to stop. No real time is spent on either.
    clock.advance(200);
    clock.advance(ToolRunner::kKillGraceMs);
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 3000));
    settle();
    ASSERT_FALSE(answers().isEmpty());
    EXPECT_EQ(answers().last().method, "ChatError");
    EXPECT_EQ(answers().last().text, "edge-tts did not finish within 200 ms and was stopped.");
    // Signal 0 sends nothing and just asks whether the process exists. A dead process that nobody
    // has collected still exists, so this also proves it was waited for. The end comes in real
    // time, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, 300));
    EXPECT_TRUE(scratchEntries().isEmpty());
}

TEST_F(HostSpeechJobsTest, TranscriptsCarryTheDetectedOrRequestedLanguage)
{
    // A stand-in model in the user's whisper.cpp folder, and a stand-in
    // whisper-cli that prints what the asking device should get.
    QDir(home_.path()).mkpath(QStringLiteral("whisper.cpp/models"));
    QFile model(home_.filePath(QStringLiteral("whisper.cpp/models/ggml-small.bin")));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("model");
    model.close();
    const QString wavCopy = home_.filePath(QStringLiteral("heard.wav"));
    // The recording is the last argument and is copied out for comparison. The words are printed
    // with spaces around them, which must be gone in the answer. The optional second line goes to
    // stderr, where the detected language is read from.
    const auto whisper = [&](const QString& stderrLine) {
        finder().assume(
            Tool::whisperCli,
            program(
                QStringLiteral("whisper-cli"),
                QStringLiteral("for a; do last=$a; done; cp \"$last\" '%1'\n"
                               "echo ' hi '\n%2")
                    .arg(wavCopy, stderrLine.isEmpty() ? QString() : QStringLiteral("echo '%1' >&2").arg(stderrLine))));
    };
    const QByteArray audio("RIFF....WAVEfmt ");
    struct Case {
        const char* name;
        QString stderrLine;
        Json language;
        QString expected;
        QString passed;  // what whisper-cli is told
    };
    // A language found by whisper-cli is reported; failing that, the requested one; with neither,
    // an empty string. The last value is not a language code, so whisper-cli is told auto and the
    // text never reaches its arguments.
    const std::vector<Case> cases = {
        {"detected", "auto-detected language: de (p = 0.9)", "auto", "de", "auto"},
        {"requested, none detected", "", "fr", "fr", "fr"},
        {"auto, none detected", "", "auto", "", "auto"},
        {"no language", "", nullptr, "", "auto"},
        {"not a code", "", "--model=/x", "", "auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whisper(c.stderrLine);
        Json request = {{"audioB64", audio.toBase64().toStdString()}};
        // A null language stands for a request that leaves the key out, not for one that sends
        // null.
        if (!c.language.is_null())
            request["language"] = c.language;
        const Answer a = runJob(QStringLiteral("stt"), request);
        ASSERT_EQ(a.method, "ChatComplete") << a.text.toStdString();
        // The answers are compared as text, so the order of the two keys counts as well: text
        // first, then language.
        EXPECT_EQ(a.text.toStdString(), Json({{"text", "hi"}, {"language", c.expected.toStdString()}}).dump());
        const QStringList args = argumentsOf(QStringLiteral("whisper-cli"));
        // Position 1 is the model's path, position 3 the language and the last one the recording.
        ASSERT_EQ(args.size(), 7);
        EXPECT_EQ(args[1], model.fileName());
        EXPECT_EQ(args[3], c.passed);
        QFile heard(wavCopy);
        ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
        EXPECT_EQ(heard.readAll(), audio);
    }

    struct Failure {
        const char* name;
        Json request;
        QString text;
    };
    whisper({});
    const std::vector<Failure> failures = {
        {"bad Base64", {{"audioB64", "not*base64!"}}, "audioB64 is not valid Base64"},
        {"no audio", {{"language", "en"}}, "empty_audio"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        const Answer a = runJob(QStringLiteral("stt"), f.request);
        EXPECT_EQ(a.method, "ChatError");
        EXPECT_EQ(a.text, f.text);
    }
    // With valid audio and a model in place, the exit code is all that can go wrong here, and it
    // must appear in the message.
    finder().assume(Tool::whisperCli, program(QStringLiteral("whisper-cli"), QStringLiteral("exit 3")));
    EXPECT_EQ(runJob(QStringLiteral("stt"), {{"audioB64", audio.toBase64().toStdString()}}).text, "whisper exit 3");
    EXPECT_TRUE(scratchEntries().isEmpty());

    // Without a multilingual model a job answers at once; it downloads nothing.
    ASSERT_TRUE(QFile::remove(model.fileName()));
    whisper({});
    EXPECT_EQ(runJob(QStringLiteral("stt"), {{"audioB64", audio.toBase64().toStdString()}}).text,
              "engine_not_installed:no_multilingual_model");
    finder().assume(Tool::whisperCli, std::nullopt);
    EXPECT_EQ(runJob(QStringLiteral("stt"), {{"audioB64", audio.toBase64().toStdString()}}).text,
              "engine_not_installed:whisper");
}

TEST_F(HostSpeechJobsTest, LockFilesAreInstalledFromOnlyWhenEveryEntryIsPinnedWithARealDigest)
{
    // A SHA-256 digest is 32 bytes, written as 64 hexadecimal digits. The check looks at the text
    // of the lock alone and downloads no package.
    const QByteArray digest = "--hash=sha256:" + QByteArray(64, 'b');
    const QByteArray zero = "--hash=sha256:" + QByteArray(64, '0');
    struct Case {
        const char* name;
        QByteArray text;
        bool usable;
    };
    // The first case shows that an entry may run over several lines and carry more than one
    // digest. In the second, one unfit entry spoils a lock whose other entry is fine. A lock with
    // nothing to install is refused too.
    const std::vector<Case> cases = {
        {"pinned, continued lines",
         "# c\nedge-tts==7.0.2 \\\n  " + digest + " \\\n  " + digest + "\nsrt==3.5.3 " + digest, true},
        {"placeholder digest", "edge-tts==7.0.2 " + digest + "\nsrt==3.5.3 " + zero, false},
        {"no digest", "edge-tts==7.0.2\n", false},
        {"a range, not a pin", "edge-tts>=7 " + digest, false},
        {"another index", "--index-url https://example.org/simple\nedge-tts==7.0.2 " + digest, false},
        {"an option after the pin", "edge-tts==7.0.2 " + digest + " --trusted-host x", false},
        {"a weaker digest", "edge-tts==7.0.2 --hash=md5:" + QByteArray(32, 'a'), false},
        {"nothing", "# only a comment\n", false},
    };
    // lockProblem() answers an empty string for a usable lock and a sentence about the problem
    // otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(HostSpeechJobs::lockProblem(c.text).isEmpty(), c.usable) << c.name;
    QFile shipped(QString::fromLatin1(HostSpeechJobs::kEdgeTtsLock));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray lock = shipped.readAll();
    EXPECT_TRUE(lock.contains("edge-tts==7.0.2 \\\n    --hash=sha256:"));
    // This ties the test to the present content of the shipped lock. Once real digests are filled
    // in, this line and the first half of the next test have to change together.
    EXPECT_EQ(HostSpeechJobs::lockProblem(lock), "edge-tts==7.0.2 has no real digest yet");
}

TEST_F(HostSpeechJobsTest, TextToSpeechIsPreparedFromTheLockOnceARunAndFallsBackOnTheOfflineVoice)
{
    // The shipped lock has no real digests yet: no interpreter runs, and the
    // offline voice serves.
    fakePython(0);
    EXPECT_TRUE(ensureTts());
    EXPECT_EQ(stepsOf("edge-tts"),
              (QList<Step>{{"fallback", "Using offline espeak-ng for text-to-speech (edge-tts unavailable)."}}));
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("python3.args"))));
    EXPECT_EQ(speech().chosenTtsEngine(), HostSpeechJobs::TtsEngine::espeakNg);
    // A job that names no engine now goes straight to the offline voice,
    // even once an online one is there.
    fakeEdgeTts();
    // The online voice works by now, but the choice made by the last preparation still holds; a
    // job does not choose anew.
    const Answer offline = runJob(QStringLiteral("tts"), {{"text", "hello"}});
    EXPECT_EQ(offline.json()["engine"], "espeak-ng");
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("edge-tts.args"))));
    // A present online voice is chosen without any step.
    markSteps();
    // Preparing again looks at the computer afresh, and the online voice is preferred over the
    // offline one as soon as it is found.
    EXPECT_TRUE(ensureTts());
    EXPECT_EQ(speech().chosenTtsEngine(), HostSpeechJobs::TtsEngine::edgeTts);
    EXPECT_TRUE(stepsOf("edge-tts").isEmpty());
}

TEST_F(HostSpeechJobsTest, AFailedInstallIsRememberedAndLeavesNothingToServeWithoutTheOfflineVoice)
{
    finder().assume(Tool::espeak, std::nullopt);
    // With a lock that passes the check, the install gets as far as running pip, which then fails.
    // The shipped lock would stop it earlier.
    speech().setEdgeTtsLock(lockWithDigests());
    fakePython(1);
    EXPECT_FALSE(ensureTts());
    // The line pip prints is passed on as a step of its own, so the user can follow the install.
    EXPECT_EQ(stepsOf("edge-tts"),
              (QList<Step>{{"installing", "Installing edge-tts (pip)…"},
                           {"installing", "Collecting edge-tts==7.0.2"},
                           {"needs_install",
                            "No TTS engine available. Install edge-tts (needs internet) or espeak-ng "
                            "(offline) to serve TTS."}}));
    EXPECT_EQ(speech().chosenTtsEngine(), HostSpeechJobs::TtsEngine::none);
    EXPECT_TRUE(speech().edgeTtsInstallFailed());
    EXPECT_EQ(readHomeFile(QStringLiteral("pip.runs")), "run\n");
    // The next switch-on reports at once and downloads nothing again.
    markSteps();
    // pip.runs still has one line after this, so the remembered failure, and not a second failed
    // attempt, gives the answer.
    EXPECT_FALSE(ensureTts());
    EXPECT_EQ(stepsOf("edge-tts").size(), 1);
    EXPECT_EQ(stepsOf("edge-tts").first().stage, "needs_install");
    EXPECT_EQ(readHomeFile(QStringLiteral("pip.runs")), "run\n");
}

TEST_F(HostSpeechJobsTest, EdgeTtsInstallsIntoTheApplicationsOwnEnvironmentWithHashesRequired)
{
    const QString lock = lockWithDigests();
    speech().setEdgeTtsLock(lock);
    fakePython(0);
    EXPECT_TRUE(ensureTts());
    const QString environment = ExecutableFinder::edgeTtsEnvironment();
    // The environment lies in the application's own folder, so the user's Python packages are not
    // touched.
    EXPECT_TRUE(environment.startsWith(AppPaths::supportDir()));
    // -I runs Python in isolated mode, which ignores PYTHON variables and the user's own packages.
    EXPECT_EQ(argumentsOf(QStringLiteral("python3")), (QStringList{"-I", "-m", "venv", environment}));
    const QString lockCopy = environment + QStringLiteral("/requirements.lock");
    // With --require-hashes pip refuses a package without a matching digest. It is handed a copy
    // of the lock inside the environment, and the comparison below shows that the copy is exact.
    EXPECT_EQ(argumentsOf(QStringLiteral("pip")),
              (QStringList{"-I", "-m", "pip", "install", "--require-hashes", "--no-input",
                           "--disable-pip-version-check", "-r", lockCopy}));
    QFile given(lock);
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    EXPECT_EQ(readHomeFile(QStringLiteral("pip.lock")).toUtf8(), given.readAll());
    EXPECT_EQ(stepsOf("edge-tts"),
              (QList<Step>{{"installing", "Installing edge-tts (pip)…"},
                           {"installing", "Collecting edge-tts==7.0.2"},
                           {"done", "edge-tts installed (online voice)."}}));
    EXPECT_EQ(speech().chosenTtsEngine(), HostSpeechJobs::TtsEngine::edgeTts);
    // SetUp told the finder that there is no edge-tts, so this also checks that the old answer
    // does not outlive the install.
    EXPECT_EQ(runSync(finder().findEdgeTtsBin()), environment + QStringLiteral("/bin/edge-tts"));
}

TEST_F(HostSpeechJobsTest, SpeechToTextIsPreparedWithTheSmallModelOrTheOfflineEnglishRecogniser)
{
    // No whisper-cli: the English recogniser serves when its model is here.
    finder().assume(Tool::whisperCli, std::nullopt);
    // Neither whisper-cli nor the English model is there, so nothing can serve and the user is
    // told what to install.
    EXPECT_FALSE(ensureStt());
    EXPECT_EQ(stepsOf("whisper"),
              (QList<Step>{{"needs_install",
                            "whisper.cpp not found. Install it (build whisper-cli) "
                            "to serve speech-to-text on this computer."}}));
    // Points at the real acoustic model, which has to be installed on the computer that runs this
    // test.
    host().discovery().setPocketsphinxModelDir(PocketsphinxRecognizer::defaultModel().acoustic);
    markSteps();
    EXPECT_TRUE(ensureStt());
    EXPECT_EQ(stepsOf("whisper"),
              (QList<Step>{{"fallback", "Using offline English speech-to-text (whisper.cpp not found)."}}));

    // whisper-cli without a model: the small one is fetched, whole and pinned.
    finder().assume(Tool::whisperCli, program(QStringLiteral("whisper-cli"), QStringLiteral("exit 0")));
    const QByteArray model(2 * 1024 * 1024, 'w');
    backend->route("GET", "/whisper/ggml-small.bin",
                   testing::FakeResponse::text(200, model, "application/octet-stream"));
    WhisperCliSettings settings = WhisperCliSettings::builtInDefaults();
    settings.smallModelUrl = backend->baseUrl() + QStringLiteral("/whisper/ggml-small.bin");
    // The expected digest is computed from the very bytes the fake backend serves, so this
    // download passes the check.
    settings.smallModelSha256 =
        QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex());
    WhisperCliSettings::install(settings);
    markSteps();
    EXPECT_TRUE(ensureStt());
    const QList<Step> steps = stepsOf("whisper");
    // At least the opening step, the full percentage and the closing step. How many percentages
    // are reported in between is left open.
    ASSERT_GE(steps.size(), 3);
    EXPECT_EQ(steps.first(), (Step{"installing", "Downloading a multilingual whisper model (ggml-small)…"}));
    EXPECT_TRUE(steps.contains((Step{"installing", "100%"})));
    EXPECT_EQ(steps.last(), (Step{"done", "Speech-to-text model installed."}));
    ASSERT_TRUE(HostDiscovery::findWhisperModel());
    // With the model here, nothing more to do.
    markSteps();
    EXPECT_TRUE(ensureStt());
    EXPECT_TRUE(stepsOf("whisper").isEmpty());

    // A download that cannot be had answers false with its error.
    ASSERT_TRUE(QFile::remove(*HostDiscovery::findWhisperModel()));
    // The backend still serves the same file. Only the expected digest differs, so a complete
    // download is refused because its content does not match.
    settings.smallModelSha256 = QString(64, QLatin1Char('c'));
    WhisperCliSettings::install(settings);
    markSteps();
    EXPECT_FALSE(ensureStt());
    EXPECT_EQ(stepsOf("whisper").last(), (Step{"error", "Whisper model download failed (check internet)."}));
}

TEST_F(HostSpeechJobsTest, WithoutWhisperEnglishIsTranscribedOfflineAndOtherLanguagesAreRefused)
{
    finder().assume(Tool::whisperCli, std::nullopt);
    // The recogniser is really used in this test, so its transcript of the fixture has to be
    // exact.
    host().discovery().setPocketsphinxModelDir(PocketsphinxRecognizer::defaultModel().acoustic);
    const QString fixture = testing::sourcePath("/tests/platform/fixtures/turn_off_the_fan.wav");
    // The same words recorded as a phone might: 44.1 kHz stereo.
    const QString stereo = home_.filePath(QStringLiteral("stereo.wav"));
    // The recogniser has to give the same words for this copy, which shows that rate and channels
    // are converted before listening.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/sox"), {fixture, "-r", "44100", "-c", "2", stereo}), 0);
    // An unreadable file gives an empty string, which the job would answer with empty_audio, so
    // the case fails visibly.
    const auto b64 = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toBase64().toStdString() : std::string();
    };
    struct Case {
        const char* name;
        std::string audio;
        Json language;
        QString method, text;
    };
    // The recogniser knows English alone, so a request for auto is answered with en as well.
    const std::string heard = Json({{"text", "turn off the fan"}, {"language", "en"}}).dump();
    // German is refused with the code for a missing whisper, although a recogniser is there, since
    // English words guessed from German speech would be worthless. The last three cases keep apart
    // audio in the wrong format, text that cannot be decoded and no audio at all.
    const std::vector<Case> cases = {
        {"auto", b64(fixture), "auto", "ChatComplete", QString::fromStdString(heard)},
        {"en, 44.1 kHz stereo", b64(stereo), "en", "ChatComplete", QString::fromStdString(heard)},
        {"German", b64(fixture), "de", "ChatError", "engine_not_installed:whisper"},
        {"not a WAV", QByteArray("ID3 mp3 bytes").toBase64().toStdString(), "en", "ChatError",
         "the audio is not an uncompressed PCM WAV file"},
        {"bad Base64", "***", "en", "ChatError", "audioB64 is not valid Base64"},
        {"no audio", "", "en", "ChatError", "empty_audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json request = {{"audioB64", c.audio}};
        if (!c.language.is_null())
            request["language"] = c.language;
        const Answer a = runJob(QStringLiteral("stt"), request);
        EXPECT_EQ(a.method, c.method);
        EXPECT_EQ(a.text, c.text);
    }
    // The refused and the failed jobs have to clean up after themselves just like the successful
    // ones.
    EXPECT_TRUE(scratchEntries().isEmpty());
}

}  // namespace
}  // namespace casoru
