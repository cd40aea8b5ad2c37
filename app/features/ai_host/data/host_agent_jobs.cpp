/*
 * Turns one chat request into one run of a command-line agent, and the way that run ended into hub
 * messages or a returned result. runCliAgent and executeChatJson both go through runAgent, which
 * finds the program, composes the prompt, starts the process and records the end in a Run; they
 * differ in how they translate it. A correlation id makes a run cancellable: its kill is
 * registered with the shared chat jobs while the process runs. Because this object can be
 * destroyed during a wait, runAgent and runCliAgent hold a QPointer and test it before touching
 * members again.
 */
#include "app/features/ai_host/data/host_agent_jobs.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <exception>
#include <memory>

#include "app/core/spawn.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_agent_readers.h"
#include "app/features/ai_host/data/host_chat_readers.h"
#include "app/features/ai_host/data/host_error_codes.h"
#include "app/platform/app_paths.h"
#include "app/platform/tool_runner.h"

namespace casoru {
namespace {

using AgentJson = HostAgentJobs::Json;

// A string comes back bare, without its JSON quotes; any other value becomes compact JSON, so
// content given as a list of parts reaches the agent as that list's JSON text. The replace handler
// mends broken UTF-8, on which dump would otherwise throw.
QString agentText(const AgentJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, AgentJson::error_handler_t::replace));
}

}  // namespace

// How one run of an agent ended.
struct HostAgentJobs::Run {
    enum class End { notFound, failed, exited, timedOut, cancelled };
    // The early returns of runAgent rely on this default: a step that goes wrong only fills
    // failure and leaves.
    End end = End::failed;
    int exitCode = -1;
    QString output;
    QString failure;      // for failed
    QString codexAnswer;  // for a Codex run that exited with 0
};

QString AgentPrompt::codexPrompt() const
{
    // Without context the turn goes out alone, with no separator in front. With system text "Be
    // brief" and the turn "Hi" the result is "Be brief\n---\nHi".
    if (contextParts.isEmpty())
        return prompt;
    return context() + QStringLiteral("\n---\n") + prompt;
}

HostAgentJobs::HostAgentJobs(HostChatJobs& chat, QObject* parent) : QObject(parent), chat_(chat) {}

// Splits the messages by role. For system S, user A, assistant B, user C it gives systemText "S",
// prompt "C" and history "User: A\n\nAssistant: B".
AgentPrompt HostAgentJobs::composePrompt(const Json& request)
{
    AgentPrompt p;
    // Stands in when the request has no messages array, so the code below runs unchanged and
    // yields an empty prompt.
    const Json empty = Json::array();
    const Json* messages = &empty;
    if (request.is_object()) {
        const auto it = request.find("messages");
        if (it != request.end() && it->is_array())
            messages = &*it;
    }
    const auto contentOf = [](const Json& m) -> QString {
        if (!m.is_object())
            return agentText(m);
        const auto c = m.find("content");
        return c == m.end() || c->is_null() ? QString() : agentText(*c);
    };
    // A missing or non-string role reads as empty, which makes the message an ordinary turn
    // labelled "User: " in the history.
    const auto roleOf = [](const Json& m) -> QString {
        if (!m.is_object())
            return {};
        const auto r = m.find("role");
        return r == m.end() || !r->is_string() ? QString() : QString::fromStdString(r->get<std::string>());
    };
    QStringList system;
    // These point into the request's own array, which outlives them because the request is only
    // read here.
    QList<const Json*> turns;
    for (const Json& m : *messages) {
        if (roleOf(m) == QLatin1String("system"))
            system.append(contentOf(m));
        else
            turns.append(&m);
    }
    p.systemText = system.join(QStringLiteral("\n\n"));
    // The last turn is the prompt whatever its role, even when it is an assistant's.
    p.prompt = turns.isEmpty() ? QString() : contentOf(*turns.last());
    if (turns.size() >= 2) {
        QStringList lines;
        // Stops one short of the end: the last turn is already the prompt and would otherwise be
        // asked twice.
        for (qsizetype i = 0; i + 1 < turns.size(); ++i) {
            const Json& m = *turns[i];
            lines.append(
                (roleOf(m) == QLatin1String("assistant") ? QStringLiteral("Assistant: ") : QStringLiteral("User: ")) +
                contentOf(m));
        }
        p.history = lines.join(QStringLiteral("\n\n"));
    }
    if (!p.systemText.trimmed().isEmpty())
        p.contextParts.append(p.systemText.trimmed());
    if (!p.history.trimmed().isEmpty())
        p.contextParts.append(QStringLiteral("# Conversation so far\n") + p.history);
    return p;
}

