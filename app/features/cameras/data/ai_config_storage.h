#pragma once
// The per-camera AI detection settings kept on this computer, in the
// preference "ai_detection_config" (JSON text of {"cameras": [...],
// "lastUpdated", "enabled"}). The key holds no user id: every account on the
// computer sees the same settings. Camera ids are kept normalised (trimmed,
// lower case, a leading "local_" cut when more follows), so a caller that
// looks a camera up normalises its id the same way (normalizeCameraId).
//
//   for (const auto& [cameraId, users] : AIConfigStorage::loadNotificationUsers()) ...

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace casoru {

// One user alerted when a camera's detection sees someone, and how.
struct UserNotificationConfig {
    QString userId;
    QString userName;
    QStringList watchLabels;
    bool email = false;
    bool sms = false;
    bool push = false;

    // userId and userName must be texts; the labels an array of texts, and the
    // three channels booleans, each also absent or null. Otherwise JsonTypeError.
    static UserNotificationConfig fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const UserNotificationConfig&) const = default;
};

// Camera id → its alerted users, in the order the cameras were stored.
using NotificationUsersByCamera = QList<QPair<QString, QList<UserNotificationConfig>>>;

class AIConfigStorage {
public:
    static constexpr const char* kConfigKey = "ai_detection_config";

    static QString normalizeCameraId(const QString& id);

    // The alerted users of every stored camera that has any; records of one
    // camera are merged (a user once, by id ignoring case and spaces, with the
    // union of labels and every channel that either had on). Nothing stored,
    // or a document that cannot be read, answers an empty list.
    static NotificationUsersByCamera loadNotificationUsers();

    // The user merge of two records of one camera.
    static QList<UserNotificationConfig> mergeUsers(const QList<UserNotificationConfig>& existing,
                                                    const QList<UserNotificationConfig>& incoming);
};

}  // namespace casoru
