// Setting up this computer's engines and models as the user's other device
// orders them over the fake backend's hub (TLS on loopback). Installs and
// sign-ins: the question to the person at this computer, the guidance
// texts, real child processes standing in for npm, Python and the agents
// (recording what they were given), the progress that reaches the hub with
// secrets masked, the sign-in address handed on once, time limits on the
// virtual clock. Models: pulls streamed by the fake engine and what of them
// is reported, deletes, install-and-run with its polls, and the speech
// model downloaded from the fake backend. Every job ends in a registration
// where one is due.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/features/ai_host/data/host_install_jobs.h"
#include "app/features/ai_host/data/host_model_jobs.h"
#include "app/platform/app_config.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/pinned_download.h"
#include "app/platform/tool_runner.h"
#include "app/platform/url_opener.h"
#include "app/voice_assist/whisper_cli_setup.h"
#include "tests/features/ai_host/host_jobs_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/scripted_host_dialogs.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeEngineRequest;
using testing::FakeEngineServer;
using testing::FakeResponse;
using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = AiHostSession::Json;
using Origin = HostConfirmQueue::Origin;

class RecordingOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

struct Step {
    QString backend, stage, detail;
    bool operator==(const Step&) const = default;
};
void PrintTo(const Step& s, std::ostream* os)
{
    *os << "{" << s.backend.toStdString() << ", " << s.stage.toStdString() << ", " << s.detail.toStdString() << "}";
}

class HostInstallJobsTest : public testing::HostJobsFixture {
protected:
    void SetUp() override
    {
        HostJobsFixture::SetUp();
        QDir(home_.path()).mkpath(QStringLiteral("bin"));
        for (const char* name :
             {"PATH", "OPENAI_API_KEY", "CODEX_HOME", "CLAUDE_CONFIG_DIR", "CLAUDE_CODE_OAUTH_TOKEN"})
            saved_.append({name, qgetenv(name)});
        // Only the stand-ins written here are found; /bin for their shell.
        qputenv("PATH", (home_.filePath(QStringLiteral("bin")) + QStringLiteral(":/bin:/usr/bin")).toUtf8());
        for (const char* name : {"OPENAI_API_KEY", "CODEX_HOME", "CLAUDE_CONFIG_DIR", "CLAUDE_CODE_OAUTH_TOKEN"})
            qunsetenv(name);
        UrlOpener::setInstance(&opener_);
        jobs().setPlaces({.npm = {}, .python = {}});
        person_.emplace();
        registrationsBefore_ = sent(QStringLiteral("RegisterHost")).size();
    }
    void TearDown() override
    {
        person_.reset();
        UrlOpener::setInstance(nullptr);
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        installAppConfig(AppConfig::builtInDefaults());
        HostJobsFixture::TearDown();
    }

    static AiHostSession& session() { return host().session(); }
    static HostInstallJobs& jobs() { return host().installJobs(); }

    QList<FakeSignalRHub::Invocation> sent(const QString& target)
    {
        QList<FakeSignalRHub::Invocation> out;
        for (const FakeSignalRHub::Invocation& i : hostHub().invocations())
            if (i.target == target)
                out.append(i);
        return out;
    }
    QList<Step> steps()
    {
        QList<Step> out;
        for (const FakeSignalRHub::Invocation& i : sent(QStringLiteral("HostJobProgress")))
            out.append({QString::fromStdString(i.arguments[0].get<std::string>()),
                        QString::fromStdString(i.arguments[1].get<std::string>()),
                        QString::fromStdString(i.arguments[2].get<std::string>())});
        return out;
    }
    qsizetype registrations() { return sent(QStringLiteral("RegisterHost")).size() - registrationsBefore_; }

