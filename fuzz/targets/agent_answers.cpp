// What a command-line agent prints (its model's words, in whatever shape):
// Claude's JSON gives an answer or one error, and Codex's output gives a
// trimmed answer that is never made up of its banner lines.
#include <QTemporaryDir>

#include "app/features/ai_host/data/host_agent_readers.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(agent_answers)
{
    casoru::fuzz::Input in(data, size);
    const quint8 mode = in.byte();
    const QString output = in.restText();

    const casoru::ClaudeAnswer claude = casoru::readClaudeAnswer(output);
    CASORU_FUZZ_CHECK(!claude.error || claude.answer.isEmpty());
    CASORU_FUZZ_CHECK(!claude.error || !claude.error->isEmpty());

    const std::optional<QString> fromEvents = casoru::codexAnswerFromJsonl(output);
    CASORU_FUZZ_CHECK(!fromEvents || !fromEvents->isEmpty());
    const QString stripped = casoru::stripCodexBanner(output);
    CASORU_FUZZ_CHECK(stripped == stripped.trimmed());
    CASORU_FUZZ_CHECK(!stripped.startsWith(QLatin1String("OpenAI Codex"), Qt::CaseInsensitive));

    // With an answer file of the first part's text (or none), the answer is
    // trimmed and never longer than what it came from.
    QString file;
    QTemporaryDir dir;
    if (mode % 2 == 1 && dir.isValid()) {
        file = dir.filePath(QStringLiteral("answer.txt"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(output.left(output.size() / 2).toUtf8());
    }
    const QString answer = casoru::extractCodexAnswer(output, file);
    CASORU_FUZZ_CHECK(answer == answer.trimmed());
    return 0;
}
