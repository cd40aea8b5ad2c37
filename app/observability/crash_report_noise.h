#pragma once
// The crash-report noise filter: failures that only say the network or the
// session is gone are expected and must not reach the crash reporter.
//
// Other runtimes named these failures by exception class (SocketException,
// TimeoutException, HandshakeException); our errors carry an ErrorKind
// instead, and transport, time-out and TLS handshake failures count as noise
// by kind. The text list stays for texts that come from elsewhere: a server's
// message, a library's error string, an earlier record.

#include <QString>
#include <QStringList>

#include <optional>

#include "app/observability/error_kind.h"

namespace casoru {

// The lower-cased substrings that mark a text as noise, in order.
const QStringList& expectedNoiseEntries();

bool isExpectedNoiseSentryEvent(const QString& text);

// Joins the throwable text, the message and each exception text with single
// blanks, leaving out the parts that are absent or empty.
QString combineSentryEventText(const std::optional<QString>& message, const std::optional<QString>& throwable,
                               const QStringList& exceptions = {});

// Whether an uncaught error may go to the crash reporter: not when its kind
// is connection noise, nor when its text together with the stack trace is.
bool shouldCaptureDirectSentryError(const CapturedError& error, const QString& stackTrace);

// Whether an event with this text may be sent. Noise is dropped whether or
// not the application reported it itself.
bool shouldSendSentryEventText(const QString& eventText, bool appReported);

struct CrashEvent;

// The crash reporter's before-send filter: the event's text is joined from
// the thrown object's text, the formatted message and each exception entry's
// type and value; the event is dropped when that text is noise or when an
// exception entry is a connection failure by kind.
bool shouldSendCrashEvent(const CrashEvent& event);

}  // namespace casoru
