// Chat turns answered by the command-line agents: RunRequests for
// "claude-cli" and "codex-cli" arrive over the hub and run a stand-in agent
// (tests/helpers/agent_cli_standin.py) as a real child process, which
// records its arguments, folder and standard input and answers as planned.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>

#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/host_agent_jobs.h"
#include "app/features/ai_host/data/host_agent_readers.h"
#include "app/features/ai_host/data/host_chat_readers.h"
#include "app/platform/app_paths.h"
#include "app/platform/tool_runner.h"
#include "tests/features/ai_host/host_jobs_fixture.h"
#include "tests/support/test_paths.h"

namespace casoru {
namespace {

using testing::ChatJobAnswer;
using testing::runSync;
using testing::waitUntil;
using Json = HostAgentJobs::Json;

// The turns are a list of pairs and not a map, so a role may come twice and the order stays as
// written. Both matter, since composePrompt treats the last turn differently from the ones before
// it.
Json agentMessages(std::initializer_list<std::pair<const char*, const char*>> turns)
{
    // Starting from an explicit array makes an empty list of turns come out as [] and not as null.
    Json messages = Json::array();
    for (const auto& [role, content] : turns)
        messages.push_back(Json{{"role", role}, {"content", content}});
    return messages;
}

class HostAgentJobsTest : public testing::HostJobsFixture {
protected:
    void SetUp() override
    {
        HostJobsFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(bin()));
        install("claude");
        install("codex");
    }

