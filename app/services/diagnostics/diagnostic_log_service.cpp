/*
 * Turns log calls, captured errors and connectivity changes into JSON records and finds each one a
 * destination. log builds the record, offers it to the crash reporter if asked, posts it when
 * online and otherwise buffers it on disk. init opens that buffer and starts the first flush;
 * until then a record that cannot be delivered is dropped. flush runs deliverBuffer, one round at
 * a time, to offer buffered records again. Coroutines that touch members after a co_await hold a
 * QPointer to the service and test it first, because the service may be gone by then.
 */
#include "app/services/diagnostics/diagnostic_log_service.h"

#include <QPointer>

#include <QDir>
#include <QRandomGenerator>
#include <QScopeGuard>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/crash_reporter.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/package_info.h"
#include "app/services/diagnostics/diagnostic_buffer.h"
#include "app/services/diagnostics/diagnostic_record.h"

namespace casoru {

using json = nlohmann::ordered_json;

namespace {

QString newLogSessionId()
{
    QString id = QString::number(Clock::instance().nowMs()) + QLatin1Char('-');
    for (int i = 0; i < 6; ++i)
        id += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
    return id;
}

// The buffer holds one record per line, so the text is dumped without indentation, and JSON
// escapes the line breaks inside strings. Invalid UTF-8 is replaced by U+FFFD; the default handler
// would throw and the record would be lost.
QByteArray lineOf(const json& record)
{
    return QByteArray::fromStdString(record.dump(-1, ' ', false, json::error_handler_t::replace));
}

QList<QByteArray> linesOf(const std::vector<json>& records)
{
    QList<QByteArray> lines;
    lines.reserve(static_cast<qsizetype>(records.size()));
    for (const json& r : records)
        lines << lineOf(r);
    return lines;
}

// A missing key and null both give empty text. A string comes without its quotes, any other value
// as its JSON text, so the number 5 gives "5".
QString textOf(const json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

struct ApplicationDeps {
    std::function<DiagnosticLogService::Deps()> make;
};

std::function<DiagnosticLogService::Deps()>& applicationDeps()
{
    return ServiceRegistry::current().state<ApplicationDeps>().make;
}

}  // namespace

// Has to run before the service is constructed: the constructor reads the function, and a service
// that exists keeps the dependencies it has.
void DiagnosticLogService::setApplicationDeps(std::function<Deps()> make)
{
    applicationDeps() = std::move(make);
}

DiagnosticLogService& DiagnosticLogService::instance()
{
    return ServiceRegistry::current().get<DiagnosticLogService>();
}

DiagnosticLogService::DiagnosticLogService() : DiagnosticLogService(Deps{}) {}

// Fills the missing dependencies in three steps: folder, address and environment from the
// platform, then mode, user and post from the application, then fallbacks for what is still empty.
// A null crashReporter stays null and is resolved at each use.
DiagnosticLogService::DiagnosticLogService(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps))
{
    if (!deps_.supportDir)
        deps_.supportDir = [] { return AppPaths::supportDir(); };
    if (!deps_.apiBaseUrl)
        deps_.apiBaseUrl = [] { return apiBaseUrl(); };
    if (!deps_.environmentName)
        deps_.environmentName = [] { return environmentName(); };
    if (!deps_.initialMode || !deps_.readUserId || !deps_.post) {
        const Deps app = applicationDeps() ? applicationDeps()() : Deps{};
        if (!deps_.initialMode)
            deps_.initialMode = app.initialMode;
        if (!deps_.readUserId)
            deps_.readUserId = app.readUserId;
        if (!deps_.post)
            deps_.post = app.post;
    }
    // Without the application's: no mode known, no user, nothing delivered
    // (records wait in the buffer).
    if (!deps_.initialMode)
        deps_.initialMode = []() -> std::optional<ConnMode> { return std::nullopt; };
    if (!deps_.readUserId)
        deps_.readUserId = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // Status 0 lies outside 200 to 299, so ship counts it as not delivered.
    if (!deps_.post)
        deps_.post = [](QUrl, QByteArray, qint64) -> QCoro::Task<int> { co_return 0; };
}

DiagnosticLogService::~DiagnosticLogService() = default;

CrashReporter& DiagnosticLogService::crashReporter() const
{
    return deps_.crashReporter ? *deps_.crashReporter : CrashReporter::instance();
}

QString DiagnosticLogService::sessionId()
{
    if (sessionId_.isEmpty())
        sessionId_ = newLogSessionId();
    return sessionId_;
}

QString DiagnosticLogService::bufferFilePath() const
{
    return buffer_ ? buffer_->path() : QString();
}

QUrl DiagnosticLogService::ingestUrl() const
{
    QUrl url(deps_.apiBaseUrl(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    url.setPath(QStringLiteral("/ClientLogs/ingest"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// Parameters are taken by value because the coroutine may still run when the caller's own objects
// are gone.
QCoro::Task<> DiagnosticLogService::log(QString level, json message, QString stackTrace, QString tag,
                                        std::optional<CapturedError> error, json extra, bool preferSentry)
{
    // The service may go (the application's root with it) while a record is on its way.
    const QPointer<DiagnosticLogService> self(this);
    try {
        // Filled before the first co_await, so the record carries the time, user and connection
        // state of the call rather than those of its delivery.
        DiagnosticRecordContext context;
        context.now = Clock::instance().now();
        context.sessionId = sessionId();
        context.userId = userId_;
        context.appVersion = appVersion_;
        context.env = deps_.environmentName();
        context.capturedOffline = !isOnline();
        json record = buildDiagnosticRecord(level, message, stackTrace, tag, error, extra, context);

        if (preferSentry) {
            const bool taken = co_await sendToCrashReporter(record, error, stackTrace, kAttemptTimeoutMs);
            if (taken || !self)
                co_return;
        }
        // Records the crash reporter refused are offered to it again at the
        // next flush; those it must not see (and all, without an address) go
        // to the ingest only.
        record["_sentryHandled"] = preferSentry ? false : crashReporter().isEnabled();

        if (isOnline()) {
            std::vector<json> one;
            one.push_back(record);
            // A refused or failed post falls through to the buffer, just as being offline does;
            // the batch got a copy, so the record is still whole here.
            const bool shipped = co_await ship(std::move(one));
            if (shipped || !self)
                co_return;
        }
        co_await bufferRecord(std::move(record));
    } catch (...) {
    }
}

QCoro::Task<> DiagnosticLogService::logAnomaly(QString level, QString message, QString tag, json extra)
{
    co_await log(std::move(level), message.toStdString(), QString(), std::move(tag), std::nullopt, std::move(extra));
}

QCoro::Task<> DiagnosticLogService::captureError(CapturedError error, QString stackTrace)
{
    // The text is formed first, since error is moved away in the call. With preferSentry false,
    // log does not offer the record to the crash reporter.
    const QString text = errorTextForm(error);
    co_await log(QStringLiteral("fatal"), text.toStdString(), std::move(stackTrace), QStringLiteral("uncaught"),
                 std::move(error), nullptr, false);
}

QCoro::Task<> DiagnosticLogService::captureUiError(QString exceptionText, QString stackTrace, QString library)
{
    co_await log(QStringLiteral("error"), exceptionText.toStdString(), std::move(stackTrace), std::move(library),
                 std::nullopt, nullptr, false);
}

// Answers true only for a real event id. A disabled reporter, a used-up time limit, an empty id
// and an exception all mean "not taken", and the caller goes on to the ingest.
QCoro::Task<bool> DiagnosticLogService::sendToCrashReporter(json record, std::optional<CapturedError> error,
                                                            QString stackTrace, qint64 timeoutMs)
{
    try {
        CrashReporter& reporter = crashReporter();
        if (!reporter.isEnabled() || timeoutMs <= 0)
            co_return false;
        const ReportLevel level = diagnosticSentryLevel(textOf(record, "level"));
        CrashScope scope;
        scope.level = level;
        const QString source = textOf(record, "source");
        scope.tags["diag_source"] = (source.isEmpty() ? QStringLiteral("app") : source).toStdString();
        if (record.contains("tag"))
            scope.tags["diag_tag"] = textOf(record, "tag").toStdString();
        if (record.contains("env"))
            scope.tags["diag_env"] = textOf(record, "env").toStdString();
        const auto offline = record.find("capturedOffline");
        scope.tags["diag_offline"] =
            offline != record.end() && offline->is_boolean() && offline->get<bool>() ? "true" : "false";
        if (record.contains("sessionId"))
            scope.tags["diag_session"] = textOf(record, "sessionId").toStdString();
        scope.contexts["diagnostic"] = withoutLocalKeys(record);

        QString id;
        // The flush has no CapturedError for a line read back from disk, so such a record is
        // reported as a message even if it began as an error.
        if (error) {
            id = co_await reporter.captureException(*error, stackTrace, std::move(scope), true, timeoutMs);
        } else {
            QString message = textOf(record, "message");
            if (!record.contains("message"))
                message = QStringLiteral("diagnostic");
            id = co_await reporter.captureMessage(message, level, std::move(scope), timeoutMs);
        }
        co_return !id.isEmpty() && id != CrashReporter::emptyEventId();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> DiagnosticLogService::ship(std::vector<json> records)
{
    try {
        if (records.empty())
            co_return true;
        json logs = json::array();
        for (const json& r : records)
            logs.push_back(withoutLocalKeys(r));
        const QUrl url = ingestUrl();
        // Records go out over HTTPS only. An invalid base address gives an empty URL, whose scheme
        // is empty too, so it ends here as well.
        if (url.scheme().toLower() != QLatin1String("https"))
            co_return false;
        const json body = {{"logs", logs}};
        const int status = co_await deps_.post(
            url, QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace)),
            kAttemptTimeoutMs);
        // A batch is accepted or refused as a whole: 204 counts as delivered; 302, 500 and 0 do
        // not.
        co_return status >= 200 && status < 300;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> DiagnosticLogService::bufferRecord(json record)
{
    if (!buffer_)
        co_return;
    co_await buffer_->append(lineOf(record));
}

// An empty id counts as no user. log uses the value last read here, so init reads it once and each
// delivery round reads it again.
QCoro::Task<> DiagnosticLogService::refreshUserId()
{
    const QPointer<DiagnosticLogService> self(this);
    try {
        const std::optional<QString> id = co_await deps_.readUserId();
        if (!self)
            co_return;
        userId_ = id && !id->isEmpty() ? id : std::nullopt;
    } catch (...) {
        // keep the previous value
    }
}

QCoro::Task<> DiagnosticLogService::init()
{
    if (initialized_)
        co_return;
    // Set before the first co_await, so that a second call made while this one waits returns at
    // once and no second buffer is opened on the same file.
    initialized_ = true;
    const QPointer<DiagnosticLogService> self(this);
    try {
        sessionId();
        appVersion_ = appVersionText();
        co_await refreshUserId();
        if (!self)
            co_return;
        const QString dir = QDir(deps_.supportDir()).filePath(QStringLiteral("diagnostics"));
        if (AppPaths::ensurePrivateDir(dir))
            buffer_ = std::make_unique<DiagnosticBuffer>(QDir(dir).filePath(QStringLiteral("offline_logs.jsonl")));
        else
            debugPrint(
                QStringLiteral("[Diag] cannot create the diagnostics folder; undeliverable records are dropped"));
        // Delivers what earlier runs left behind. The coroutine reads this through the closure, so
        // the closure has to live until the coroutine ends.
        std::function<QCoro::Task<>()> firstFlush = [this]() -> QCoro::Task<> { co_await flush(); };
        spawnGuarded(std::move(firstFlush), QStringLiteral("diag.flush"));
    } catch (...) {
    }
}

QCoro::Task<> DiagnosticLogService::flush()
{
    if (!buffer_ || !isOnline())
        co_return;
    if (flushing_) {
        // Records buffered after the running flush took the buffer would wait
        // for the next reconnect; one more round picks them up.
        flushAgain_ = true;
        co_return;
    }
    flushing_ = true;
    const QPointer<DiagnosticLogService> self(this);
    // Clears the flag on every way out, exceptions included; if it stayed set, later calls would
    // only set flushAgain_ and deliver nothing.
    auto clearFlag = qScopeGuard([self] {
        if (self)
            self->flushing_ = false;
    });
    do {
        // Reset before the round, so that a request arriving while deliverBuffer waits is still
        // seen by the condition below; a reset after the round would lose it.
        flushAgain_ = false;
        co_await deliverBuffer();
    } while (self && flushAgain_ && buffer_ && isOnline());
}

// One round: takes the lines, offers the unseen ones to the crash reporter, ships the rest in
// batches, and rewrites the in-flight file along the way so that it follows what is still
// undelivered.
QCoro::Task<> DiagnosticLogService::deliverBuffer()
{
    const QPointer<DiagnosticLogService> self(this);
    try {
        co_await refreshUserId();
        if (!self)
            co_return;
        const QList<QByteArray> lines = co_await buffer_->takeForDelivery();
        if (!self)
            co_return;
        if (lines.isEmpty()) {
            co_await buffer_->finishDelivery({});
            co_return;
        }
        std::vector<json> pending;
        for (const QByteArray& line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            // A line that does not parse to a JSON object is left out here, and so disappears from
            // disk at the next rewrite of the in-flight file.
            json record = parseJsonBounded(line);
            if (record.is_object())
                pending.push_back(std::move(record));
        }

        // Records not yet seen by the crash reporter are offered to it first,
        // all within one limit so that an unreachable reporter cannot hold
        // the flush for long.
        std::vector<json> toShip;
        const qint64 deadline = Clock::instance().monotonicMs() + kAttemptTimeoutMs;
        for (json& record : pending) {
            const auto flag = record.find("_sentryHandled");
            const bool handled = flag != record.end() && flag->is_boolean() && flag->get<bool>();
            // Each record gets only the rest of the shared limit: with 10000 ms in all and 4000
            // spent, the next call may take 6000. At 0 or less the remaining records go straight
            // to the ingest.
            const qint64 left = deadline - Clock::instance().monotonicMs();
            if (!handled && crashReporter().isEnabled() && left > 0) {
                const bool taken = co_await sendToCrashReporter(record, std::nullopt, QString(), left);
                if (!self)
                    co_return;
                if (taken)
                    continue;
            }
            toShip.push_back(std::move(record));
        }
        // Until this rewrite the file still holds the records the crash reporter took; stopping
        // earlier repeats a report at the next flush instead of losing a record.
        co_await buffer_->keepInFlight(linesOf(toShip));
        if (!self)
            co_return;

        std::vector<json> failed;
        for (size_t start = 0; start < toShip.size(); start += kBatchSize) {
            const size_t end = std::min(toShip.size(), start + kBatchSize);
            std::vector<json> batch(toShip.begin() + static_cast<std::ptrdiff_t>(start),
                                    toShip.begin() + static_cast<std::ptrdiff_t>(end));
            // ship gets a copy, because a refused batch is still needed below.
            const bool accepted = co_await ship(batch);
            if (!self)
                co_return;
            if (!accepted) {
                for (json& r : batch) {
                    // Back without the flag: the crash reporter gets another try first.
                    r.erase("_sentryHandled");
                    failed.push_back(std::move(r));
                }
            }
            // Keeps the refused and the untried records on disk. With 5 records in batches of 2,
            // the first batch refused and the second accepted, the file now holds records 1, 2 and
            // 5. The last batch needs no rewrite, as finishDelivery follows.
            if (end < toShip.size()) {
                std::vector<json> left = failed;
                left.insert(left.end(), toShip.begin() + static_cast<std::ptrdiff_t>(end), toShip.end());
                co_await buffer_->keepInFlight(linesOf(left));
                if (!self)
                    co_return;
            }
        }
        co_await buffer_->finishDelivery(linesOf(failed));
    } catch (...) {
        // What is still in flight is taken up by the next flush.
    }
}

// The first call has no earlier mode to compare with and logs nothing, and neither does a repeated
// mode; both still start a flush when the mode is online.
void DiagnosticLogService::onConnectionModeChanged(ConnMode mode)
{
    mode_ = mode;
    if (previousMode_ && *previousMode_ != mode) {
        const QString from = connModeName(*previousMode_);
        const QString to = connModeName(mode);
        const json data = {{"from", from.toStdString()}, {"to", to.toStdString()}};
        // Only the change to offline becomes a diagnostic record; the other branch leaves a debug
        // line and a breadcrumb.
        if (mode == ConnMode::offline) {
            spawnGuarded(logAnomaly(QStringLiteral("warn"),
                                    QStringLiteral("Network lost — app went OFFLINE (no cloud, no LAN)"),
                                    QStringLiteral("connectivity"), data),
                         QStringLiteral("diag.connectivity"));
        } else {
            const QString message = mode == ConnMode::localOnly
                ? QStringLiteral("Cloud/server unreachable — fell back to LAN-only")
                : QStringLiteral("Cloud/server reconnected — back ONLINE");
            debugPrint(QStringLiteral("[Diag] ") + message + QStringLiteral(" (from ") + from + QLatin1Char(')'));
            Breadcrumb crumb;
            crumb.message = message;
            crumb.category = QStringLiteral("connectivity");
            crumb.level = ReportLevel::info;
            crumb.data = data;
            crashReporter().addBreadcrumb(std::move(crumb));
        }
    }
    // Updated after the comparison and the texts above, which need the old mode.
    previousMode_ = mode;
    // Started last, so that what the change itself logged is part of the
    // trail the flush's first report carries.
    if (mode == ConnMode::online)
        spawnGuarded([this]() -> QCoro::Task<> { co_await flush(); }, QStringLiteral("diag.flush"));
}

}  // namespace casoru
