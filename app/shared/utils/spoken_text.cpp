/*
 * Strips markdown marks and surplus blanks from a text, then shortens it to a sentence end or a
 * fixed length.
 */
#include "app/shared/utils/spoken_text.h"

#include <QRegularExpression>

namespace casoru {

QString concise(const QString& text, int max, int minCut)
{
    static const QRegularExpression marks(QStringLiteral("[*_`#>]"));
    static const QRegularExpression blankLines(QStringLiteral("\\n{2,}"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QString out = text;
    out.remove(marks);
    out.replace(blankLines, QStringLiteral("\n"));
    out.replace(blanks, QStringLiteral(" "));
    out = out.trimmed();
    if (out.size() <= max)
        return out;
    out.truncate(max);
    qsizetype end = -1;
    for (const QChar stop : {QLatin1Char('.'), QLatin1Char('!'), QLatin1Char('?')})
        end = std::max(end, out.lastIndexOf(stop));
    // Without a stop, end stays -1 and the cut at max stands. The mark added below is not counted
    // in max.
    if (end > minCut)
        out.truncate(end + 1);
    return out + QStringLiteral(" \u2026");
}

}  // namespace casoru
