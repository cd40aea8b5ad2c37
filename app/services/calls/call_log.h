#pragma once
// The call history's records: one item of the backend's call log as it
// arrives (CallLogDto, read leniently), the history entry the screens show
// and the store keeps (CallHistoryLog), and the body of a new log.
//
//   CallLogDto dto = CallLogDto::fromMap(item, now);           // never fails
//   CallHistoryLog log = CallHistoryLog::fromDto(dto);
//   Json stored = log.toJson();                                 // the stored form
//   CallHistoryLog back = CallHistoryLog::fromJson(stored, now);

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace casoru {

struct CallLogDto {
    using Json = nlohmann::ordered_json;
    QString id;
    std::optional<QString> peerUserId;
    std::optional<QString> peerFirstName;
    std::optional<QString> peerLastName;
    std::optional<QString> peerEmail;
    QString direction = QStringLiteral("outgoing");
    QString callType = QStringLiteral("voice");
    QString outcome = QStringLiteral("pending");
    QDateTime startedAt;  // UTC
    std::optional<QDateTime> endedAt;
    std::optional<qint64> durationSeconds;
    std::optional<QString> connectionType;

    // Whether the item's start was given and read; without one startedAt
    // is now, and the history leaves such a row out.
    bool startRead = false;

    // Keys in camelCase, PascalCase or lower case; values as text.
    static CallLogDto fromMap(const Json& map, const QDateTime& now);
};

struct CallHistoryLog {
    using Json = nlohmann::ordered_json;
    QString id;
    QString peerId;
    QString peerLabel;
    bool outgoing = false;
    bool isVideo = false;
    // "connected", "declined", "missed", "cancelled", "pending" or "ended".
    QString outcome = QStringLiteral("pending");
    QDateTime startedAt;             // UTC; shown in local time
    std::optional<qint64> duration;  // whole seconds
    std::optional<QDateTime> endedAt;
    QString connectionType;
    QString peerEmail;
    // A missed call this installation saw itself and the server has not
    // listed: a server list without it keeps it.
    bool recordedHere = false;

    // {"id", "peerId", "peerLabel", "outgoing", "isVideo", "outcome",
    // "startedAt"} and, when set, "durationSeconds", "endedAt",
    // "connectionType", "peerEmail", "recordedHere". Times are written with their offset
    // (UTC), so an entry means the same moment after a change of time zone.
    Json toJson() const;
    // The stored form; a start without a zone is local time (how older
    // entries were written). None when the start does not read.
    static std::optional<CallHistoryLog> fromJson(const Json& map);
    static CallHistoryLog fromDto(const CallLogDto& dto);
    // A known outcome trimmed and lower-cased; anything else is "pending".
    static QString normalizeOutcome(const QString& outcome);

    bool operator==(const CallHistoryLog&) const = default;
};

struct CallLogCreateRequest {
    using Json = nlohmann::ordered_json;
    QString peerUserId;
    QString peerFirstName;
    QString peerLastName;
    QString peerEmail;
    QString peerPictureUrl;
    QString direction = QStringLiteral("outgoing");
    QString callType = QStringLiteral("voice");
    QString outcome = QStringLiteral("pending");
    QDateTime startedAt;

    // PascalCase keys; the names, e-mail and picture only when not empty.
    Json toJson() const;
};

}  // namespace casoru