    // A program in the isolated PATH: records its arguments (one per line)
    // in <name>.args, then runs the given shell body.
    QString program(const QString& name, const QString& body)
    {
        const QString path = home_.filePath(QStringLiteral("bin/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/" + name + ".args\"\n" + body + "\n")
                .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ExecutableFinder::instance().forget(ExecutableFinder::Tool::codex);
        ExecutableFinder::instance().forget(ExecutableFinder::Tool::claude);
        return path;
    }
    QStringList argumentsOf(const QString& name)
    {
        QFile f(home_.filePath(name + QStringLiteral(".args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString home(const QString& rest = {}) const { return home_.path() + rest; }

    bool install(const QString& backend)
    {
        const bool answer = runSync(jobs().onInstall(Json::array({backend.toStdString()})), 20000);
        settle();
        return answer;
    }
    void login(const QString& backend, Origin origin = Origin::otherDevice)
    {
        runSync(jobs().onLoginStart(Json::array({backend.toStdString()}), origin), 20000);
        settle();
    }

    QList<std::pair<const char*, QByteArray>> saved_;
    RecordingOpener opener_;
    std::optional<testing::ScriptedHostDialogs> person_;
    qsizetype registrationsBefore_ = 0;
};

TEST_F(HostInstallJobsTest, TheQuestionNamesTheEngineAndWhoAskedAndDenyEndsTheJob)
{
    person_->answer = false;
    EXPECT_FALSE(install(QStringLiteral("codex-cli")));
    ASSERT_EQ(person_->titles, QStringList{"Install Codex CLI on this computer?"});
    EXPECT_EQ(person_->bodies[0],
              "CaSORU wants to install \"Codex CLI\" here by downloading and running its official installer. Nothing "
              "is installed unless you allow it.\n\nRequested from your other device.");
    EXPECT_EQ(steps(), (QList<Step>{{"codex-cli", "declined", "Install was declined on the computer."}}));
    EXPECT_EQ(registrations(), 0);
    EXPECT_FALSE(host().status().busy);

    person_->answer = false;
    login(QStringLiteral("codex-cli"));  // no program yet: no question
    program(QStringLiteral("codex"), QStringLiteral("exit 0"));
    login(QStringLiteral("codex-cli"), Origin::thisComputer);
    ASSERT_EQ(person_->asked(), 2);
    EXPECT_EQ(person_->titles[1], "Log in to Codex CLI on this computer?");
    EXPECT_EQ(person_->bodies[1],
              "CaSORU will open the Codex CLI sign-in here so your AI runs on this computer with your own ChatGPT "
              "subscription. Your password is never shared with CaSORU. Continue?\n\nRequested on this computer.");
    EXPECT_TRUE(argumentsOf(QStringLiteral("codex")).isEmpty()) << "nothing runs before Allow";
    EXPECT_EQ(steps().mid(1),
              (QList<Step>{{"codex-cli", "error", "Install Codex CLI first."},
                           {"codex-cli", "declined", "Login was declined on the computer."}}));

    // Without a window nobody can allow anything.
    person_.reset();
    EXPECT_FALSE(install(QStringLiteral("vllm")));
    EXPECT_EQ(steps().last(), (Step{"vllm", "declined", "Install was declined on the computer."}));
}

TEST_F(HostInstallJobsTest, EnginesWithoutAnInstallerGetGuidance)
{
    AppConfig config = AppConfig::builtInDefaults();
    config.aiHostInstall.nodeDownloadUrl = QStringLiteral("https://node.example/download");
    config.aiHostInstall.lmStudioDownloadUrl = QStringLiteral("https://studio.example/get");
    config.aiHostInstall.pythonDownloadUrl = QStringLiteral("https://python.example/downloads");
    installAppConfig(config);
    // This machine's own python3 and npm stay out of reach.
    qputenv("PATH", home(QStringLiteral("/bin")).toUtf8());
    jobs().setPlaces({.npm = {}, .python = {}});

    struct Case {
        const char* backend;
        const char* text;
        int registers;
    } cases[] = {
        {"ollama", "Automatic install of Ollama is not supported on this OS — use the download link, then tap Refresh.",
         0},
        {"something",
         "Automatic install of something is not supported on this OS — use the download link, then tap Refresh.", 0},
        {"lmstudio",
         "LM Studio is a desktop app — download it from https://studio.example/get, open it, then download a model "
         "inside LM Studio. It appears here automatically once it is running.",
         1},
        {"codex-cli",
         "Codex CLI installs with npm (Node.js). Install Node from https://node.example/download, then run \"npm "
         "install -g @openai/codex\" — or use the link, then tap Refresh.",
         1},
        {"vllm",
         "vLLM needs Python 3.9+ — install Python first (https://python.example/downloads), then try again. vLLM also "
         "needs a capable GPU for most models.",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        const qsizetype before = registrations();
        EXPECT_FALSE(install(QString::fromLatin1(c.backend)));
        ASSERT_FALSE(steps().isEmpty());
        EXPECT_EQ(steps().last(), (Step{c.backend, "manual", QString::fromUtf8(c.text)}));
        EXPECT_EQ(registrations() - before, c.registers);
        EXPECT_FALSE(host().status().busy) << "the busy text goes with the job";
    }
    EXPECT_EQ(person_->asked(), 5) << "guidance is given after Allow";
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral("/.casoru/vllm-venv"))));
}

TEST_F(HostInstallJobsTest, AnAgentInstallsThroughNpmIntoTheUsersPrefixWithItsPinnedPackage)
{
    program(QStringLiteral("npm"),
            QStringLiteral("echo 'added 1 package'; echo 'auth token=npm_0123456789abcdefghijklmnop' >&2; "
                           "mkdir -p \"$HOME/.npm-global/bin\"; "
                           "cp \"$HOME/bin/npm\" \"$HOME/.npm-global/bin/codex\"; exit ${NPM_EXIT:-0}"));
    // Before the install nothing is found, and the finder remembers that.
    EXPECT_FALSE(runSync(ExecutableFinder::instance().findCodexBin()));

    std::optional<QString> busyDuring;
    QObject watcher;
    QObject::connect(&host(), &AiHostService::statusChanged, &watcher, [&] {
        if (host().status().busy && !busyDuring)
            busyDuring = host().status().busy;
    });
    EXPECT_TRUE(install(QStringLiteral("codex-cli")));
    EXPECT_EQ(
        argumentsOf(QStringLiteral("npm")),
        (QStringList{"install", "-g", "--prefix", home(QStringLiteral("/.npm-global")), "@openai/codex@0.177.3"}));
    const QList<Step> s = steps();
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0], (Step{"codex-cli", "installing", R"({"label":"Starting install of Codex CLI…"})"}));
    // The two streams interleave as they come.
    const QList<Step> lines = s.mid(1, 2);
    EXPECT_TRUE(lines.contains(Step{"codex-cli", "installing", "added 1 package"}));
    EXPECT_TRUE(lines.contains(Step{"codex-cli", "installing", "auth token=«redacted»"}))
        << lines[1].detail.toStdString();
    EXPECT_EQ(s[3], (Step{"codex-cli", "done", "Codex CLI installed."}));
    EXPECT_EQ(busyDuring, QStringLiteral("Installing Codex CLI…"));
    EXPECT_FALSE(host().status().busy);
    EXPECT_EQ(registrations(), 1);
    // The finder searched again and found what was just installed.
    EXPECT_EQ(runSync(ExecutableFinder::instance().findCodexBin()), home(QStringLiteral("/.npm-global/bin/codex")));

    qputenv("NPM_EXIT", "1");
    EXPECT_FALSE(install(QStringLiteral("claude-cli")));
    qunsetenv("NPM_EXIT");
    EXPECT_EQ(argumentsOf(QStringLiteral("npm")).last(), "@anthropic-ai/claude-code@2.1.358");
    EXPECT_EQ(steps().last(), (Step{"claude-cli", "error", "Installer exited 1."}));
    EXPECT_EQ(registrations(), 2);
}

TEST_F(HostInstallJobsTest, AnInstallerPastItsLimitIsStoppedAndReportedAndTheNextQuestionWaitsItsTurn)
{
    program(QStringLiteral("npm"), QStringLiteral("echo started; exec sleep 60"));
    jobs().setLimits({.agentInstallMs = 5000});
    person_->answer.reset();
    std::optional<bool> first, second;
    spawnGuarded([&first]() -> QCoro::Task<> {
        const Json args = Json::array({"codex-cli"});
        first = co_await jobs().onInstall(args);
    });
    spawnGuarded([&second]() -> QCoro::Task<> {
        const Json args = Json::array({"claude-cli"});
        second = co_await jobs().onInstall(args);
    });
    ASSERT_TRUE(waitUntil([&] { return person_->asked() == 1; }));
    settle();
    EXPECT_EQ(person_->asked(), 1) << "one question at a time";
    EXPECT_EQ(HostDialogs::instance()->title(), "Install Codex CLI on this computer?");
    person_->answer = false;  // the second one, when its turn comes
    HostDialogs::instance()->answer(true);
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_EQ(person_->titles,
              (QStringList{"Install Codex CLI on this computer?", "Install Claude Code on this computer?"}));
    EXPECT_FALSE(*second);

    ASSERT_TRUE(waitUntil([&] {
        const QList<Step> s = steps();
        return std::any_of(s.begin(), s.end(), [](const Step& x) { return x.detail == "started"; });
    }));
    EXPECT_FALSE(first.has_value());
    clock.advance(5000);
    clock.advance(ToolRunner::kKillGraceMs);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }, 10000));
    EXPECT_FALSE(*first);
    settle();
    EXPECT_EQ(steps().last(), (Step{"codex-cli", "error", "npm did not finish within 5 s and was stopped."}));
    EXPECT_FALSE(host().status().busy);
}

