#pragma once
// The crash reporter's data: levels, the project address (DSN), breadcrumbs
// and events, and the envelope that carries one event to the service's
// ingest. Pure values; CrashReporter does the sending.

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <deque>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/observability/error_kind.h"

namespace casoru {

enum class ReportLevel { debug, info, warning, error, fatal };

// "debug", "info", "warning", "error", "fatal".
QString reportLevelName(ReportLevel level);

// The project address: "https://<public key>@<host>[:port]/[prefix/]<project id>".
struct Dsn {
    QString publicKey;  // 32 hexadecimal digits
    QString scheme;
    QString host;
    int port = -1;
    QString pathPrefix;  // "" or "/prefix"
    QString projectId;   // decimal digits

    // Answers nothing for an empty text or one that is not a valid https DSN.
    static std::optional<Dsn> parse(const QString& text);
    // "<scheme>://<host>[:port][prefix]/api/<project id>/envelope/".
    QUrl envelopeUrl() const;
    // The address as the envelope header names it (without a secret part).
    QString toString() const;
};

struct Breadcrumb {
    QDateTime timestamp;  // UTC
    QString message;
    QString category;
    QString type;  // empty: the default type
    ReportLevel level = ReportLevel::info;
    nlohmann::ordered_json data;  // an object, or null for none

    nlohmann::ordered_json toJson() const;
};

// The newest breadcrumbs, at most `capacity`; adding past it drops the oldest.
class BreadcrumbRing {
public:
    explicit BreadcrumbRing(int capacity = 100) : capacity_(capacity) {}
    void setCapacity(int capacity);
    int capacity() const { return capacity_; }
    void add(Breadcrumb crumb);
    void clear() { items_.clear(); }
    std::vector<Breadcrumb> snapshot() const { return {items_.begin(), items_.end()}; }
    int size() const { return static_cast<int>(items_.size()); }

private:
    int capacity_;
    std::deque<Breadcrumb> items_;
};

// What a capture adds to its one event. (Not an aggregate on purpose: GCC 12
// frees an aggregate temporary handed by value to a coroutine too early.)
struct CrashScope {
    CrashScope() = default;
    std::optional<ReportLevel> level;
    nlohmann::ordered_json tags = nlohmann::ordered_json::object();      // text values
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();    // any values
    nlohmann::ordered_json contexts = nlohmann::ordered_json::object();  // named maps
};

struct ExceptionEntry {
    QString type;
    QString value;
    ErrorKind kind = ErrorKind::other;
    QString stackTrace;  // as text, innermost frame first
    bool handled = true;
};

struct CrashEvent {
    CrashEvent() = default;
    QString eventId;  // 32 lower-case hexadecimal digits
    QDateTime timestamp;
    ReportLevel level = ReportLevel::error;
    std::optional<QString> throwableText;  // the thrown object's text
    std::optional<QString> message;        // the formatted message
    std::vector<ExceptionEntry> exceptions;
    nlohmann::ordered_json tags = nlohmann::ordered_json::object();
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    nlohmann::ordered_json contexts = nlohmann::ordered_json::object();
    std::vector<Breadcrumb> breadcrumbs;
    QString environment;
    QString release;

    // The tag's value, or an empty text when the event does not carry it.
    QString tag(const QString& key) const;

    // The event as the service reads it, with secrets masked in every text,
    // extra, context and breadcrumb.
    nlohmann::ordered_json toJson() const;
};

// The propagation context of this run, sent with every event.
struct TraceContext {
    QString traceId;  // 32 hexadecimal digits
    QString spanId;   // 16 hexadecimal digits
    double sampleRate = 0.0;
    bool sampled = false;

    static TraceContext create(double sampleRate);
};

// A new event id: 32 lower-case hexadecimal digits.
QString newEventId();

// The envelope of one event: its header line, the item header line and the
// event JSON, each ended by "\n".
QByteArray buildEventEnvelope(const CrashEvent& event, const Dsn& dsn, const TraceContext& trace,
                              const QDateTime& sentAt);

}  // namespace casoru
