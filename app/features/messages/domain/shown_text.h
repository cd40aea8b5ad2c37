#pragma once
// A message text as a bubble or a row shows it: at most kShownTextChars
// characters, a longer one cut there and ended with "…". Laying out a text
// of a megabyte would hold the UI thread for seconds; the record keeps the
// whole text (copy and forward take it from there).
//
//   bubble.body = shownText(text(message, "body"));

#include <QString>

namespace casoru::messages {

inline constexpr qsizetype kShownTextChars = 4000;

inline QString shownText(const QString& text, qsizetype limit = kShownTextChars)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // Never half of a character written as two UTF-16 units.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

}  // namespace casoru::messages
