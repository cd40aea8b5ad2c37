/*
 * Keeps the breadcrumb trail, builds an event for each capture and posts it to the project
 * address. init comes first, since a parsed dsn_ is what enables the reporter; until then captures
 * answer the empty id and breadcrumbs are discarded. Both capture methods go through newEvent,
 * which adds the shared options, trace and trail, and then deliver, which filters, posts and
 * waits. Failures thrown inside deliver come back as the empty id.
 */
#include "app/observability/crash_reporter.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/observability/crash_report_noise.h"
#include "app/platform/network_access.h"
#include "app/platform/redirect_rule.h"
#include "app/platform/tls_trust.h"

namespace casoru {

CrashReporterOptions crashReporterOptionsFor(const QString& dsn, bool isStaging)
{
    CrashReporterOptions o;
    o.dsn = dsn;
    o.environment = isStaging ? QStringLiteral("staging") : QStringLiteral("production");
    o.release = QStringLiteral("casoru@") + QStringLiteral(CASORU_VERSION);
    o.tracesSampleRate = 0.2;
    o.debug = false;
    o.maxBreadcrumbs = 200;
    o.beforeSend = &shouldSendCrashEvent;
    return o;
}

CrashReporter::CrashReporter(QObject* parent) : QObject(parent) {}

CrashReporter::~CrashReporter() = default;

CrashReporter& CrashReporter::instance()
{
    return ServiceRegistry::current().get<CrashReporter>();
}

QString CrashReporter::emptyEventId()
{
    return QString(32, QLatin1Char('0'));
}

void CrashReporter::init(CrashReporterOptions options, const std::function<void()>& appRunner)
{
    options_ = std::move(options);
    dsn_ = Dsn::parse(options_.dsn);
    // A blank address turns reporting off silently; only one that is filled in but unusable earns
    // a debug line.
    if (!dsn_ && !options_.dsn.trimmed().isEmpty())
        debugPrint(QStringLiteral("[Sentry] the crash-report address is not a valid https DSN; reporting is off"));
    trail_.setCapacity(options_.maxBreadcrumbs);
    // Each init draws new trace ids, which all events then share until the next init.
    trace_ = TraceContext::create(options_.tracesSampleRate);
    if (options_.debug)
        debugPrint(QStringLiteral("[Sentry] init, environment ") + options_.environment +
                   (dsn_ ? QString() : QStringLiteral(" (disabled)")));
    // Runs last, so breadcrumbs and captures made by the application's start already find the
    // options, address and trail in place.
    if (appRunner)
        appRunner();
}

void CrashReporter::close()
{
    dsn_.reset();
    trail_.clear();
    options_ = {};
}

void CrashReporter::setNetworkAccessManager(QNetworkAccessManager* nam)
{
    nam_ = nam;
}

QNetworkAccessManager* CrashReporter::nam()
{
    // nam_ is a QPointer and turns null when the client that was set is destroyed; the next send
    // then falls back to our own, created on first need and deleted with this object as its
    // parent.
    if (nam_)
        return nam_;
    if (!ownNam_)
        ownNam_ = new NetworkAccessManager(this);
    return ownNam_;
}

void CrashReporter::addBreadcrumb(Breadcrumb crumb)
{
    if (!isEnabled())
        return;
    if (!crumb.timestamp.isValid())
        crumb.timestamp = Clock::instance().now();
    trail_.add(std::move(crumb));
}

CrashEvent CrashReporter::newEvent(const CrashScope& scope) const
{
    CrashEvent e;
    e.eventId = newEventId();
    e.timestamp = Clock::instance().now();
    e.level = scope.level.value_or(ReportLevel::error);
    e.environment = options_.environment;
    e.release = options_.release;
    // Scope values that are not objects are replaced by empty ones, because the key access below
    // and textValues later would throw on an array.
    e.tags = scope.tags.is_object() ? scope.tags : nlohmann::ordered_json::object();
    e.extra = scope.extras.is_object() ? scope.extras : nlohmann::ordered_json::object();
    e.contexts = scope.contexts.is_object() ? scope.contexts : nlohmann::ordered_json::object();
    // Written after the scope was copied, so "trace" and "os" entries from the caller are
    // overwritten.
    e.contexts["trace"] = {
        {"trace_id", trace_.traceId.toStdString()}, {"span_id", trace_.spanId.toStdString()}, {"op", "default"}};
    e.contexts["os"] = {{"name", "Linux"}};
    // A copy of the trail: breadcrumbs added while the event is being sent do not change it.
    e.breadcrumbs = trail_.snapshot();
    return e;
}

// The parameters are taken by value because a coroutine can outlive its caller's variables while
// it waits.
QCoro::Task<QString> CrashReporter::captureException(CapturedError error, QString stackTrace, CrashScope scope,
                                                     bool handled, qint64 timeoutMs)
{
    if (!isEnabled())
        co_return emptyEventId();
    CrashEvent event = newEvent(scope);
    // Serves the before-send filter only; toJson does not write it, and the same text is sent as
    // the exception's value.
    event.throwableText = error.text;
    ExceptionEntry entry;
    entry.type = error.type.isEmpty() ? QStringLiteral("Error") : error.type;
    entry.value = error.text;
    entry.kind = error.kind;
    entry.stackTrace = stackTrace;
    entry.handled = handled;
    event.exceptions.push_back(std::move(entry));
    co_return co_await deliver(std::move(event), timeoutMs);
}

QCoro::Task<QString> CrashReporter::captureMessage(QString message, ReportLevel level, CrashScope scope,
                                                   qint64 timeoutMs)
{
    if (!isEnabled())
        co_return emptyEventId();
    // The level argument wins over a level already set in the scope.
    scope.level = level;
    CrashEvent event = newEvent(scope);
    event.message = message;
    co_return co_await deliver(std::move(event), timeoutMs);
}

QCoro::Task<QString> CrashReporter::deliver(CrashEvent event, qint64 timeoutMs)
{
    try {
        if (options_.beforeSend && !options_.beforeSend(event)) {
            if (options_.debug)
                debugPrint(QStringLiteral("[Sentry] event dropped by before-send"));
            co_return emptyEventId();
        }
        // dsn_ is not tested here: the captures checked isEnabled, and nothing suspends between
        // that check and this use.
        const QByteArray body = buildEventEnvelope(event, *dsn_, trace_, Clock::instance().now());
        QNetworkRequest request(dsn_->envelopeUrl());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
        request.setRawHeader("X-Sentry-Auth",
                             "Sentry sentry_version=7, sentry_client=casoru.crash/" CASORU_VERSION ", sentry_key=" +
                                 dsn_->publicKey.toLatin1());
        RedirectRule::apply(request);
        TlsTrust::apply(request);
        // The reply can be destroyed during the wait, for example together with its manager, so it
        // is held by a QPointer and tested again afterwards.
        QPointer<QNetworkReply> reply = nam()->post(request, body);
        RedirectRule::watch(reply, true);
        // Aborting finishes the reply with an error, which ends the wait below and yields the
        // empty id.
        Clock::singleShot(timeoutMs, reply, [reply] {
            if (reply && reply->isRunning())
                reply->abort();
        });
        co_await qCoro(reply.data()).waitForFinished();
        if (!reply)
            co_return emptyEventId();
        // Deletion waits for the event loop, so the reads below still find the reply.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Both tests are needed: an unfollowed 302 carries no network error yet is not acceptance,
        // and a missing status reads as 0.
        const bool accepted = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (options_.debug)
            debugPrint(QStringLiteral("[Sentry] event %1 %2").arg(event.eventId, accepted ? "sent" : "failed"));
        co_return accepted ? event.eventId : emptyEventId();
    } catch (...) {
        co_return emptyEventId();
    }
}

}  // namespace casoru
