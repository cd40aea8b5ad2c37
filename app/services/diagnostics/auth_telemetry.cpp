/*
 * Turns sign-in and connection happenings into flat JSON events. The named methods, from
 * refreshStarted to mqttDisconnected, choose an event name, its fields, a level and whether it is
 * an anomaly, and leave the rest to emitEvent. That cleans the fields with sanitize, stamps them
 * with ids, platform and time, adds a breadcrumb and, for an anomaly, starts a diagnostic log
 * record. The run id and the cycle id live in the current ServiceRegistry, so an event carries a
 * refresh cycle id only when it is emitted between beginRefreshCycle and endRefreshCycle.
 */
#include "app/services/diagnostics/auth_telemetry.h"

#include <QRandomGenerator>
#include <QSet>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/observability/crash_reporter.h"
#include "app/platform/platform_info.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "app/services/diagnostics/redaction.h"

namespace casoru {

using json = nlohmann::ordered_json;

namespace {

namespace {
// A type of its own, because the registry's state is asked for by type; a bare QString would not
// tell this value from other text.
struct RunIdSlot {
    QString value;
};
}  // namespace

QString& runIdSlot()
{
    return ServiceRegistry::current().state<RunIdSlot>().value;
}

namespace {
struct CycleSlot {
    std::optional<QString> value;
};
}  // namespace

std::optional<QString>& cycleSlot()
{
    return ServiceRegistry::current().state<CycleSlot>().value;
}

// An absent value becomes JSON null, which sanitize then drops, so a caller can list every field
// and an unknown user simply leaves no "userId" key in the event.
json opt(const std::optional<QString>& v)
{
    return v ? json(v->toStdString()) : json(nullptr);
}
json opt(std::optional<int> v)
{
    return v ? json(*v) : json(nullptr);
}

// Ignores case and accepts both "warn" and "warning"; a text it does not know, such as "debug",
// becomes info.
ReportLevel breadcrumbLevel(const QString& level)
{
    const QString l = level.toLower();
    if (l == QLatin1String("fatal"))
        return ReportLevel::fatal;
    if (l == QLatin1String("error"))
        return ReportLevel::error;
    if (l == QLatin1String("warn") || l == QLatin1String("warning"))
        return ReportLevel::warning;
    return ReportLevel::info;
}

}  // namespace

QString AuthTelemetry::newId(const QString& prefix)
{
    QRandomGenerator random(static_cast<quint32>(QRandomGenerator::global()->generate()));
    QString id = prefix + QLatin1Char('-') + QString::number(Clock::instance().nowMs()) + QLatin1Char('-');
    // Five bytes of two digits each give the ten hex digits; the fill character keeps the width,
    // so 10 is written "0a" and not "a".
    for (int i = 0; i < 5; ++i)
        id += QStringLiteral("%1").arg(random.bounded(256), 2, 16, QLatin1Char('0'));
    return id;
}

QString AuthTelemetry::runId()
{
    QString& id = runIdSlot();
    if (id.isEmpty())
        id = newId(QStringLiteral("run"));
    return id;
}

QString AuthTelemetry::beginRefreshCycle()
{
    // There is one slot, so cycles do not nest: a second begin replaces the first id, and one end
    // clears whichever id is set.
    cycleSlot() = newId(QStringLiteral("rf"));
    return *cycleSlot();
}

void AuthTelemetry::endRefreshCycle()
{
    cycleSlot().reset();
}

std::optional<QString> AuthTelemetry::refreshCycleId()
{
    return cycleSlot();
}

bool AuthTelemetry::isSensitiveName(const QString& name)
{
    // Entries are lower case without separators, because the lookup uses the normalised name. The
    // whole name must match: "newTokenLength" from refreshRotation is no entry, so its number
    // survives.
    static const QSet<QString> names = {
        QStringLiteral("token"),         QStringLiteral("accesstoken"),   QStringLiteral("refreshtoken"),
        QStringLiteral("authorization"), QStringLiteral("password"),      QStringLiteral("pwd"),
        QStringLiteral("pass"),          QStringLiteral("wifipassword"),  QStringLiteral("secret"),
        QStringLiteral("apikey"),        QStringLiteral("code"),          QStringLiteral("codeverifier"),
        QStringLiteral("cookie"),        QStringLiteral("providertoken"), QStringLiteral("bearer"),
        QStringLiteral("jwt"),
    };
    return names.contains(normalizeFieldName(name));
}

json AuthTelemetry::sanitize(const json& data)
{
    json out = json::object();
    if (!data.is_object())
        return out;
    // Arrays and nested objects take the last branch and come out as one masked string, so the
    // result is flat.
    for (auto it = data.begin(); it != data.end(); ++it) {
        const json& v = it.value();
        if (v.is_null())
            continue;
        // The name is tested before the type, so a number under a sensitive name is masked too: of
        // {"code": 123456, "status": 401} only the 401 stays readable.
        if (isSensitiveName(QString::fromStdString(it.key())))
            out[it.key()] = redactedMark().toStdString();
        else if (v.is_boolean() || v.is_number())
            out[it.key()] = v;
        else
            out[it.key()] = redactSensitive(v).toStdString();
    }
    return out;
}

void AuthTelemetry::emitEvent(const QString& event, const json& data, const QString& level, bool anomaly)
{
    try {
        json map = sanitize(data);
        // The event's own keys are set after sanitize, so they are not masked and they win over
        // fields of the same name in data.
        map["event"] = event.toStdString();
        map["correlationId"] = runId().toStdString();
        // Without a running cycle the key is removed, so that a caller's field of that name cannot
        // pass for a cycle id.
        if (cycleSlot())
            map["refreshCycleId"] = cycleSlot()->toStdString();
        else
            map.erase("refreshCycleId");
        map["platform"] = platformName().toStdString();
        map["timestamp"] = Clock::instance().now().toUTC().toString(Qt::ISODateWithMs).toStdString();

        // Has its own try, so that a failing breadcrumb does not keep the anomaly below from being
        // logged.
        try {
            Breadcrumb crumb;
            crumb.message = event;
            crumb.category = QStringLiteral("auth");
            crumb.type = QStringLiteral("auth");
            crumb.data = map;
            crumb.timestamp = Clock::instance().now();
            crumb.level = breadcrumbLevel(level);
            CrashReporter::instance().addBreadcrumb(std::move(crumb));
        } catch (...) {
        }

        if (anomaly) {
            // The log record takes strings as they are and every other value as text, so a
            // "definitive" that is a boolean in the breadcrumb is a string here.
            json extras = json::object();
            for (auto it = map.begin(); it != map.end(); ++it)
                extras[it.key()] = it.value().is_string() ? it.value() : json(jsonTextForm(it.value()).toStdString());
            spawnGuarded(DiagnosticLogService::instance().logAnomaly(level, QStringLiteral("auth:") + event,
                                                                     QStringLiteral("auth.") + event, extras),
                         QStringLiteral("auth.telemetry"));
        }
    } catch (...) {
    }
}

void AuthTelemetry::refreshStarted()
{
    emitEvent(QStringLiteral("refresh.started"));
}

void AuthTelemetry::accessTokenExpired(const QString& trigger)
{
    // nlohmann reads a list of pairs whose first part is a string as an object, which is what
    // sanitize needs.
    emitEvent(QStringLiteral("access-token.expired"), {{"trigger", trigger.toStdString()}});
}

void AuthTelemetry::refreshTokenExpired(const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("refresh-token.expired"), {{"userId", opt(userId)}}, QStringLiteral("warn"), true);
}

