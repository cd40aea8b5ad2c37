/*
 * Converts call log entries between three forms: the backend's answer, the history entry the
 * application works with, and the JSON that entry is stored as. A server entry goes through
 * CallLogDto::fromMap and then CallHistoryLog::fromDto, while toJson and fromJson carry a history
 * entry to storage and back. Reading server data is lenient and fills gaps with defaults, but a
 * stored entry without a readable start time is refused. Times are converted to UTC as they are
 * read. CallLogCreateRequest covers the way out, with the key names used for a new entry.
 */
#include "app/services/calls/call_log.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <cmath>
#include <cstdint>

#include "app/services/calls/ice_config.h"
#include "app/shared/utils/json_read.h"
#include "app/shared/utils/json_text.h"

namespace casoru {
namespace {

using CallLogJson = nlohmann::ordered_json;

// Keys are tried in the given order and null counts as absent, so {"peerUserId": null, "peerId":
// "u7"} gives "u7" for the peer. An empty text is a value and ends the search.
std::optional<QString> callLogText(const CallLogJson& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            continue;
        return jsontext::textOf(*it);
    }
    return std::nullopt;
}

// ISO-8601 with "Z" or an offset keeps its instant; without a zone it is
// local time (what older stored entries hold).
std::optional<QDateTime> callLogStoredTime(const CallLogJson& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Qt's parser must go first because it reads a text without a zone as local time. parseIsoTime
    // takes such a text as UTC, so trying it first would shift those entries by the local offset;
    // it only gets the texts Qt refuses.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) {
        const std::optional<QDateTime> zoned = parseIsoTime(text);
        if (!zoned)
            return std::nullopt;
        t = *zoned;
    }
    return t.toUTC();
}

// The backend's ISO-8601 text (no zone counts as UTC, as everywhere in its
// answers).
std::optional<QDateTime> callLogServerTime(const CallLogJson& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> t = parseIsoTime(text);
    if (!t || !t->isValid())
        return std::nullopt;
    return t->toUTC();
}

