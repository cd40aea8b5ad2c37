#pragma once
// Our client of the crash-report service: keeps the breadcrumb trail, builds
// events, runs the before-send filter and posts each event as an envelope
// over HTTPS to the ingest named by the project address (DSN). With an empty
// or invalid address it is disabled and sends nothing.
//
//   CrashReporter::instance().init(crashReporterOptionsFor(dsn, isStaging));
//   QString id = co_await CrashReporter::instance().captureMessage(text, ReportLevel::info);
//
// A capture answers the event id once the ingest accepted the event, and the
// empty id (32 zeros) when it was dropped, the reporter is disabled, or the
// ingest refused it, failed or did not answer in time.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/observability/crash_event.h"
#include "app/observability/error_kind.h"

class QNetworkAccessManager;

namespace casoru {

struct CrashReporterOptions {
    QString dsn;
    QString environment = QStringLiteral("production");
    QString release;
    double tracesSampleRate = 0.0;
    bool debug = false;
    int maxBreadcrumbs = 100;
    // Answers false to drop the event; none sends everything.
    std::function<bool(const CrashEvent&)> beforeSend;
};

// The application's options: the given address, "staging" or "production",
// trace sample rate 0.2, debug output off, 200 breadcrumbs and the noise
// filter as before-send.
CrashReporterOptions crashReporterOptionsFor(const QString& dsn, bool isStaging);

class CrashReporter : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultSendTimeoutMs = 30000;

    explicit CrashReporter(QObject* parent = nullptr);
    ~CrashReporter() override;

    static CrashReporter& instance();
    static QString emptyEventId();

    // Takes the options; the breadcrumb trail keeps its newest entries up to
    // the new limit. Then runs appRunner, when given, whether or not the
    // address was usable.
    void init(CrashReporterOptions options, const std::function<void()>& appRunner = {});
    // Disabled again, trail cleared.
    void close();
    bool isEnabled() const { return dsn_.has_value(); }
    const CrashReporterOptions& options() const { return options_; }
    const TraceContext& traceContext() const { return trace_; }

    // The client that posts envelopes; by default one of our own. Not owned.
    void setNetworkAccessManager(QNetworkAccessManager* nam);

    // Kept only while enabled; a missing time stamp becomes the present moment.
    void addBreadcrumb(Breadcrumb crumb);
    std::vector<Breadcrumb> breadcrumbs() const { return trail_.snapshot(); }

    // handled: false for errors nothing caught (the error guard).
    QCoro::Task<QString> captureException(CapturedError error, QString stackTrace, CrashScope scope = {},
                                          bool handled = true, qint64 timeoutMs = kDefaultSendTimeoutMs);
    QCoro::Task<QString> captureMessage(QString message, ReportLevel level, CrashScope scope = {},
                                        qint64 timeoutMs = kDefaultSendTimeoutMs);

private:
    CrashEvent newEvent(const CrashScope& scope) const;
    QCoro::Task<QString> deliver(CrashEvent event, qint64 timeoutMs);
    QNetworkAccessManager* nam();

    CrashReporterOptions options_;
    std::optional<Dsn> dsn_;
    TraceContext trace_;
    BreadcrumbRing trail_{100};
    QPointer<QNetworkAccessManager> nam_;
    QNetworkAccessManager* ownNam_ = nullptr;
};

}  // namespace casoru