TEST_F(HostInstallJobsTest, SignInRelaysMaskedLinesAndHandsOnTheFirstHttpsAddressOnce)
{
    program(QStringLiteral("codex"),
            QStringLiteral("echo 'Open http://insecure.example/login to continue'\n"
                           "echo 'Then https://auth.example/device?code=AB-12  (or https://second.example)'\n"
                           "echo 'token: sk-abc123' >&2\n"
                           "sleep 0.05; echo 'Your key sk-ant-0123456789abcdefghij is saved'\n"
                           "echo\n"
                           "[ -n \"$WRITE_AUTH\" ] && mkdir -p \"$HOME/.codex\" && touch \"$HOME/.codex/auth.json\"\n"
                           "exit 0"));
    login(QStringLiteral("codex-cli"));
    EXPECT_EQ(argumentsOf(QStringLiteral("codex")), QStringList{"login"});
    const QList<FakeSignalRHub::Invocation> urls = sent(QStringLiteral("HostLoginUrl"));
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0].arguments, Json::array({"codex-cli", "https://auth.example/device?code=AB-12"}));
    EXPECT_EQ(opener_.opened, QStringList{"https://auth.example/device?code=AB-12"});
    QStringList relayed;
    for (const Step& s : steps())
        if (s.stage == "login")
            relayed << s.detail;
    EXPECT_TRUE(relayed.contains("Open http://insecure.example/login to continue"));
    EXPECT_TRUE(relayed.contains("token: «redacted»")) << relayed.join(" | ").toStdString();
    EXPECT_TRUE(relayed.contains("Your key «redacted» is saved")) << relayed.join(" | ").toStdString();
    EXPECT_FALSE(relayed.join(QLatin1Char('\n')).contains("sk-"));
    EXPECT_EQ(relayed.size(), 4) << "blank lines are not relayed";
    EXPECT_EQ(steps().last(), (Step{"codex-cli", "error", "Login did not complete."})) << "exit 0 without credentials";
    EXPECT_EQ(registrations(), 1);

    qputenv("WRITE_AUTH", "1");
    login(QStringLiteral("codex-cli"));
    qunsetenv("WRITE_AUTH");
    EXPECT_EQ(steps().last(), (Step{"codex-cli", "done", "Logged in."}));
    EXPECT_EQ(registrations(), 2);

    program(QStringLiteral("claude"), QStringLiteral("echo 'see http://only-plain.example'; exit 0"));
    login(QStringLiteral("claude-cli"));
    EXPECT_EQ(argumentsOf(QStringLiteral("claude")), QStringList{"setup-token"});
    EXPECT_EQ(sent(QStringLiteral("HostLoginUrl")).size(), 2) << "a plain http address is neither sent nor opened";
    EXPECT_EQ(opener_.opened.size(), 2);

    const qsizetype asked = person_->asked();
    login(QStringLiteral("ollama"));
    EXPECT_EQ(steps().last(), (Step{"ollama", "error", "Login not supported for this backend."}));
    EXPECT_EQ(person_->asked(), asked);
}

