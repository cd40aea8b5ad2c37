/*
 * Gives a debug line first to the newest live capture and then to the one current hook, and feeds
 * Qt's debug and info messages into the same path. The shared state sits in function-local statics
 * behind accessors, so it is initialised on first use, whatever the order of static
 * initialisation. Captures are chained through previous_ and must end in the reverse order of
 * their creation.
 */
#include "app/core/debug_print.h"

#include <QtGlobal>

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

QtMessageHandler& previousQtHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

bool& qtHandlerInstalled()
{
    static bool installed = false;
    return installed;
}

void qtMessageToDebugPrint(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static bool inside = false;
    if ((type == QtDebugMsg || type == QtInfoMsg) && !inside) {
        inside = true;  // a hook that itself uses qDebug must not loop
        debugPrint(message);
        inside = false;
        return;
    }
    // Reached by warnings and worse, and by debug messages sent while a hook is already running.
    if (QtMessageHandler previous = previousQtHandler())
        previous(type, context, message);
    else
        writeToStderr(qFormatLogMessage(type, context, message));
}

}  // namespace

DebugPrintHook defaultDebugPrintHook()
{
    return writeToStderr;
}

void routeQtDebugMessagesToDebugPrint()
{
    // A second installation would return qtMessageToDebugPrint itself as the previous handler, and
    // a warning would then call it without end.
    if (qtHandlerInstalled())
        return;
    qtHandlerInstalled() = true;
    previousQtHandler() = qInstallMessageHandler(qtMessageToDebugPrint);
}

void debugPrint(const QString& line)
{
    if (ScopedDebugCapture* capture = currentCapture())
        capture->lines_.append(line);
    // An empty hook means discard; calling an empty std::function would throw.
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
    // The routing stays in place after the capture ends; only the capture pointer is restored.
    routeQtDebugMessagesToDebugPrint();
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
