#pragma once
// The readers of what a command-line agent answers: Claude Code's JSON, and
// Codex CLI's answer file, event lines and plain output. The agent prints
// what its model wrote, so none of it is trusted to have any shape.
//
//   ClaudeAnswer a = readClaudeAnswer(stdoutText);    // a.error: "login_required" or why it is no answer
//   QString text = extractCodexAnswer(stdoutText, answerFilePath);

#include <QString>

#include <optional>

namespace casoru {

// An agent's answer is text for a chat; far past this it is not one.
inline constexpr qint64 kMaxAgentAnswerBytes = 16 * 1024 * 1024;

struct ClaudeAnswer {
    std::optional<QString> error;
    QString answer;
};

// Claude Code's one JSON object: "result" is the answer; "is_error" true
// means it is not signed in. Output that is not a JSON object gives the
// decoding failure's text.
ClaudeAnswer readClaudeAnswer(const QString& output);

// The answer of a Codex run that exited with 0: the answer file first,
// then the last agent message of its event lines, then its plain output.
QString extractCodexAnswer(const QString& output, const QString& answerFile);
std::optional<QString> codexAnswerFromJsonl(const QString& output);
QString stripCodexBanner(const QString& output);

}  // namespace casoru
