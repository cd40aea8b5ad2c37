#pragma once
// What the AI chat-room hub relays from the user's AI hosts: a job's progress
// ("HostJobProgress") and a command-line agent's sign-in address
// ("HostLoginUrl"). Both come from another computer, so they are read as
// outside input: the first argument is an object or the JSON text of one,
// keys in camelCase or PascalCase; anything else is nothing.
//
//   if (const auto report = readRelayedJobProgress(arguments))
//       map.insert(report->backend, relayedJobRecord(*report));
//   if (const auto url = readRelayedLoginUrl(arguments); url && isAllowedSignInUrl(*url, hosts)) ...

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

#include "app/features/ai_host/data/ai_host_status.h"

namespace casoru {

struct RelayedJobReport {
    QString backend;  // never empty
    QString stage;
    QString detail;
};

// arguments: the event's argument list as the hub decoded it.
std::optional<RelayedJobReport> readRelayedJobProgress(const nlohmann::ordered_json& arguments);
// The non-empty url of the event, unchecked.
std::optional<QString> readRelayedLoginUrl(const nlohmann::ordered_json& arguments);

// The record a job card shows. A sign-in program's own output can carry codes
// and tokens, and the relay shows it on every device of the user, so labels
// are masked, and a sign-in line that is no progress object is not shown.
HostJobProgress relayedJobRecord(const RelayedJobReport& report);

// The label a sign-in step shows in place of the program's own output.
QString signInWaitingLabel();

// Whether a relayed sign-in address may be offered to the user: https, no
// user part, and a host named in hosts (lower case, exact).
bool isAllowedSignInUrl(const QString& url, const QStringList& hosts);

}  // namespace casoru
