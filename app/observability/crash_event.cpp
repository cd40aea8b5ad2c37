/*
 * Turns crash-report data into the JSON and bytes that are posted, and reads the project address
 * they go to. buildEventEnvelope asks CrashEvent::toJson for the payload, which builds tags, stack
 * frames and breadcrumbs through the smaller helpers. Masking happens only while this JSON is
 * built, so the event in memory keeps its raw text and a filter that runs earlier sees that raw
 * text. BreadcrumbRing supplies the trail that is copied into an event, and TraceContext the ids
 * that link the events of one run.
 */
#include "app/observability/crash_event.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include "app/services/diagnostics/redaction.h"

namespace casoru {

namespace {

using json = nlohmann::ordered_json;

std::string utf8(const QString& s)
{
    return s.toStdString();
}

std::string isoUtc(const QDateTime& t)
{
    return utf8(t.toUTC().toString(Qt::ISODateWithMs));
}

QString randomHex(int bytes)
{
    QString out;
    out.reserve(bytes * 2);
    // Each byte is padded to two digits, so 10 becomes "0a" and the result has exactly bytes * 2
    // digits.
    for (int i = 0; i < bytes; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

// Tags must leave as strings, so every value is turned into text and then masked. The argument has
// to be an object (an empty one gives an empty result), because key() throws on the elements of an
// array.
json textValues(const json& object)
{
    json out = json::object();
    for (auto it = object.begin(); it != object.end(); ++it)
        out[it.key()] = utf8(redactSensitiveText(
            it.value().is_string() ? QString::fromStdString(it.value().get<std::string>()) : jsonTextForm(it.value())));
    return out;
}

json framesOf(const QString& stackTrace)
{
    // Text traces list the innermost frame first; the service wants it last.
    QStringList lines = stackTrace.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    json frames = json::array();
    // Walking backwards turns "inner\nouter" into the frames outer, inner. Lines holding only
    // blanks survive the split and are dropped here after trimming; if nothing remains, toJson
    // leaves the stack trace out.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            frames.push_back({{"function", utf8(redactSensitiveText(line))}});
    }
    return frames;
}

}  // namespace

QString reportLevelName(ReportLevel level)
{
    switch (level) {
    case ReportLevel::debug: return QStringLiteral("debug");
    case ReportLevel::info: return QStringLiteral("info");
    case ReportLevel::warning: return QStringLiteral("warning");
    case ReportLevel::error: return QStringLiteral("error");
    case ReportLevel::fatal: return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer. With no
    // default case above, the compiler can warn when a new level lacks a name.
    return QStringLiteral("error");
}

// Checks run from the whole address down to its parts, and the first failure answers nothing. A
// path of "/relay/42/" yields the prefix "/relay" and the project id "42".
std::optional<Dsn> Dsn::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    static const QRegularExpression keyPattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    static const QRegularExpression idPattern(QStringLiteral("^[0-9]+$"));
    if (!keyPattern.match(url.userName()).hasMatch())
        return std::nullopt;
    QString path = url.path();
    // Trailing slashes go first, otherwise the text after the last slash would be empty and the
    // project id would fail its check. A bare "/" shrinks to nothing and is refused just below.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    Dsn dsn;
    dsn.projectId = path.mid(slash + 1);
    if (!idPattern.match(dsn.projectId).hasMatch())
        return std::nullopt;
    // For a path of "/42" the slash is at position 0, so the prefix becomes empty rather than "/".
    dsn.pathPrefix = path.left(slash);
    // Only the user name is taken from the address. A password is never copied, so toString cannot
    // give it back.
    dsn.publicKey = url.userName().toLower();
    dsn.scheme = QStringLiteral("https");
    dsn.host = url.host();
    // Without an explicit port this is -1, which envelopeUrl and toString recognise by their port
    // > 0 test and leave out.
    dsn.port = url.port();
    return dsn;
}

QUrl Dsn::envelopeUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    if (port > 0)
        url.setPort(port);
    // With the prefix "/relay" and project 42 the path is "/relay/api/42/envelope/".
    url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    return url;
}

QString Dsn::toString() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setUserName(publicKey);
    url.setHost(host);
    if (port > 0)
        url.setPort(port);
    url.setPath(pathPrefix + QLatin1Char('/') + projectId);
    return url.toString();
}

json Breadcrumb::toJson() const
{
    json out = json::object();
    out["timestamp"] = isoUtc(timestamp);
    if (!type.isEmpty())
        out["type"] = utf8(type);
    if (!category.isEmpty())
        out["category"] = utf8(category);
    out["message"] = utf8(redactSensitiveText(message));
    out["level"] = utf8(reportLevelName(level));
    if (data.is_object() && !data.empty())
        out["data"] = redactJson(data);
    return out;
}

