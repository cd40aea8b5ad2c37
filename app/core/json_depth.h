#pragma once
// The one door for JSON text the client does not control (answers of the
// backend, hub records, broker payloads, LAN answers, files read back). A
// hostile document of a few hundred kilobytes of "[[[[..." builds a value
// whose recursive copy, comparison, dump or conversion overflows the stack,
// so nesting is counted in the raw text first, without building anything,
// and a document that nests deeper than kJsonMaxDepth is refused before it
// is parsed.
//
//   QString why;
//   Json value = parseJsonBounded(body, &why);
//   if (value.is_discarded()) report(why);   // not JSON, or nested too deeply

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace casoru {

// No answer, record or file of this system nests deeper than a handful of
// levels; 64 leaves room for any real one.
inline constexpr int kJsonMaxDepth = 64;

// True when no array or object in text nests deeper than maxDepth (brackets
// inside strings do not count). One pass, no allocation.
bool jsonDepthWithin(std::string_view text, int maxDepth = kJsonMaxDepth);
bool jsonDepthWithin(const QByteArray& text, int maxDepth = kJsonMaxDepth);

// The error text a reader gives for a refused document.
QString jsonTooDeepError(int maxDepth = kJsonMaxDepth);

// The parsed value; a discarded value when text is not JSON or nests past
// maxDepth, with the reason in *error. *tooDeep tells the two apart.
nlohmann::ordered_json parseJsonBounded(std::string_view text, QString* error = nullptr, bool* tooDeep = nullptr,
                                        int maxDepth = kJsonMaxDepth);
nlohmann::ordered_json parseJsonBounded(const QByteArray& text, QString* error = nullptr, bool* tooDeep = nullptr,
                                        int maxDepth = kJsonMaxDepth);

}  // namespace casoru
