#include "app/core/debug_print.h"

#include <cstdio>

namespace casoru {
namespace {

void writeToStderr(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

DebugPrintHook& currentHook()
{
    static DebugPrintHook hook = writeToStderr;
    return hook;
}

ScopedDebugCapture*& currentCapture()
{
    static ScopedDebugCapture* capture = nullptr;
    return capture;
}

}  // namespace

void debugPrint(const QString& line)
{
    if (ScopedDebugCapture* capture = currentCapture())
        capture->lines_.append(line);
    if (const DebugPrintHook& hook = currentHook())
        hook(line);
}

DebugPrintHook setDebugPrintHook(DebugPrintHook hook)
{
    DebugPrintHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

void silenceDebugPrint()
{
    setDebugPrintHook({});
}

ScopedDebugCapture::ScopedDebugCapture() : previous_(currentCapture())
{
    currentCapture() = this;
}

ScopedDebugCapture::~ScopedDebugCapture()
{
    currentCapture() = previous_;
}

QStringList ScopedDebugCapture::matching(const QString& part) const
{
    QStringList out;
    for (const QString& l : lines_)
        if (l.contains(part))
            out.append(l);
    return out;
}

}  // namespace casoru