void AuthTelemetry::refreshFailed(bool definitive, const QString& reason, std::optional<int> status)
{
    // Both outcomes are anomalies and differ in level. Without a status, as in
    // refreshFailed(false, "timeout"), the event has level "warn" and no "status" key.
    emitEvent(QStringLiteral("refresh.failed"),
              {{"reason", reason.toStdString()}, {"status", opt(status)}, {"definitive", definitive}},
              definitive ? QStringLiteral("error") : QStringLiteral("warn"), true);
}

void AuthTelemetry::refreshSucceeded(bool rotated, const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("refresh.succeeded"), {{"userId", opt(userId)}, {"rotated", rotated}});
}

void AuthTelemetry::refreshRotation(int newTokenLength, const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("refresh.rotation"), {{"userId", opt(userId)}, {"newTokenLength", newTokenLength}});
}

void AuthTelemetry::loginSuccess(const QString& method, const std::optional<QString>& userId,
                                 const std::optional<QString>& deviceId)
{
    emitEvent(QStringLiteral("login.success"),
              {{"userId", opt(userId)}, {"deviceId", opt(deviceId)}, {"method", method.toStdString()}});
}

void AuthTelemetry::loginFailure(const QString& method, const QString& reason, std::optional<int> status)
{
    emitEvent(QStringLiteral("login.failure"),
              {{"reason", reason.toStdString()}, {"method", method.toStdString()}, {"status", opt(status)}},
              QStringLiteral("warn"), true);
}

void AuthTelemetry::sessionCreated(const std::optional<QString>& deviceId, const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("session.created"), {{"userId", opt(userId)}, {"deviceId", opt(deviceId)}});
}

void AuthTelemetry::sessionRevoked(const QString& reason, const std::optional<QString>& sessionId,
                                   const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("session.revoked"),
              {{"userId", opt(userId)}, {"sessionId", opt(sessionId)}, {"reason", reason.toStdString()}});
}

void AuthTelemetry::logout(const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("logout"), {{"userId", opt(userId)}, {"reason", "user_initiated"}});
}

void AuthTelemetry::logoutAll(int sessionCount, const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("logout.all"), {{"userId", opt(userId)}, {"sessionCount", sessionCount}});
}

void AuthTelemetry::accountAdded(const std::optional<QString>& userId)
{
    emitEvent(QStringLiteral("account.added"), {{"userId", opt(userId)}});
}

void AuthTelemetry::accountRemoved(const std::optional<QString>& userId, bool wasActive)
{
    emitEvent(QStringLiteral("account.removed"), {{"userId", opt(userId)}, {"wasActive", wasActive}});
}

void AuthTelemetry::accountSwitched(const std::optional<QString>& fromUserId, const std::optional<QString>& toUserId)
{
    // Either side may be absent: a switch from no account carries "toUserId" only.
    emitEvent(QStringLiteral("account.switched"), {{"fromUserId", opt(fromUserId)}, {"toUserId", opt(toUserId)}});
}

void AuthTelemetry::signalrConnected()
{
    emitEvent(QStringLiteral("signalr.connected"), {{"hub", "device"}});
}

void AuthTelemetry::signalrDisconnected(const QString& reason)
{
    // A warning but not an anomaly, like mqttDisconnected below: it leaves a breadcrumb and no
    // diagnostic log record.
    emitEvent(QStringLiteral("signalr.disconnected"), {{"hub", "device"}, {"reason", reason.toStdString()}},
              QStringLiteral("warn"));
}

void AuthTelemetry::mqttConnected()
{
    emitEvent(QStringLiteral("mqtt.connected"));
}

void AuthTelemetry::mqttDisconnected()
{
    emitEvent(QStringLiteral("mqtt.disconnected"), {{"reason", "broker_disconnect"}}, QStringLiteral("warn"));
}

}  // namespace casoru