void BreadcrumbRing::setCapacity(int capacity)
{
    // A negative limit counts as 0. Entries leave from the front, so cutting five crumbs to three
    // keeps the last three.
    capacity_ = std::max(0, capacity);
    while (static_cast<int>(items_.size()) > capacity_)
        items_.pop_front();
}

void BreadcrumbRing::add(Breadcrumb crumb)
{
    // The constructor stores its capacity unclamped, so negative values are caught here as well as
    // 0.
    if (capacity_ <= 0)
        return;
    items_.push_back(std::move(crumb));
    while (static_cast<int>(items_.size()) > capacity_)
        items_.pop_front();
}

QString CrashEvent::tag(const QString& key) const
{
    // On a JSON value that is not an object, find answers end(), so such tags read as empty
    // instead of throwing.
    const auto it = tags.find(utf8(key));
    if (it == tags.end())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : jsonTextForm(*it);
}

json CrashEvent::toJson() const
{
    json out = json::object();
    out["event_id"] = utf8(eventId);
    out["timestamp"] = isoUtc(timestamp);
    out["platform"] = "native";
    out["level"] = utf8(reportLevelName(level));
    if (!environment.isEmpty())
        out["environment"] = utf8(environment);
    if (!release.isEmpty())
        out["release"] = utf8(release);
    out["sdk"] = {{"name", "casoru.crash"}, {"version", CASORU_VERSION}};
    if (!tags.empty())
        out["tags"] = textValues(tags);
    // Extras and contexts are handed to redactJson whole, with their key names and nested values,
    // whereas tags were flattened to strings above.
    if (!extra.empty())
        out["extra"] = redactJson(extra);
    if (!contexts.empty())
        out["contexts"] = redactJson(contexts);
    if (message)
        out["message"] = {{"formatted", utf8(redactSensitiveText(*message))}};
    if (!exceptions.empty()) {
        json values = json::array();
        for (const ExceptionEntry& e : exceptions) {
            json entry = {{"type", utf8(e.type)}, {"value", utf8(redactSensitiveText(e.value))}};
            entry["mechanism"] = {{"type", "generic"}, {"handled", e.handled}};
            const json frames = framesOf(e.stackTrace);
            if (!frames.empty())
                entry["stacktrace"] = {{"frames", frames}};
            values.push_back(std::move(entry));
        }
        out["exception"] = {{"values", values}};
    }
    if (!breadcrumbs.empty()) {
        json values = json::array();
        for (const Breadcrumb& b : breadcrumbs)
            values.push_back(b.toJson());
        out["breadcrumbs"] = {{"values", values}};
    }
    return out;
}

TraceContext TraceContext::create(double sampleRate)
{
    TraceContext t;
    t.traceId = randomHex(16);
    t.spanId = randomHex(8);
    t.sampleRate = sampleRate;
    // generateDouble lies in [0, 1), so a rate of 0 never samples, 1 always does and 0.2 does
    // about one time in five. The flag only travels in the envelope header; CrashReporter sends
    // error events whatever it says.
    t.sampled = QRandomGenerator::global()->generateDouble() < sampleRate;
    return t;
}

QString newEventId()
{
    // Id128 omits the braces and hyphens of the usual UUID text, which leaves just the 32 digits.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QByteArray buildEventEnvelope(const CrashEvent& event, const Dsn& dsn, const TraceContext& trace,
                              const QDateTime& sentAt)
{
    json header = json::object();
    header["event_id"] = utf8(event.eventId);
    header["sent_at"] = isoUtc(sentAt);
    header["dsn"] = utf8(dsn.toString());
    header["sdk"] = {{"name", "casoru.crash"}, {"version", CASORU_VERSION}};
    json dsc = json::object();
    dsc["trace_id"] = utf8(trace.traceId);
    dsc["public_key"] = utf8(dsn.publicKey);
    // The trace block carries its rate and flag as strings, so 0.2 is sent as "0.2" and true as
    // "true".
    dsc["sample_rate"] = utf8(QString::number(trace.sampleRate));
    dsc["sampled"] = trace.sampled ? "true" : "false";
    if (!event.environment.isEmpty())
        dsc["environment"] = utf8(event.environment);
    if (!event.release.isEmpty())
        dsc["release"] = utf8(event.release);
    header["trace"] = dsc;

    // The payload is dumped before the item header because that header states its length in UTF-8
    // bytes, where "é" counts as two. Invalid UTF-8 is replaced instead of making dump throw, so a
    // damaged error text does not cost the whole report.
    const std::string payload = event.toJson().dump(-1, ' ', false, json::error_handler_t::replace);
    const json itemHeader = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
    QByteArray out;
    out += QByteArray::fromStdString(header.dump(-1, ' ', false, json::error_handler_t::replace));
    out += '\n';
    out += QByteArray::fromStdString(itemHeader.dump());
    out += '\n';
    out += QByteArray::fromStdString(payload);
    // This closing newline is not part of the length given in the item header.
    out += '\n';
    return out;
}

}  // namespace casoru