TEST_F(HostInstallJobsTest, ASignInThatNeverEndsIsKilledAtItsLimit)
{
    program(QStringLiteral("claude"), QStringLiteral("echo waiting; exec sleep 60"));
    jobs().setLimits({.loginMs = 3000});
    bool ended = false;
    spawnGuarded([&ended]() -> QCoro::Task<> {
        const Json args = Json::array({"claude-cli"});
        co_await jobs().onLoginStart(args);
        ended = true;
    });
    ASSERT_TRUE(waitUntil([&] { return !steps().isEmpty() && steps().last().detail == "waiting"; }));
    EXPECT_EQ(host().status().busy, QStringLiteral("Waiting for Claude Code login…"));
    clock.advance(3000);
    clock.advance(ToolRunner::kKillGraceMs);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
    settle();
    EXPECT_EQ(steps().last(), (Step{"claude-cli", "error", "Login did not complete."}));
    EXPECT_FALSE(host().status().busy);
}

TEST_F(HostInstallJobsTest, VllmGetsAnEnvironmentOfItsOwnThenPip)
{
    // A python3 whose venv step writes the environment's pip.
    program(QStringLiteral("python3"), QStringLiteral(R"SH([ "$1" = -m ] && [ "$2" = venv ] || exit 9
[ -n "$VENV_FAIL" ] && exit 1
mkdir -p "$3/bin"
cat > "$3/bin/pip" <<'PIP'
#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$HOME/pip.args"
echo Collecting vllm
exit ${PIP_EXIT:-0}
PIP
chmod +x "$3/bin/pip")SH"));
    qputenv("VENV_FAIL", "1");
    EXPECT_FALSE(install(QStringLiteral("vllm")));
    qunsetenv("VENV_FAIL");
    EXPECT_EQ(argumentsOf(QStringLiteral("python3")),
              (QStringList{"-m", "venv", home(QStringLiteral("/.casoru/vllm-venv"))}));
    EXPECT_EQ(steps().last(), (Step{"vllm", "error", "Could not create the vLLM environment (venv)."}));

    qputenv("PIP_EXIT", "1");
    EXPECT_FALSE(install(QStringLiteral("vllm")));
    qunsetenv("PIP_EXIT");
    EXPECT_EQ(steps().last(), (Step{"vllm", "error", "vLLM install failed (pip exited 1)."}));

    const qsizetype before = steps().size();
    EXPECT_TRUE(install(QStringLiteral("vllm")));
    EXPECT_EQ(argumentsOf(QStringLiteral("pip")), (QStringList{"install", "--upgrade", "vllm"}));
    EXPECT_EQ(steps().mid(before),
              (QList<Step>{{"vllm", "installing", R"({"label":"Creating a Python environment for vLLM…"})"},
                           {"vllm", "installing", "Installing vLLM with pip (this can take a few minutes)…"},
                           {"vllm", "installing", "Collecting vllm"},
                           {"vllm", "done", R"({"label":"vLLM installed.","pct":100})"}}));
    EXPECT_EQ(registrations(), 3);
}

TEST(HostInstallSettings, PackagesMustBePinnedPagesHttpsAndSignInHostsBareNames)
{
    struct Case {
        const char* json;
        bool taken;
    } cases[] = {
        {R"({"aiHostInstall": {"codexPackage": "@openai/codex@1.2.3"}})", true},
        {R"({"aiHostInstall": {"codexPackage": "codex-tool@0.1.0-beta.2"}})", true},
        {R"({"aiHostInstall": {"codexPackage": "@openai/codex"}})", false},
        {R"({"aiHostInstall": {"codexPackage": "@openai/codex@latest"}})", false},
        {R"({"aiHostInstall": {"codexPackage": "@openai/codex@^1.2.3"}})", false},
        {R"({"aiHostInstall": {"claudePackage": "--registry=http://evil.example x@1.0.0"}})", false},
        {R"({"aiHostInstall": {"nodeDownloadUrl": "https://nodejs.example/download"}})", true},
        {R"({"aiHostInstall": {"nodeDownloadUrl": "http://nodejs.example/download"}})", false},
        {R"({"aiHostInstall": "x"})", false},
        {R"({"aiHostInstall": {"signInHosts": ["Login.Example.test"]}})", true},
        {R"({"aiHostInstall": {"signInHosts": ["login.example.test/path"]}})", false},
        {R"({"aiHostInstall": {"signInHosts": ["login.example.test:8443"]}})", false},
        {R"({"aiHostInstall": {"signInHosts": "login.example.test"}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QStringList problems;
        const AppConfig config = AppConfig::fromJson(QByteArray(c.json), &problems);
        EXPECT_EQ(config.aiHostInstall != AppConfig::builtInDefaults().aiHostInstall, c.taken);
        EXPECT_EQ(problems.isEmpty(), c.taken) << problems.join("; ").toStdString();
    }
    EXPECT_EQ(
        AppConfig::fromJson(R"({"aiHostInstall": {"signInHosts": ["Login.Example.test"]}})").aiHostInstall.signInHosts,
        QStringList{"login.example.test"});
}

TEST(HostInstallJobs, ProgressDetailKeepsItsKeyOrderAndLeavesOutWhatIsNotGiven)
{
    EXPECT_EQ(HostInstallJobs::progressDetail(QStringLiteral("vLLM installed."), 100),
              R"({"label":"vLLM installed.","pct":100})");
    EXPECT_EQ(HostInstallJobs::progressDetail({}, 42.5, 10, 20), R"({"pct":42.5,"done":10,"total":20})");
    EXPECT_EQ(HostInstallJobs::progressDetail(QStringLiteral("x")), R"({"label":"x"})");
    EXPECT_EQ(HostInstallJobs::backendLabel(QStringLiteral("lmstudio")), "LM Studio");
    EXPECT_EQ(HostInstallJobs::backendLabel(QStringLiteral("my-engine")), "my-engine");
}

// --- models -------------------------------------------------------------------------------

TEST(PullLineReader, ReportsOnlyChangesAndStopsOnAnErrorOrABrokenCount)
{
    PullLineReader reader(QStringLiteral("m"));
    struct Case {
        const char* line;
        PullLineReader::Step::Kind kind;
        const char* detail;
    } cases[] = {
        {R"({"status":"pulling manifest"})", PullLineReader::Step::Kind::progress, R"({"label":"pulling manifest"})"},
        {R"({"status":"pulling manifest"})", PullLineReader::Step::Kind::none, ""},
        {R"({"status":"S","completed":0,"total":1000})", PullLineReader::Step::Kind::progress,
         R"({"label":"S","pct":0,"done":0,"total":1000})"},
        {R"({"status":"S","completed":4,"total":1000})", PullLineReader::Step::Kind::none, ""},
        {R"({"status":"S","completed":500,"total":1000})", PullLineReader::Step::Kind::progress,
         R"({"label":"S","pct":50,"done":500,"total":1000})"},
        {R"({"completed":2000,"total":1000})", PullLineReader::Step::Kind::progress,
         R"({"label":"Downloading m…","pct":100,"done":2000,"total":1000})"},
        {"not json", PullLineReader::Step::Kind::none, ""},
        {"[1,2]", PullLineReader::Step::Kind::none, ""},
        {"   ", PullLineReader::Step::Kind::none, ""},
        {R"({"status":"SUCCESS"})", PullLineReader::Step::Kind::progress, R"({"label":"SUCCESS"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PullLineReader::Step step = reader.read(QByteArray(c.line));
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.detail, QString::fromUtf8(c.detail));
    }
    EXPECT_TRUE(reader.succeeded());

    const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
    EXPECT_EQ(PullLineReader(QStringLiteral("m")).read(deep).kind, PullLineReader::Step::Kind::none);
    const PullLineReader::Step error =
        PullLineReader(QStringLiteral("m")).read(R"({"error":"pull model manifest: file does not exist"})");
    EXPECT_EQ(error.kind, PullLineReader::Step::Kind::error);
    EXPECT_EQ(error.detail, "pull model manifest: file does not exist");
    EXPECT_EQ(PullLineReader(QStringLiteral("m")).read(R"({"status":"S","completed":"lots","total":10})").kind,
              PullLineReader::Step::Kind::error);
}

class HostModelJobsTest : public HostInstallJobsTest {
protected:
    static HostModelJobs& models() { return host().modelJobs(); }
    void pull(const QString& backend, const QString& model)
    {
        runSync(models().onPullModel(Json::array({backend.toStdString(), model.toStdString()})), 20000);
        settle();
    }
    QList<Step> stepsSince(qsizetype from) { return steps().mid(from); }
    void serveSmallModel(const QByteArray& bytes, const QString& pin)
    {
        backend->route("GET", "/whisper/ggml-small.bin", FakeResponse::text(200, bytes, "application/octet-stream"));
        WhisperCliSettings settings = WhisperCliSettings::builtInDefaults();
        settings.smallModelUrl = backend->baseUrl() + QStringLiteral("/whisper/ggml-small.bin");
        settings.smallModelSha256 = pin;
        WhisperCliSettings::install(settings);
    }
    static QString hex(const QByteArray& bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    QString modelFile() const { return QDir(HostModelJobs::whisperModelFolder()).filePath("ggml-small.bin"); }
};

TEST_F(HostModelJobsTest, APullReportsItsChangesThenDoneAndRegisters)
{
    ollama.scriptNext("POST", "/api/pull",
                      FakeEngineReply::ndjson(
                          {Json{{"status", "S"}}, Json{{"status", "S"}, {"completed", 0}, {"total", 1000}},
                           Json{{"status", "S"}, {"completed", 0}, {"total", 1000}},
                           Json{{"status", "S"}, {"completed", 500}, {"total", 1000}}, Json{{"status", "success"}}})
                          .breakingLines());
    std::optional<QString> busyDuring;
    QObject watcher;
    QObject::connect(&host(), &AiHostService::statusChanged, &watcher, [&] {
        if (host().status().busy && !busyDuring)
            busyDuring = host().status().busy;
    });
    pull(QStringLiteral("ollama"), QStringLiteral("m"));
    const FakeEngineRequest asked = ollama.requestsOn("POST", "/api/pull").last();
    EXPECT_EQ(asked.json, (Json{{"name", "m"}, {"stream", true}}));
    EXPECT_EQ(asked.header("content-type"), "application/json");
    EXPECT_EQ(steps(),
              (QList<Step>{{"ollama", "pulling", R"({"label":"Starting download of m…","pct":0})"},
                           {"ollama", "pulling", R"({"label":"S"})"},
                           {"ollama", "pulling", R"({"label":"S","pct":0,"done":0,"total":1000})"},
                           {"ollama", "pulling", R"({"label":"S","pct":50,"done":500,"total":1000})"},
                           {"ollama", "pulling", R"({"label":"success"})"},
                           {"ollama", "done", R"({"label":"Downloaded m","pct":100})"}}));
    EXPECT_EQ(busyDuring, QStringLiteral("Downloading m…"));
    EXPECT_FALSE(host().status().busy);
    EXPECT_EQ(registrations(), 1);

    const Json failed = Json::array({Json{{"status", "S"}}, Json{{"error", "x"}}, Json{{"status", "success"}}});
    const QList<Json> failing(failed.begin(), failed.end());
    struct Case {
        const char* name;
        FakeEngineReply reply;
        QList<Step> tail;
    } cases[] = {
        {"an error line",
         FakeEngineReply::ndjson(failing),
         {{"ollama", "pulling", R"({"label":"S"})"},
          {"ollama", "error", "x"},
          {"ollama", "error", "Download of m failed (check internet / disk space)."}}},
        {"no success",
         FakeEngineReply::ndjson({Json{{"status", "S"}, {"completed", 5}, {"total", 10}}}),
         {{"ollama", "pulling", R"({"label":"S","pct":50,"done":5,"total":10})"},
          {"ollama", "error", "Download of m failed (check internet / disk space)."}}},
        {"not found",
         FakeEngineReply::json(404, Json{{"error", "no such model"}}),
         {{"ollama", "error", "Download of m failed (check internet / disk space)."}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ollama.scriptNext("POST", "/api/pull", c.reply);
        const qsizetype from = steps().size();
        pull(QStringLiteral("ollama"), QStringLiteral("m"));
        EXPECT_EQ(stepsSince(from + 1), c.tail);
    }
    EXPECT_EQ(registrations(), 4);

    const qsizetype before = steps().size();
    runSync(models().onPullModel(Json::array({"ollama"})));
    pull(QStringLiteral("lmstudio"), QStringLiteral("m"));
    pull(QStringLiteral("ollama"), QString());
    EXPECT_EQ(steps().size(), before);
    EXPECT_EQ(registrations(), 4);
}

TEST_F(HostModelJobsTest, ADeleteAsksTheEngineAndRegistersWithoutProgress)
{
    ollama.models = {QStringLiteral("m"), QStringLiteral("gone")};
    runSync(models().onDeleteModel(Json::array({"ollama", "gone"})));
    settle();
    const QList<FakeEngineRequest> deletes = ollama.requestsOn("DELETE", "/api/delete");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].json, (Json{{"name", "gone"}}));
    EXPECT_TRUE(steps().isEmpty());
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(ollama.models, QStringList{"m"});
    const Json payload = sent(QStringLiteral("RegisterHost")).last().arguments[0];
    EXPECT_EQ(payload["backends"][0]["models"], Json::array({"m"}));

    runSync(models().onDeleteModel(Json::array({"lmstudio", "m"})));
    EXPECT_EQ(registrations(), 1);
}

TEST_F(HostModelJobsTest, InstallAndRunPullsOnARunningEngineAndGivesUpOnOneThatNeverStarts)
{
    ollama.pullable = {{QStringLiteral("m2"), 1000, 2, 0}};
    runSync(models().onInstallAndRun(Json::array({"ollama", "m2"})), 20000);
    settle();
    EXPECT_EQ(person_->asked(), 0) << "a running engine is not installed";
    EXPECT_EQ(steps().last(), (Step{"ollama", "ready", "m2 is ready on Ollama."}));
    EXPECT_EQ(registrations(), 1);

    runSync(models().onInstallAndRun(Json::array({"ollama"})), 20000);
    EXPECT_EQ(steps().last(), (Step{"ollama", "ready", "Ollama is ready."}));
    EXPECT_EQ(registrations(), 2);

    ollama.script("GET", "/api/tags", FakeEngineReply::json(503, Json::object()));
    ollama.clearRequests();
    bool ended = false;
    spawnGuarded([&ended]() -> QCoro::Task<> {
        const Json args = Json::array({"ollama", "m2"});
        co_await models().onInstallAndRun(args);
        ended = true;
    });
    ASSERT_TRUE(waitUntil([&] { return !steps().isEmpty() && steps().last().stage == "manual"; }));
    for (int poll = 1; poll <= 10; ++poll) {
        // The last look has been answered; the next wait is on the clock.
        ASSERT_TRUE(waitUntil([&] { return ollama.requestsTo("/api/tags") == poll; }));
        settle(50);
        EXPECT_FALSE(ended);
        clock.advance(2000);
    }
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(ollama.requestsTo("/api/tags"), 11) << "the first look, then ten polls";
    EXPECT_EQ(
        steps().last(),
        (Step{"ollama", "error", "Ollama did not start after install — open it once, then tap Install & Run again."}));
    EXPECT_EQ(registrations(), 2);
}

TEST_F(HostModelJobsTest, TheSpeechModelComesWholeInStepsOfFivePercentOrNotAtAll)
{
    const QByteArray model(2 * 1024 * 1024 + 7, 'w');
    serveSmallModel(model, hex(model));
    const int searchesBefore = ExecutableFinder::instance().searches();
    runSync(ExecutableFinder::instance().findWhisperBin());
    runSync(models().onInstallSttLanguage(Json::array({"stt", "fa"})), 20000);
    settle();
    QStringList percents;
    for (const Step& s : steps())
        if (s.detail.endsWith('%'))
            percents << s.detail;
    EXPECT_LE(percents.size(), 21);
    EXPECT_EQ(percents.last(), "100%");
    for (const QString& p : percents)
        EXPECT_EQ(p.chopped(1).toInt() % 5, 0) << p.toStdString();
    EXPECT_EQ(percents.removeDuplicates(), 0);
    EXPECT_EQ(steps().first(),
              (Step{"whisper", "installing", "Downloading a multilingual whisper model (ggml-small) for \"fa\"…"}));
    EXPECT_EQ(steps().last(), (Step{"whisper", "done", "Multilingual model installed — \"fa\" now auto-detected."}));
    EXPECT_EQ(QFileInfo(modelFile()).size(), model.size());
    EXPECT_EQ(registrations(), 1);
    runSync(ExecutableFinder::instance().findWhisperBin());
    EXPECT_EQ(ExecutableFinder::instance().searches(), searchesBefore + 2) << "the whisper finder searches again";

    runSync(models().onInstallSttLanguage(Json::array({"stt"})));
    EXPECT_EQ(steps().last(),
              (Step{"whisper", "done", "A multilingual model is already present — \"auto\" works via auto-detect."}));
    QFile::remove(modelFile());

    const QByteArray small(1000000, 's');
    const QByteArray other(2 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        QByteArray body;
        QString pin;
        std::optional<bool> answer;
    } cases[] = {
        {"too small", small, hex(small), true},
        {"wrong digest", model, hex(other), true},
        {"no pin, denied", model, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveSmallModel(c.body, c.pin);
        person_->answer = c.answer;
        runSync(models().onInstallSttLanguage(Json::array({"stt", "de"})), 20000);
        settle();
        EXPECT_EQ(steps().last(), (Step{"whisper", "error", "Download failed (check internet)."}));
        EXPECT_TRUE(QDir(HostModelJobs::whisperModelFolder()).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(person_->titles, QStringList{"Download a speech model on this computer?"}) << "asked only without a pin";

    // Allowed once, an unpinned address is remembered with its digest.
    serveSmallModel(model, QString());
    person_->answer = true;
    runSync(models().onInstallSttLanguage(Json::array({"stt", "de"})), 20000);
    settle();
    EXPECT_EQ(steps().last().stage, "done");
    EXPECT_EQ(PinnedDownload::recordedDigest(QUrl(WhisperCliSettings::current().smallModelUrl)), hex(model));
}

}  // namespace
}  // namespace casoru
