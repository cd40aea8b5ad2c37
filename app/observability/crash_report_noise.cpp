/*
 * Decides whether a failure is ordinary connection or session loss that stays out of the crash
 * reports. Both the check on a bare error and the one on a finished event look at the error kind
 * first, then search the joined texts for known phrases. An uncaught error meets both checks, the
 * second time without its stack trace.
 */
#include "app/observability/crash_report_noise.h"

#include "app/observability/crash_event.h"

namespace casoru {

const QStringList& expectedNoiseEntries()
{
    // Entries must be written in lower case: only the searched text is lowered, so a capital
    // letter here would never match.
    static const QStringList entries = {
        QStringLiteral("noconnectionexception"),
        QStringLiteral("mqttws2connection"),
        QStringLiteral("connection unexpectedly closed"),
        QStringLiteral("bad file descriptor"),
        QStringLiteral("socketexception"),
        QStringLiteral("connection reset"),
        QStringLiteral("connection closed"),
        QStringLiteral("connection refused"),
        QStringLiteral("software caused connection abort"),
        QStringLiteral("broken pipe"),
        QStringLiteral("handshakeexception"),
        QStringLiteral("operation timed out"),
        QStringLiteral("timeoutexception"),
        QStringLiteral("future not completed"),
    };
    return entries;
}

bool isExpectedNoiseSentryEvent(const QString& text)
{
    const QString lower = text.toLower();
    for (const QString& entry : expectedNoiseEntries()) {
        if (lower.contains(entry))
            return true;
    }
    // "401" alone could be part of an id or a port, so both words are required, though they may
    // stand apart in the text.
    if (lower.contains(QLatin1String("401")) && lower.contains(QLatin1String("unauthorized")))
        return true;
    return lower.contains(QLatin1String("missing refresh token"));
}

QString combineSentryEventText(const std::optional<QString>& message, const std::optional<QString>& throwable,
                               const QStringList& exceptions)
{
    QStringList parts;
    // The thrown object's text leads the result although it is the second parameter.
    if (throwable && !throwable->isEmpty())
        parts << *throwable;
    if (message && !message->isEmpty())
        parts << *message;
    for (const QString& e : exceptions) {
        if (!e.isEmpty())
            parts << e;
    }
    return parts.join(QLatin1Char(' '));
}

bool shouldCaptureDirectSentryError(const CapturedError& error, const QString& stackTrace)
{
    if (isConnectionNoiseKind(error.kind))
        return false;
    // The stack trace takes the message slot, so the joined text reads error text first, then
    // trace.
    return !isExpectedNoiseSentryEvent(combineSentryEventText(stackTrace, error.text));
}

bool shouldSendSentryEventText(const QString& eventText, bool appReported)
{
    Q_UNUSED(appReported);  // app-reported noise is dropped as well
    return !isExpectedNoiseSentryEvent(eventText);
}

bool shouldSendCrashEvent(const CrashEvent& event)
{
    QStringList exceptionTexts;
    for (const ExceptionEntry& e : event.exceptions) {
        // One entry of a connection kind drops the whole event, even if other entries are not
        // noise.
        if (isConnectionNoiseKind(e.kind))
            return false;
        exceptionTexts << e.type + QLatin1Char(' ') + e.value;
    }
    const QString text = combineSentryEventText(event.message, event.throwableText, exceptionTexts);
    return shouldSendSentryEventText(text, event.tag(QStringLiteral("app_reported")) == QLatin1String("true"));
}

}  // namespace casoru
