#pragma once
// The local AI runner: one long-lived Python child (our script
// assets/scripts/local_ai_runner.py, copied to
// <support>/local_ai_runner/local_ai_runner.py at every start) that serves
// this computer's AI detector jobs for the signed-in user. The splash starts
// it once a session is usable; the AI detector screen's "AI Runner" tab
// shows its status and log and runs, stops and clears it.
//
//   co_await runner.startIfNeeded();        // once per session; ends when the child ends
//   runner.stop();                          // "Stopped"
//   co_await runner.restart();              // stop, then a forced start
//
// The command line carries the user id, the API base and the user's camera
// ids; the service token and the access token go in the child's environment
// (CASORU_RUNNER_TOKEN, CASORU_RUNNER_AUTH_TOKEN), never on the command line,
// which every local user can read.
//
// Every start and every stop opens a new generation: a child that was
// stopped or replaced, or a start that was overtaken, changes nothing when it
// ends. Sign-out and an account switch stop the runner and let the next
// session start it again (stopForAccountChange).
//
// Output of both streams is decoded as UTF-8 (a broken sequence becomes a
// replacement character; nothing is lost) and split into lines; blank lines
// are dropped; the log keeps the newest 500 lines.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QProcess;

namespace casoru {

struct FaceWaitSlot;

class LocalAiRunnerService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application's one runner, reached through a screen's state")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(QStringList logs READ logs NOTIFY logsChanged)
    // The log as the tab shows it: the lines joined with "\n", or "No logs yet.".
    Q_PROPERTY(QString logText READ logText NOTIFY logsChanged)

public:
    static constexpr int kMaxLogLines = 500;
    // How long a stopped child has to end before it is killed.
    static constexpr qint64 kStopGraceMs = 3000;
    static constexpr const char* kTokenVariable = "CASORU_RUNNER_TOKEN";
    static constexpr const char* kAuthTokenVariable = "CASORU_RUNNER_AUTH_TOKEN";

    static LocalAiRunnerService& instance();
    explicit LocalAiRunnerService(QObject* parent = nullptr);
    ~LocalAiRunnerService() override;

    QString status() const { return status_; }
    bool isRunning() const { return running_; }
    QStringList logs() const { return logs_; }
    QString logText() const;
    bool hasProcess() const;
    qint64 processId() const;

    // Starts the runner when forced or not yet started in this session;
    // completes when that start ends (after a start, when the child ends).
    QCoro::Task<> startIfNeeded(bool force = false);
    // Ends the current child (or a start under way): "Stopped".
    Q_INVOKABLE void stop();
    QCoro::Task<> restart();
    // "Run": a restart nobody waits for.
    Q_INVOKABLE void run();
    Q_INVOKABLE void clearLogs();

    // Sign-out and account switch: stops the runner and lets the next
    // session's first start run it again.
    void stopForAccountChange();

    // Steps, public for their tests.
    void handleOutputChunk(const QString& piece);
    void appendLog(const QString& line);
    // The copied script; empty (and the reason logged) on failure.
    QString ensureRunnerScript();
    static QString scriptPath();
    // Read from the cameras screen's cache, "cameras:<userId>".
    static QCoro::Task<QStringList> loadCachedCameraIds(QString userId);

    // Tests: copy this file instead of the application's script.
    void setScriptSourceForTests(const QString& path) { scriptSource_ = path; }

signals:
    void statusChanged();
    void runningChanged();
    void logsChanged();

private:
    QCoro::Task<> startRunner();
    // Everything up to the running child; its exit slot, or none when the
    // start ended early (its status set) or was overtaken.
    QCoro::Task<std::shared_ptr<FaceWaitSlot>> launch(quint64 generation);
    void setStatus(const QString& status);
    void setRunning(bool running);
    void readOutput(quint64 generation, bool standardError);
    void childEnded(quint64 generation, int exitCode);
    void release(QProcess* process);
    void settleExit();

    QStringList logs_;
    bool running_ = false;
    QString status_ = QStringLiteral("Idle");
    QPointer<QProcess> current_;
    quint64 generation_ = 0;
    bool started_ = false;
    QString pending_;
    QStringDecoder stdoutDecoder_{QStringDecoder::Utf8};
    QStringDecoder stderrDecoder_{QStringDecoder::Utf8};
    // The running start waits here for its child to end.
    std::shared_ptr<FaceWaitSlot> exitSlot_;
    QString scriptSource_;
};

}  // namespace casoru
