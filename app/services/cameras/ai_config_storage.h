#pragma once
// The per-camera AI detection settings kept on this computer: which face
// labels each camera watches for, who is alerted and how, the cooldown
// between two alerts and the confidence from which a detection counts, and
// one switch for all of it. The preference "ai_detection_config" holds the
// JSON text of {"cameras": [...], "lastUpdated", "enabled"}, and
// "ai_detection_enabled" the switch. Neither key holds a user id: every
// account on the computer sees the same settings.
//
// Camera ids are kept normalised (trimmed, lower case, a leading "local_" cut
// when more follows), so a caller that looks a camera up normalises its id
// the same way (normalizeCameraId, or valueFor). Keys that normalise alike
// are saved as one record; on reading, records of one id are merged, and a
// record that does not read is skipped while the rest load. The stored text
// is only ever rewritten by a save.
//
//   AIConfigStorage::saveConfig(labels, thresholds, cooldowns, users, true);   // PreferencesError
//   const LabelsByCamera labels = AIConfigStorage::loadConfig();
//   const std::optional<QStringList> cam = AIConfigStorage::valueFor(labels, camera.id);

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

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

    // The same user with any of the labels and channels replaced.
    UserNotificationConfig copyWith(std::optional<QStringList> labels = std::nullopt,
                                    std::optional<bool> byEmail = std::nullopt,
                                    std::optional<bool> bySms = std::nullopt,
                                    std::optional<bool> byPush = std::nullopt) const;

    // userId and userName must be texts; the labels an array of texts, and the
    // three channels booleans, each also absent or null. Otherwise JsonTypeError.
    static UserNotificationConfig fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const UserNotificationConfig&) const = default;
};

// The stored record of one camera.
struct CameraAIConfig {
    static constexpr int kDefaultCooldownMinutes = 5;
    static constexpr int kDefaultConfidenceThreshold = 50;

    QString cameraId;
    QStringList selectedLabels;
    QList<UserNotificationConfig> notificationUsers;
    int notificationCooldownMinutes = kDefaultCooldownMinutes;
    int notificationConfidenceThreshold = kDefaultConfidenceThreshold;

    // cameraId must be a text and selectedLabels an array; the users, when
    // present and not null, an array of user objects (JsonTypeError otherwise).
    // The two numbers are a JSON integer or a decimal integer as text, else
    // their default; a cooldown below 1 becomes 5, a threshold is held to 1..100.
    static CameraAIConfig fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    bool operator==(const CameraAIConfig&) const = default;
};

// Camera id → value, in the order the cameras were stored (or given).
using LabelsByCamera = QList<QPair<QString, QStringList>>;
using NotificationUsersByCamera = QList<QPair<QString, QList<UserNotificationConfig>>>;
using MinutesByCamera = QList<QPair<QString, int>>;
using PercentByCamera = QList<QPair<QString, int>>;

class AIConfigStorage {
public:
    static constexpr const char* kConfigKey = "ai_detection_config";
    static constexpr const char* kEnabledKey = "ai_detection_enabled";

    static QString normalizeCameraId(const QString& id);

    // The value stored for a camera, looked up by its normalised id.
    template <typename T>
    static std::optional<T> valueFor(const QList<QPair<QString, T>>& byCamera, const QString& cameraId)
    {
        const QString key = normalizeCameraId(cameraId);
        for (const auto& entry : byCamera) {
            if (entry.first == key)
                return entry.second;
        }
        return std::nullopt;
    }

    // Writes both entries. The cameras are those of the four maps, in that
    // order, each saved once under its normalised id (blank ids are left
    // out): keys that normalise alike merge (labels and users joined, the
    // first key's cooldown and threshold that is given), and a camera missing
    // from a map gets no labels, no users, 5 minutes or 50 %. Values are
    // stored as given. Throws PreferencesError when the store refuses.
    static void saveConfig(const LabelsByCamera& labels, const PercentByCamera& thresholds,
                           const MinutesByCamera& cooldowns, const NotificationUsersByCamera& users, bool enabled);

    // Every stored camera with its labels (records of one camera joined).
    static LabelsByCamera loadConfig();
    // The alerted users of every stored camera that has any; records of one
    // camera are merged (mergeUsers).
    static NotificationUsersByCamera loadNotificationUsers();
    // Every stored camera's cooldown and threshold (the first record of one
    // camera gives them).
    static MinutesByCamera loadNotificationCooldownMinutes();
    static PercentByCamera loadNotificationConfidenceThresholds();
    // The switch: "ai_detection_enabled", else the document's "enabled",
    // else (and on any failure) true.
    static bool loadEnabled();
    // Why the stored document does not read (not JSON, not an object, its
    // cameras no list); empty when it reads or nothing is stored.
    static QString storedProblem();
    // Writes the switch and, when a document is stored, its "enabled",
    // leaving the rest of it as it was. Never throws.
    static void saveEnabled(bool enabled);

    // The user merge of two records of one camera: a user once, by id
    // ignoring case and outer blanks, with the first name, the union of
    // labels and every channel that either had on.
    static QList<UserNotificationConfig> mergeUsers(const QList<UserNotificationConfig>& existing,
                                                    const QList<UserNotificationConfig>& incoming);
};

}  // namespace casoru