std::optional<qint64> callLogWholeSeconds(const CallLogJson& value)
{
    if (value.is_number_integer()) {
        // An unsigned value above the signed maximum would turn negative in a qint64, so
        // 9223372036854775808 gives nothing instead.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Beyond what a call could last, and beyond what converts safely.
        if (!std::isfinite(d) || std::fabs(d) > 1e15)
            return std::nullopt;
        // Fractions are cut toward zero: 12.9 becomes 12 and -12.9 becomes -12.
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.is_string()) {
        bool ok = false;
        // The whole text must be an integer: " 42 " gives 42, while "12.5" and an empty text give
        // nothing.
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString callLogTrimmedOrEmpty(const std::optional<QString>& s)
{
    return s ? s->trimmed() : QString();
}

}  // namespace

CallLogDto CallLogDto::fromMap(const Json& raw, const QDateTime& now)
{
    const Json map = ice::normalizeKeys(raw);
    CallLogDto dto;
    dto.id = callLogText(map, {"id"}).value_or(QString());
    dto.peerUserId = callLogText(map, {"peerUserId", "peeruserid", "peerId", "peerid"});
    dto.peerFirstName = callLogText(map, {"peerFirstName", "peerfirstname"});
    dto.peerLastName = callLogText(map, {"peerLastName", "peerlastname"});
    dto.peerEmail = callLogText(map, {"peerEmail", "peeremail"});
    dto.direction = callLogText(map, {"direction"}).value_or(QStringLiteral("outgoing"));
    dto.callType = callLogText(map, {"callType", "calltype"}).value_or(QStringLiteral("voice"));
    dto.outcome = callLogText(map, {"outcome"}).value_or(QStringLiteral("pending"));
    dto.connectionType = callLogText(map, {"connectionType", "connectiontype"});

    // The fallback is set first and replaced only by a time that reads. startRead is set along
    // with the replacement, which lets a caller tell a real start time from the moment of reading.
    dto.startedAt = now.toUTC();
    const auto started = map.find("startedAt");
    if (started != map.end()) {
        // JSON reads a positive whole number as unsigned.
        const bool fits = started->is_number_integer() &&
            (!started->is_number_unsigned() || started->get<std::uint64_t>() <= std::uint64_t(INT64_MAX));
        if (fits) {
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(started->get<qint64>(), Qt::UTC);
            if (t.isValid()) {
                dto.startedAt = t;
                dto.startRead = true;
            }
        } else if (const std::optional<QDateTime> t = callLogServerTime(*started)) {
            dto.startedAt = *t;
            dto.startRead = true;
        }
    }
    const auto ended = map.find("endedAt");
    // Only text is accepted for the end time; a number here leaves endedAt empty, unlike
    // startedAt.
    if (ended != map.end())
        dto.endedAt = callLogServerTime(*ended);
    const auto duration = map.find("durationSeconds");
    if (duration != map.end())
        dto.durationSeconds = callLogWholeSeconds(*duration);
    return dto;
}

// Maps any text onto the six known outcomes, ignoring case and outer spaces: " Missed " becomes
// "missed", and an unknown word such as "busy" becomes "pending".
QString CallHistoryLog::normalizeOutcome(const QString& outcome)
{
    const QString o = outcome.trimmed().toLower();
    for (const char* known : {"connected", "declined", "missed", "cancelled", "pending", "ended"}) {
        if (o == QLatin1String(known))
            return o;
    }
    return QStringLiteral("pending");
}

CallHistoryLog CallHistoryLog::fromDto(const CallLogDto& dto)
{
    CallHistoryLog log;
    log.id = dto.id;
    QStringList names;
    // Blank parts are skipped before joining, so a peer with only a first name gets no trailing
    // space. With no name at all the label falls back to the e-mail address and then to "Unknown".
    for (const QString& part : {callLogTrimmedOrEmpty(dto.peerFirstName), callLogTrimmedOrEmpty(dto.peerLastName)}) {
        if (!part.isEmpty())
            names << part;
    }
    log.peerLabel = names.join(QLatin1Char(' '));
    if (log.peerLabel.isEmpty())
        log.peerLabel = callLogTrimmedOrEmpty(dto.peerEmail);
    if (log.peerLabel.isEmpty())
        log.peerLabel = QStringLiteral("Unknown");
    // Presence decides here, not content: the e-mail address is used only when no user id was
    // read, and the label only when both are absent. The label must therefore be final before this
    // line.
    log.peerId = dto.peerUserId ? *dto.peerUserId : dto.peerEmail ? *dto.peerEmail : log.peerLabel;
    // Everything other than "video" counts as a voice call, and on the next line everything other
    // than "outgoing" as incoming, in any letter case.
    log.isVideo = dto.callType.toLower() == QLatin1String("video");
    log.outgoing = dto.direction.toLower() == QLatin1String("outgoing");
    log.outcome = normalizeOutcome(dto.outcome);
    log.startedAt = dto.startedAt;
    log.endedAt = dto.endedAt;
    log.duration = dto.durationSeconds;
    if (dto.connectionType && !dto.connectionType->trimmed().isEmpty())
        log.connectionType = *dto.connectionType;
    log.peerEmail = dto.peerEmail.value_or(QString());
    return log;
}

CallHistoryLog::Json CallHistoryLog::toJson() const
{
    Json out{{"id", id.toStdString()},
             {"peerId", peerId.toStdString()},
             {"peerLabel", peerLabel.toStdString()},
             {"outgoing", outgoing},
             {"isVideo", isVideo},
             {"outcome", outcome.toStdString()},
             {"startedAt", toIsoUtc(startedAt).toStdString()}};
    // The test is for presence, so a duration of 0 is still written. The fields from here on are
    // left out when they hold nothing, and fromJson reads their absence back as empty or false.
    if (duration)
        out["durationSeconds"] = *duration;
    if (endedAt && endedAt->isValid())
        out["endedAt"] = toIsoUtc(*endedAt).toStdString();
    if (!connectionType.isEmpty())
        out["connectionType"] = connectionType.toStdString();
    if (!peerEmail.isEmpty())
        out["peerEmail"] = peerEmail.toStdString();
    if (recordedHere)
        out["recordedHere"] = true;
    return out;
}

std::optional<CallHistoryLog> CallHistoryLog::fromJson(const Json& map)
{
    if (!map.is_object())
        return std::nullopt;
    // The start time is the one field an entry can't do without, so it is checked before anything
    // else is built. Other missing fields get defaults.
    const std::optional<QDateTime> started = callLogStoredTime(map, "startedAt");
    if (!started)
        return std::nullopt;
    CallHistoryLog log;
    log.id = callLogText(map, {"id"}).value_or(QString());
    log.peerId = callLogText(map, {"peerId"}).value_or(QString());
    log.peerLabel = callLogText(map, {"peerLabel"}).value_or(QString());
    // Only a JSON true counts; the text "true", the number 1 and a missing key all read as false.
    const auto isTrue = [&](const char* key) {
        const auto it = map.find(key);
        return it != map.end() && it->is_boolean() && it->get<bool>();
    };
    log.outgoing = isTrue("outgoing");
    log.isVideo = isTrue("isVideo");
    log.recordedHere = isTrue("recordedHere");
    log.outcome = callLogText(map, {"outcome"}).value_or(QStringLiteral("pending"));
    log.startedAt = *started;
    log.endedAt = callLogStoredTime(map, "endedAt");
    // toJson writes the first of these names; the other two are accepted on reading only. Null
    // passes to the next key, so {"durationSeconds": null, "duration": 30} gives 30.
    for (const char* key : {"durationSeconds", "duration", "durationInSeconds"}) {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            continue;
        // The first present key decides, also when it holds no integer.
        const std::optional<QString> text = jsontext::textOf(*it);
        bool ok = false;
        // Reading through text lets a quoted " 45 " count as 45 seconds. Text that is no integer
        // leaves the duration unset, which differs from a duration of 0.
        const qint64 n = text ? text->trimmed().toLongLong(&ok) : 0;
        if (ok)
            log.duration = n;
        break;
    }
    log.connectionType = callLogText(map, {"connectionType"}).value_or(QString());
    log.peerEmail = callLogText(map, {"peerEmail"}).value_or(QString());
    return log;
}

CallLogCreateRequest::Json CallLogCreateRequest::toJson() const
{
    // These keys start with a capital, unlike those of the stored history, so the two forms can't
    // be swapped. The five here are always sent, even when a text is empty.
    Json out{{"PeerUserId", peerUserId.toStdString()},
             {"Direction", direction.toStdString()},
             {"CallType", callType.toStdString()},
             {"Outcome", outcome.toStdString()},
             {"StartedAt", toIsoUtc(startedAt).toStdString()}};
    // The remaining peer details are left out when empty, so the backend receives no blank names
    // or addresses.
    const auto optional = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            out[key] = value.toStdString();
    };
    optional("PeerFirstName", peerFirstName);
    optional("PeerLastName", peerLastName);
    optional("PeerEmail", peerEmail);
    optional("PeerPictureUrl", peerPictureUrl);
    return out;
}

}  // namespace casoru
