/*
 * Captures the calling thread's stack with backtrace() and writes one numbered line per frame,
 * with C++ names demangled where possible. The result is empty when the symbol texts cannot be
 * obtained.
 */
#include "app/observability/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace casoru {

namespace {

// "module(mangled+0x4c) [0x...]" as "demangled +0x4c", or the line as it is.
QString readableFrame(const char* line)
{
    const std::string text(line);
    const auto open = text.find('(');
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    const auto close = text.find(')', plus == std::string::npos ? 0 : plus);
    // A frame without a symbol, such as "module(+0x1a2b)", has its plus right after the
    // parenthesis and is kept whole.
    if (open == std::string::npos || plus == std::string::npos || close == std::string::npos || plus == open + 1)
        return QString::fromStdString(text);
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    // Names that are not mangled C++, such as main, fail to demangle and are used as they stand.
    const std::string symbol = status == 0 && name ? std::string(name.get()) : mangled;
    return QString::fromStdString(symbol + ' ' + text.substr(plus, close - plus));
}

}  // namespace

QString currentStackTrace(int skip, int maxFrames)
{
    // The extra 1 is this function's own frame. With skip 2 and maxFrames 10, 13 frames are
    // requested and the loop starts at index 3, leaving at most 10.
    const int wanted = std::max(1, maxFrames) + std::max(0, skip) + 1;
    std::vector<void*> frames(static_cast<std::size_t>(wanted));
    const int count = backtrace(frames.data(), wanted);
    // The array and its strings are one allocation, so a single free releases them all.
    std::unique_ptr<char*, decltype(&std::free)> lines(backtrace_symbols(frames.data(), count), &std::free);
    if (!lines)
        return {};
    QString out;
    int shown = 0;
    for (int i = 1 + std::max(0, skip); i < count; ++i) {
        out += QStringLiteral("#%1 ").arg(shown++) + readableFrame(lines.get()[i]) + QLatin1Char('\n');
    }
    out.chop(1);
    return out;
}

}  // namespace casoru