    QString bin() const { return home_.filePath(QStringLiteral("bin")); }
    QString agentPath(const char* name) const { return QDir(bin()).filePath(QString::fromLatin1(name)); }
    void install(const char* name)
    {
        const QString path = agentPath(name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(testing::sourcePath("/tests/helpers/agent_cli_standin.py"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The finder is reset after the file is in place, so that the next lookup does not rest on
        // a result from before the change. The test that removes the agents does the same.
        ServiceRegistry::current().reset<ExecutableFinder>();
    }
    // Each call replaces the whole plan, so a plan must be written before the run it is meant for
    // and left alone until that run has read it. The file is closed when the helper returns, so
    // the child finds it complete.
    void plan(const char* name, const Json& p)
    {
        QFile f(agentPath(name) + QStringLiteral(".plan.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(p.dump()));
    }
    // Gives null until the agent has written its record. Tests poll for is_object() to learn that
    // the child process is really running before they move the clock or cancel.
    Json seen(const char* name) const
    {
        QFile f(agentPath(name) + QStringLiteral(".seen.json"));
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        return parseJsonBounded(f.readAll());
    }
    static QStringList argv(const Json& seen)
    {
        QStringList out;
        for (const Json& a : seen["argv"])
            out.append(QString::fromStdString(a.get<std::string>()));
        return out;
    }
    // Only sends the request. The answer is collected later with only(), which lets a test have
    // two agents running at once.
    void ask(const char* id, const char* backend, const Json& messages)
    {
        runRequest(Json{{"correlationId", id}, {"backend", backend}, {"request", Json{{"messages", messages}}}});
    }
    // Waits for the run to end and expects exactly one answer for the id. It uses EXPECT because
    // ASSERT needs a void function, and returns a blank answer when there is none, so that a
    // failing test does not index an empty list.
    ChatJobAnswer only(const char* id)
    {
        EXPECT_TRUE(waitForEnd(id)) << id;
        const QList<ChatJobAnswer> a = answersFor(id);
        EXPECT_EQ(a.size(), 1) << id;
        return a.isEmpty() ? ChatJobAnswer{} : a[0];
    }
    static HostAgentJobs& agents() { return host().agentJobs(); }
    // The private folders answer files are made in, still there.
    static QStringList answerFolders()
    {
        // The list is empty when no such folder is left, which is what tests check after a run:
        // the folder has to go on success, failure, timeout and cancel alike.
        return QDir(AppPaths::cacheDir()).entryList({QStringLiteral("codex-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// --- what the agent is told ----------------------------------------------------------

TEST(AgentPromptTest, TheLastTurnIsThePromptAndTheRestItsContext)
{
    // Here "C" becomes the prompt, "S" leads the context without a label, and "A" and "B" follow
    // under the conversation heading as "User:" and "Assistant:".
    const Json full = agentMessages({{"system", "S"}, {"user", "A"}, {"assistant", "B"}, {"user", "C"}});
    const AgentPrompt p = HostAgentJobs::composePrompt(Json{{"messages", full}});
    EXPECT_EQ(p.prompt, "C");
    EXPECT_EQ(p.context(), "S\n\n# Conversation so far\nUser: A\n\nAssistant: B");
    // Codex gets context and prompt as one text, with a line of three dashes between them.
    EXPECT_EQ(p.codexPrompt(), "S\n\n# Conversation so far\nUser: A\n\nAssistant: B\n---\nC");

    struct Case {
        Json request;
        const char* prompt;
        const char* context;
    };
    // The last turn is the prompt even when the assistant spoke it, while system turns never are.
    // Trimming applies to the joined context: " S1 " loses its leading space but keeps the one
    // before the blank line. A bare string counts as a user turn, a last turn without content
    // gives an empty prompt, and a malformed list or request gives empty texts, not a failure.
    const Case cases[] = {
        {Json{{"messages", agentMessages({{"user", "only"}})}}, "only", ""},
        {Json{{"messages", agentMessages({{"user", "A"}, {"assistant", "last"}})}}, "last",
         "# Conversation so far\nUser: A"},
        {Json{{"messages", agentMessages({{"system", " S1 "}, {"system", "S2"}})}}, "", "S1 \n\nS2"},
        {Json{{"messages", Json::array({"bare", Json{{"role", "user"}}})}}, "", "# Conversation so far\nUser: bare"},
        {Json{{"messages", "not a list"}}, "", ""},
        {Json::array(), "", ""},
    };
    for (const Case& c : cases) {
        const AgentPrompt q = HostAgentJobs::composePrompt(c.request);
        EXPECT_EQ(q.prompt, QString::fromUtf8(c.prompt)) << c.request.dump();
        EXPECT_EQ(q.context(), QString::fromUtf8(c.context)) << c.request.dump();
        // With no context the separator is left out too, so Codex receives the bare prompt.
        if (q.contextParts.isEmpty()) {
            EXPECT_EQ(q.codexPrompt(), q.prompt);
        }
    }
}

// The last user turn looks like an option and holds shell syntax. It has to reach both agents
// character for character, as text and not as something to parse or run.
TEST_F(HostAgentJobsTest, EachAgentGetsItsArgumentsAndThePromptOnlyAsText)
{
    plan("claude", Json{{"stdout", R"({"result":"Claude says"})"}});
    plan("codex", Json{{"answer", "  Codex says  "}});
    const Json messages =
        agentMessages({{"system", "S"}, {"user", "A"}, {"assistant", "B"}, {"user", "-rf / $(id); ls"}});
    // Both requests go out before either answer is awaited, so the runs may overlap.
    ask("cl", "claude-cli", messages);
    ask("cx", "codex-cli", messages);
    const ChatJobAnswer claude = only("cl");
    const ChatJobAnswer codex = only("cx");
    EXPECT_EQ(claude.method, "ChatComplete");
    EXPECT_EQ(claude.text.toStdString(), completionAnswer(QStringLiteral("Claude says")));
    EXPECT_EQ(codex.method, "ChatComplete");
    EXPECT_EQ(codex.text.toStdString(), completionAnswer(QStringLiteral("Codex says")));

    // The grounding's system text comes first, then the request's own.
    const Json c = seen("claude");
    const QStringList cArgs = argv(c);
    // The count is asserted because the lines below index up to 6, and a missing argument would
    // shift the others.
    ASSERT_EQ(cArgs.size(), 7) << cArgs.join('|').toStdString();
    // The empty string after "--tools" is an argument of its own. If it were dropped on the way to
    // the process, the next flag would take its place.
    EXPECT_EQ(cArgs.mid(0, 6), (QStringList{"-p", "--output-format", "json", "--tools", "", "--append-system-prompt"}));
    EXPECT_TRUE(cArgs[6].startsWith("[CaSORU-QBX]"));
    EXPECT_TRUE(cArgs[6].endsWith("\n\nS\n\n# Conversation so far\nUser: A\n\nAssistant: B"));
    // Claude reads the prompt from standard input, so a leading dash cannot be taken for an
    // option. Only the context travels as an argument.
    EXPECT_EQ(c["stdin"], "-rf / $(id); ls");
    EXPECT_EQ(c["cwd"], QDir::currentPath().toStdString());

    const QStringList xArgs = argv(seen("codex"));
    ASSERT_EQ(xArgs.size(), 11) << xArgs.join('|').toStdString();
    EXPECT_EQ(
        xArgs.mid(0, 8),
        (QStringList{"exec", "--sandbox", "read-only", "--skip-git-repo-check", "--color", "never", "--json", "-o"}));
    const QFileInfo answerFile(xArgs[8]);
    // Cutting the last path section gives the parent of the answer file's folder. The file
    // therefore sits in a folder of its own directly under the cache folder, not loose in it.
    EXPECT_EQ(answerFile.absoluteDir().absolutePath().section('/', 0, -2), QDir(AppPaths::cacheDir()).absolutePath());
    // Codex takes its prompt as an argument, so "--" has to come right before it: whatever follows
    // is then no longer read as an option, even if it begins with a dash.
    EXPECT_EQ(xArgs[9], "--");
    EXPECT_TRUE(xArgs[10].endsWith("\n\nS\n\n# Conversation so far\nUser: A\n\nAssistant: B\n---\n-rf / $(id); ls"));
    EXPECT_FALSE(answerFile.exists());
    EXPECT_TRUE(answerFolders().isEmpty());
}

// --- how a run ends ---------------------------------------------------------------------

TEST_F(HostAgentJobsTest, EachOutcomeAnswersItsText)
{
    struct Case {
        const char* agent;
        Json plan;
        const char* method;
        QString text;  // a prefix for failures with the failure's own text
    };
    // Claude's exit code counts before its output: "{}" with exit 2 answers "cli exit 2". Only a
    // boolean is_error means signed out; the string "true" is ignored and, with no result,
    // completes with an empty text. Codex answers "login_required" on a failing exit even though
    // it wrote "Hi", and without an answer file its events are read instead.
    const QList<Case> cases = {
        {"claude", Json{{"stdout", R"({"is_error": true, "result": "x"})"}}, "ChatError", "login_required"},
        {"claude", Json{{"stdout", R"({"result": "Hi"})"}}, "ChatComplete",
         QString::fromStdString(completionAnswer(QStringLiteral("Hi")))},
        {"claude", Json{{"stdout", R"({"is_error": "true"})"}}, "ChatComplete",
         QString::fromStdString(completionAnswer(QString()))},
        {"claude", Json{{"stdout", "{}"}, {"exit", 2}}, "ChatError", "cli exit 2"},
        {"claude", Json{{"stdout", "Please log in"}}, "ChatError", "The text is not valid JSON"},
        {"claude", Json{{"stdout", "[1]"}}, "ChatError", "FormatException"},
        {"codex", Json{{"answer", "Hi"}, {"exit", 1}}, "ChatError", "login_required"},
        {"codex", Json{{"stdout", R"({"item":{"type":"agent_message","text":"From events"}})"}}, "ChatComplete",
         QString::fromStdString(completionAnswer(QStringLiteral("From events")))},
    };
    int n = 0;
    for (const Case& c : cases) {
        plan(c.agent, c.plan);
        // Ids run from "o0" to "o7", so answers of earlier runs of the same agent are not counted
        // for a later one.
        const std::string id = "o" + std::to_string(n++);
        ask(id.c_str(), c.agent == std::string("claude") ? "claude-cli" : "codex-cli",
            agentMessages({{"user", "hello"}}));
        // The run is awaited inside the loop because the next case may overwrite the same agent's
        // plan file.
        const ChatJobAnswer a = only(id.c_str());
        EXPECT_EQ(a.method, c.method) << c.plan.dump();
        EXPECT_TRUE(a.text.startsWith(c.text)) << c.plan.dump() << " gave " << a.text.toStdString();
    }
    EXPECT_TRUE(answerFolders().isEmpty());

    // With the files gone and the finder reset, both backends must answer "login_required" for an
    // agent that cannot be found, the same text as for one that is signed out.
    QFile::remove(agentPath("claude"));
    QFile::remove(agentPath("codex"));
    ServiceRegistry::current().reset<ExecutableFinder>();
    ask("none1", "claude-cli", agentMessages({{"user", "hello"}}));
    ask("none2", "codex-cli", agentMessages({{"user", "hello"}}));
    EXPECT_EQ(only("none1").text, "login_required");
    EXPECT_EQ(only("none2").text, "login_required");
}

TEST_F(HostAgentJobsTest, ARunPastItsLimitIsKilled)
{
    // The limit is measured on the test's clock, while the children really sleep. The 30 second
    // sleep only has to outlast the test's own waiting.
    agents().setRunLimitMs(1000);
    plan("claude", Json{{"sleep", 30}, {"stdout", R"({"result":"late"})"}});
    plan("codex", Json{{"sleep", 30}, {"answer", "late"}});
    ask("slowc", "claude-cli", agentMessages({{"user", "hello"}}));
    ask("slowx", "codex-cli", agentMessages({{"user", "hello"}}));
    // The clock may move only once both children have left their record. Otherwise the limit could
    // pass before they run, and there would be no pid to check below.
    ASSERT_TRUE(waitUntil([&] { return seen("claude").is_object() && seen("codex").is_object(); }, 8000));
    advance(1000, 1000);
    // A killed Claude run shows as exit code -1. Codex has one text for a bad end, so its timeout
    // reads the same as being signed out.
    EXPECT_EQ(only("slowc").text, "cli exit -1");
    EXPECT_EQ(only("slowx").text, "login_required");
    // Signal 0 delivers nothing and only asks whether the process exists. A non-zero result means
    // that it is gone and also reaped, since a zombie would still be found.
    for (const char* agent : {"claude", "codex"})
        EXPECT_NE(::kill(pid_t(seen(agent)["pid"].get<int>()), 0), 0) << agent << " still runs";
    EXPECT_TRUE(answerFolders().isEmpty());
}

TEST_F(HostAgentJobsTest, ACancelledRunIsKilledAndAnswersNothing)
{
    plan("codex", Json{{"sleep", 30}, {"answer", "late"}});
    ask("cancel", "codex-cli", agentMessages({{"user", "hello"}}));
    ASSERT_TRUE(waitUntil([&] { return seen("codex").is_object(); }, 8000));
    // The record is kept in a variable because both the pid and the answer file's path, argument
    // 8, are needed after the run has been killed.
    const Json s = seen("codex");
    const pid_t pid = pid_t(s["pid"].get<int>());
    // Proves that the folder exists during the run. Without this, the later check that it is gone
    // would also pass if it had never been made.
    ASSERT_EQ(answerFolders().size(), 1);
    hostHub().invokeClient("CancelChat", Json::array({"cancel"}));
    // The cancel arrives over the hub and takes effect later, so the end of the process and the
    // removal of the folder are polled for.
    ASSERT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0 && answerFolders().isEmpty(); }));
    // Leaves time for a stray answer to arrive, since the next check is that there is none.
    settle(200);
    EXPECT_TRUE(answersFor("cancel").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(argv(s)[8]));
    // The agent's stop is registered with the chat jobs, which receive CancelChat. The entry has
    // to leave with the run.
    EXPECT_FALSE(host().chatJobs().hasCancel("cancel"));
}

TEST_F(HostAgentJobsTest, TheDataChannelAnswersTheSameTextsAndStopsARunAtItsLimit)
{
    plan("claude", Json{{"stdout", R"({"result":"Hi"})"}});
    // This call enters through the chat jobs and so also covers the hand-over to the agents by
    // backend name. The calls below go to the agent jobs directly.
    const ChatJsonResult ok = runSync(
        host().chatJobs().executeChatJson("claude-cli", Json{{"messages", agentMessages({{"user", "hello"}})}}));
    EXPECT_EQ(ok.json, QString::fromStdString(completionAnswer(QStringLiteral("Hi"))));
    plan("codex", Json{{"exit", 3}});
    EXPECT_EQ(runSync(agents().executeChatJson("codex-cli", Json::object())).error, QStringLiteral("login_required"));
    plan("claude", Json{{"exit", 4}});
    EXPECT_EQ(runSync(agents().executeChatJson("claude-cli", Json::object())).error, QStringLiteral("cli exit 4"));

    agents().setRunLimitMs(1000);
    plan("codex", Json{{"sleep", 30}});
    // The coroutine writes here by reference, so the test has to wait for the value before it
    // returns.
    std::optional<ChatJsonResult> late;
    // Started in the background instead of with runSync, because the test has to move the clock
    // while the call is still waiting.
    spawnGuarded(
        [&late]() -> QCoro::Task<> {
            late = co_await AiHostService::instance().agentJobs().executeChatJson("codex-cli", Json::object());
        },
        QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return seen("codex").is_object() && seen("codex")["argv"].size() == 11; }, 8000));
    // Moves past the limit and the kill grace as well, so the answer may come as late as the end
    // of the grace period.
    advance(1000 + ToolRunner::kKillGraceMs, 500);
    ASSERT_TRUE(waitUntil([&] { return late.has_value(); }));
    ASSERT_TRUE(late->error);
    // On this path a timeout has its own text, whereas over the hub the same Codex timeout reads
    // "login_required".
    EXPECT_TRUE(late->error->startsWith("TimeoutException")) << late->error->toStdString();
    EXPECT_NE(::kill(pid_t(seen("codex")["pid"].get<int>()), 0), 0);
    EXPECT_TRUE(answers().isEmpty()) << "the data channel sends nothing over the hub";
}

// --- reading Codex's answer ---------------------------------------------------------------

TEST(CodexAnswerTest, TheFileThenTheEventsThenThePlainOutput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int files = 0;
    // Each call writes a new file, "a1.txt", "a2.txt" and so on, closed before its path is
    // returned. The files all exist by the time the loop reads them.
    const auto file = [&](const char* text) {
        const QString path = dir.filePath(QStringLiteral("a%1.txt").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    };
    // Plain output without events: the answer starts after the line "codex" and ends before
    // "tokens used". Inner line breaks and the indent of the second line are kept.
    const QString banner = QStringLiteral("OpenAI Codex v1\nworkdir: /x\nmodel: m\n--------\n[2025-01-01T00] x\ncodex\n"
                                          "answer line\n  second line\ntokens used\n9\n");
    struct Case {
        QString answerFile;
        QString output;
        const char* answer;
    };
    // A file with text wins over any output, while an empty, blank or missing one falls through to
    // it. Among the events the last message wins, so "two" replaces "one", and broken lines and
    // reasoning items are passed over. A banner with nothing after "codex" gives an empty answer,
    // not the banner itself.
    const QList<Case> cases = {
        {file("  Hi  "), QStringLiteral("ignored"), "Hi"},
        {file(""), QStringLiteral("{\"item\":{\"type\":\"agent_message\",\"text\":\"Hi\"}}\n"), "Hi"},
        {file("   \n"),
         QStringLiteral("{\"type\":\"message\",\"content\":\"one\"}\nnot json {\n{\"item\":{\"type\":\"reasoning\","
                        "\"text\":\"no\"}}\n{\"type\":\"assistant\",\"message\":\" two \"}\n"),
         "two"},
        {dir.filePath(QStringLiteral("missing.txt")), banner, "answer line\n  second line"},
        {QString(), QStringLiteral("OpenAI Codex v1\nuser\nthinking\ncodex\n"), ""},
        {QString(), QStringLiteral("  plain words  \n"), "plain words"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractCodexAnswer(c.output, c.answerFile), QString::fromUtf8(c.answer)) << c.output.toStdString();
    // An event with empty text counts as no answer at all, which differs from an answer that is
    // empty.
    EXPECT_FALSE(codexAnswerFromJsonl(QStringLiteral("{\"type\":\"agent_message\",\"text\":\"\"}")));

    // Claude's one object: only the boolean true means signed out.
    EXPECT_EQ(readClaudeAnswer(QStringLiteral(R"({"is_error":true,"result":"x"})")).error,
              QStringLiteral("login_required"));
    EXPECT_EQ(readClaudeAnswer(QStringLiteral(R"({"is_error":"true","result":"x"})")).answer, QStringLiteral("x"));
    // A result that is not a string is handed on as its compact JSON text.
    EXPECT_EQ(readClaudeAnswer(QStringLiteral(R"({"result":{"a":1}})")).answer, QStringLiteral(R"({"a":1})"));
    EXPECT_TRUE(readClaudeAnswer(QStringLiteral("[]")).error);
}

}  // namespace
}  // namespace casoru