QStringList HostAgentJobs::claudeArguments(const AgentPrompt& prompt)
{
    // "-p" without a value reads the prompt from standard input: a prompt
    // beginning with "-" is never taken for an option, and it stays out of
    // the process list.
    QStringList args{QStringLiteral("-p"), QStringLiteral("--output-format"), QStringLiteral("json"),
                     QStringLiteral("--tools"), QString()};
    // System text and history travel as an addition to the system prompt. The turn itself is not
    // among the arguments; runAgent writes it to standard input.
    if (!prompt.contextParts.isEmpty())
        args << QStringLiteral("--append-system-prompt") << prompt.context();
    return args;
}

QStringList HostAgentJobs::codexArguments(const AgentPrompt& prompt, const QString& answerFile)
{
    // The file after "-o" is the one extractCodexAnswer reads first. Options have to stay ahead of
    // "--".
    return {QStringLiteral("exec"), QStringLiteral("--sandbox"), QStringLiteral("read-only"),
            QStringLiteral("--skip-git-repo-check"), QStringLiteral("--color"), QStringLiteral("never"),
            QStringLiteral("--json"), QStringLiteral("-o"), answerFile,
            // Whatever follows is the prompt, even text that looks like an option.
            QStringLiteral("--"), prompt.codexPrompt()};
}

// The parameters are taken by value because a coroutine outlives the call expression; references
// could dangle after the first wait.
QCoro::Task<HostAgentJobs::Run> HostAgentJobs::runAgent(QString backend, Json request,
                                                        std::optional<QString> correlationId)
{
    QPointer<HostAgentJobs> self(this);
    const bool codex = backend == QLatin1String("codex-cli");
    ExecutableFinder& finder = ExecutableFinder::instance();
    std::optional<QString> program;
    if (codex)
        program = co_await finder.findCodexBin();
    else
        program = co_await finder.findClaudeBin();
    Run run;
    // An owner destroyed during the search ends the same way as a missing program.
    if (!self || !program) {
        run.end = Run::End::notFound;
        co_return run;
    }
    const AgentPrompt prompt = composePrompt(request);

    ToolCommand command;
    command.program = *program;
    command.timeLimitMs = runLimitMs_;
    command.maxOutputBytes = kMaxAgentAnswerBytes;
    // A hub job is killed at its limit, as a cancel kills it; the data
    // channel's run gets the usual time to end on its own first.
    if (correlationId)
        command.killGraceMs = 0;
    // Declared out here so that the folder lasts to the end of the coroutine. Its destructor
    // deletes the answer file too, so the answer has to be read before returning.
    std::unique_ptr<QTemporaryDir> folder;
    QString answerFile;
    if (codex) {
        const QString cache = AppPaths::cacheDir();
        AppPaths::ensurePrivateDir(cache);
        // The X characters are replaced by random ones, giving runs side by side separate folders.
        folder = std::make_unique<QTemporaryDir>(QDir(cache).filePath(QStringLiteral("codex-XXXXXX")));
        if (!folder->isValid()) {
            run.failure = QStringLiteral("FileSystemException: no private folder for the answer (") +
                folder->errorString() + QLatin1Char(')');
            co_return run;
        }
        answerFile = folder->filePath(QStringLiteral("answer.txt"));
        QFile made(answerFile);
        // NewOnly refuses a file that already exists, so the one opened here was created here.
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            run.failure = QStringLiteral("FileSystemException: ") + made.errorString();
            co_return run;
        }
        made.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        made.close();
        command.arguments = codexArguments(prompt, answerFile);
        // Codex reads more prompt from an input that is not a terminal, to
        // its end: an input left open would hold the run until its limit.
        command.standardInput = QByteArray();
    } else {
        command.arguments = claudeArguments(prompt);
        command.standardInput = prompt.prompt.toUtf8();
    }

    // Shared by the command, the cancel callback and this coroutine, so it stays valid whichever
    // of them lets go last.
    auto kill = std::make_shared<ToolKill>();
    command.kill = kill;
    std::optional<quint64> cancelSerial;
    if (correlationId)
        cancelSerial = chat_.addCancel(*correlationId, [kill] { kill->kill(); });

    std::optional<ToolResult> result;
    try {
        // A throw leaves result empty; the test further down then returns the failed Run with this
        // text.
        result = co_await ToolRunner::run(std::move(command));
    } catch (...) {
        run.failure = describeException(std::current_exception());
    }
    // chat_ is a member, so with the owner gone even the cancel entry is left alone.
    if (!self)
        co_return run;
    // The serial limits the removal to this run's own entry, in case the id was registered again
    // meanwhile.
    if (cancelSerial)
        chat_.removeCancel(*correlationId, *cancelSerial);
    // Tested before the result, since a killed process may also surface as an exception or an exit
    // code. The cancel takes precedence over both.
    if (kill->isKilled()) {
        run.end = Run::End::cancelled;
        co_return run;
    }
    if (!result)
        co_return run;
    run.output = result->standardOutputText();
    if (result->timedOut) {
        run.end = Run::End::timedOut;
        co_return run;
    }
    run.end = Run::End::exited;
    run.exitCode = result->exitCode;
    // Read now, while the temporary folder still exists.
    if (codex && run.exitCode == 0)
        run.codexAnswer = extractCodexAnswer(run.output, answerFile);
    co_return run;
}

