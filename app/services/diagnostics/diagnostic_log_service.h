#pragma once
// The diagnostic log: noteworthy events (uncaught errors, toolkit errors,
// forced logouts, telemetry anomalies, loss of the network...) become one
// JSON record each and go to the crash reporter or to the backend's log
// ingest (POST "/ClientLogs/ingest" on the API base, no bearer token). What
// cannot be delivered waits in "diagnostics/offline_logs.jsonl" under the
// support folder and is flushed when the connection comes back.
//
//   spawnGuarded(DiagnosticLogService::instance().logAnomaly("warn", "…", "auth.forced_logout"));
//   DiagnosticLogService::instance().onConnectionModeChanged(ConnMode::online);  // the connectivity controller
//
// Nothing here ever fails its caller; the worst outcome is a lost record.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/observability/error_kind.h"
#include "app/platform/conn_mode.h"

namespace casoru {

class CrashReporter;
class DiagnosticBuffer;

class DiagnosticLogService : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 100;
    static constexpr qint64 kAttemptTimeoutMs = 8000;

    // Posts a JSON body and answers the HTTP status, 0 without an answer.
    using PostJson = std::function<QCoro::Task<int>(QUrl url, QByteArray body, qint64 timeoutMs)>;
    using UserIdReader = std::function<QCoro::Task<std::optional<QString>>()>;

    // Where the service reads its surroundings; each empty member takes the
    // application's own.
    struct Deps {
        std::function<QString()> supportDir;
        std::function<QString()> apiBaseUrl;
        std::function<QString()> environmentName;
        UserIdReader readUserId;
        PostJson post;
        CrashReporter* crashReporter = nullptr;
        // The mode until the first change notification arrives.
        std::function<std::optional<ConnMode>()> initialMode;
    };

    // The application's own surroundings that live above this layer (the
    // signed-in user, the connection mode, the certificate-checking ingest
    // client); start-up hands them over before the first service is made.
    // Called once per service for the members its own Deps leave empty.
    static void setApplicationDeps(std::function<Deps()> make);

    static DiagnosticLogService& instance();
    DiagnosticLogService();
    explicit DiagnosticLogService(Deps deps, QObject* parent = nullptr);
    ~DiagnosticLogService() override;

    // message: a text, or a JSON map (masked entry by entry). stackTrace and
    // tag: empty for none. extra: a JSON object, or null for none.
    QCoro::Task<> log(QString level, nlohmann::ordered_json message, QString stackTrace, QString tag,
                      std::optional<CapturedError> error = std::nullopt, nlohmann::ordered_json extra = nullptr,
                      bool preferSentry = true);
    QCoro::Task<> logAnomaly(QString level, QString message, QString tag, nlohmann::ordered_json extra = nullptr);
    // An uncaught error: level "fatal", tag "uncaught", not offered to the
    // crash reporter (the error guard reports it there itself).
    QCoro::Task<> captureError(CapturedError error, QString stackTrace);
    // An error the UI toolkit reported: level "error", the toolkit library's name as tag.
    QCoro::Task<> captureUiError(QString exceptionText, QString stackTrace, QString library);

    // Once per process: session id, app version, user id, the buffer file
    // (its folder is created), then a flush.
    QCoro::Task<> init();
    // Delivers the buffer when online. A call while a flush runs returns at
    // once and has the running flush go round once more.
    QCoro::Task<> flush();

    // The connectivity controller's change notification. Going online starts
    // a flush; losing the network is logged.
    void onConnectionModeChanged(ConnMode mode);
    std::optional<ConnMode> connectionMode() const { return mode_ ? mode_ : deps_.initialMode(); }

    QString sessionId();
    bool isInitialized() const { return initialized_; }
    bool isFlushing() const { return flushing_; }
    // The buffer file, once init found its folder; empty before.
    QString bufferFilePath() const;
    DiagnosticBuffer* buffer() const { return buffer_.get(); }
    // The ingest address built from the API base.
    QUrl ingestUrl() const;

private:
    QCoro::Task<bool> sendToCrashReporter(nlohmann::ordered_json record, std::optional<CapturedError> error,
                                          QString stackTrace, qint64 timeoutMs);
    QCoro::Task<bool> ship(std::vector<nlohmann::ordered_json> records);
    QCoro::Task<> bufferRecord(nlohmann::ordered_json record);
    QCoro::Task<> refreshUserId();
    QCoro::Task<> deliverBuffer();
    CrashReporter& crashReporter() const;
    bool isOnline() const { return connectionMode() == ConnMode::online; }

    Deps deps_;
    std::unique_ptr<DiagnosticBuffer> buffer_;
    QString sessionId_;
    std::optional<QString> appVersion_;
    std::optional<QString> userId_;
    std::optional<ConnMode> mode_;
    std::optional<ConnMode> previousMode_;
    bool initialized_ = false;
    bool flushing_ = false;
    bool flushAgain_ = false;
};

}  // namespace casoru
