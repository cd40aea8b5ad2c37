/*
 * Turns the argument list of two relayed hub events into a job report or a sign-in address, and
 * yields nothing when it holds no usable object. Both readers take the object from relayedObject
 * and pick their values with relayedText. What may be shown is decided in separate steps:
 * relayedJobRecord sets the label, and isAllowedSignInUrl judges an address against a host list.
 */
#include "app/features/ai_host/data/host_relay_readers.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <initializer_list>

#include "app/core/json_depth.h"
#include "app/features/ai_host/data/host_stages.h"
#include "app/services/diagnostics/redaction.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using RelayJson = nlohmann::ordered_json;

// The event's first argument as an object; null when there is none.
RelayJson relayedObject(const RelayJson& arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    RelayJson first = arguments.front();
    if (first.is_string())
        first = parseJsonBounded(first.get<std::string>());
    return first.is_object() ? first : RelayJson(nullptr);
}

// The first present key's value as text; the empty text when none is.
QString relayedText(const RelayJson& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = object.find(key);
        // A null value counts as absent, so {"stage":null,"Stage":"login"} gives "login". A
        // present value that cannot be read as text ends the search with the empty text.
        if (it != object.end() && !it->is_null())
            return jsonread::asString(*it).value_or(QString());
    }
    return {};
}

bool isProgressObject(const QString& detail)
{
    // The brace test comes first, so ordinary output lines are turned away without being parsed.
    const QString trimmed = detail.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')) || !trimmed.endsWith(QLatin1Char('}')))
        return false;
    return parseJsonBounded(trimmed.toStdString()).is_object();
}

}  // namespace

std::optional<RelayedJobReport> readRelayedJobProgress(const RelayJson& arguments)
{
    const RelayJson o = relayedObject(arguments);
    if (o.is_null())
        return std::nullopt;
    RelayedJobReport report{relayedText(o, {"backend", "Backend"}), relayedText(o, {"stage", "Stage"}),
                            relayedText(o, {"detail", "Detail"})};
    if (report.backend.isEmpty())
        return std::nullopt;
    return report;
}

std::optional<QString> readRelayedLoginUrl(const RelayJson& arguments)
{
    const RelayJson o = relayedObject(arguments);
    if (o.is_null())
        return std::nullopt;
    const QString url = relayedText(o, {"url", "Url"});
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

QString signInWaitingLabel()
{
    return QStringLiteral("Waiting for sign-in…");
}

HostJobProgress relayedJobRecord(const RelayedJobReport& report)
{
    HostJobProgress record = HostJobProgress::fromRelay(report.backend, report.stage, report.detail);
    if (report.stage == QLatin1String(HostStages::kLogin) && !isProgressObject(report.detail))
        record.label = signInWaitingLabel();
    else
        record.label = redactSensitiveText(record.label);
    return record;
}

bool isAllowedSignInUrl(const QString& url, const QStringList& hosts)
{
    // Strict mode refuses a malformed address instead of repairing it into something that would
    // then be compared.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || !parsed.userInfo().isEmpty())
        return false;
    // The list is searched for the whole host name, so a subdomain of a listed host does not
    // match.
    const QString host = parsed.host().toLower();
    return !host.isEmpty() && hosts.contains(host);
}

}  // namespace casoru