QCoro::Task<> HostAgentJobs::runCliAgent(QString correlationId, QString backend, Json request)
{
    QPointer<HostAgentJobs> self(this);
    const bool codex = backend == QLatin1String("codex-cli");
    const Run run = co_await runAgent(backend, std::move(request), correlationId);
    // After a cancel the job falls silent: neither ChatComplete nor ChatError goes out.
    if (!self || run.end == Run::End::cancelled)
        co_return;
    std::optional<QString> answer;
    QString error;
    switch (run.end) {
    case Run::End::notFound: error = QString::fromLatin1(HostErrorCodes::kLoginRequired); break;
    case Run::End::failed: error = run.failure; break;
    case Run::End::timedOut:
        // A Codex run that hits its limit is answered as a missing sign-in, just like a non-zero
        // exit; a Claude run gets the exit error with -1.
        error = codex ? QString::fromLatin1(HostErrorCodes::kLoginRequired) : HostErrorCodes::cliExit(-1);
        break;
    case Run::End::cancelled: break;
    case Run::End::exited:
        if (run.exitCode != 0) {
            error = codex ? QString::fromLatin1(HostErrorCodes::kLoginRequired) : HostErrorCodes::cliExit(run.exitCode);
        } else if (codex) {
            answer = run.codexAnswer;
        } else {
            // Exit code 0 is not enough for Claude: its JSON can still report an error.
            const ClaudeAnswer read = readClaudeAnswer(run.output);
            if (read.error)
                error = *read.error;
            else
                answer = read.answer;
        }
        break;
    }
    // The test is for an absent answer, not an empty one; an agent that exits well with no text
    // still completes the chat.
    if (!answer) {
        co_await chat_.sendError(correlationId, error);
        co_return;
    }
    // co_await is not allowed inside a catch block, so the text is carried out and sent
    // afterwards.
    QString failure;
    try {
        co_await chat_.send(QStringLiteral("ChatComplete"), correlationId,
                            QString::fromStdString(completionAnswer(*answer)));
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!failure.isEmpty() && self)
        co_await chat_.sendError(correlationId, failure);
}

QCoro::Task<ChatJsonResult> HostAgentJobs::executeChatJson(QString backend, Json request)
{
    const bool codex = backend == QLatin1String("codex-cli");
    // Without a correlation id no cancel is registered, and the process keeps the default grace
    // time when its limit is reached.
    const Run run = co_await runAgent(backend, std::move(request), std::nullopt);
    ChatJsonResult out;
    switch (run.end) {
    case Run::End::notFound: out.error = QString::fromLatin1(HostErrorCodes::kLoginRequired); break;
    case Run::End::failed: out.error = run.failure; break;
    case Run::End::cancelled:
    case Run::End::timedOut:
        // Integer division gives whole seconds: the default 150000 ms reads as "150 s".
        out.error = QStringLiteral("TimeoutException: the agent did not answer within %1 s").arg(runLimitMs_ / 1000);
        break;
    case Run::End::exited:
        if (run.exitCode != 0) {
            out.error =
                codex ? QString::fromLatin1(HostErrorCodes::kLoginRequired) : HostErrorCodes::cliExit(run.exitCode);
        } else if (codex) {
            out.json = QString::fromStdString(completionAnswer(run.codexAnswer));
        } else {
            const ClaudeAnswer read = readClaudeAnswer(run.output);
            if (read.error)
                out.error = read.error;
            else
                out.json = QString::fromStdString(completionAnswer(read.answer));
        }
        break;
    }
    co_return out;
}

}  // namespace casoru
