#pragma once
// The application's debug-print hook. Every bracketed log line ("[App] …",
// "[Nav] …", "[Uncaught] …") goes through debugPrint(). Until start-up
// silences it, the hook writes to standard error; start-up replaces it with one
// that discards every line, so nothing that reaches it is kept. What must
// survive goes to the diagnostic log or the error reports instead.
//
// Tests read the lines through ScopedDebugCapture.

#include <QString>
#include <QStringList>

#include <functional>

namespace casoru {

using DebugPrintHook = std::function<void(const QString& line)>;

// Hands one line to the current hook. Must be called on the UI thread.
void debugPrint(const QString& line);

// Replaces the hook and answers the previous one. An empty hook discards.
DebugPrintHook setDebugPrintHook(DebugPrintHook hook);

// Installs the hook that discards every line (start-up does this first).
void silenceDebugPrint();
// The hook that writes to standard error, for restoring it.
DebugPrintHook defaultDebugPrintHook();

// Sends Qt's debug and info messages (qDebug, qInfo) through debugPrint too,
// so they are silenced and captured like the rest; warnings and worse keep
// going to Qt's previous handler. Start-up calls it once.
void routeQtDebugMessagesToDebugPrint();

// Collects every debug line for as long as it lives (qDebug and qInfo
// messages included). Lines are kept even when start-up silences the hook in
// between: the capture sits below the hook, not in it.
class ScopedDebugCapture {
public:
    ScopedDebugCapture();
    ~ScopedDebugCapture();
    ScopedDebugCapture(const ScopedDebugCapture&) = delete;
    ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    // Lines that contain `part`.
    QStringList matching(const QString& part) const;
    bool contains(const QString& part) const { return !matching(part).isEmpty(); }
    void clear() { lines_.clear(); }

private:
    friend void debugPrint(const QString& line);
    QStringList lines_;
    ScopedDebugCapture* previous_ = nullptr;
};

}  // namespace casoru
