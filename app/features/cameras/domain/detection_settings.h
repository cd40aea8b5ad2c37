#pragma once
// The camera AI detection settings as the cameras screen edits them: per
// camera the face labels to look for, the people to alert with their
// channels and watched labels, the cooldown between alerts and the
// confidence threshold; the one detection switch; and what the settings
// offer to pick from (the account's picture labels, the connected people,
// the signed-in user).
//
//   DetectionSettings settings;
//   settings.start();                                    // the four side loads
//   co_await DetectionSettings::pruneToCameras(QPointer(&settings), allCameras);
//   settings.toggleLabel(camera.localDeviceId, "Alice"); // in memory only
//   settings.saveConfig();                               // "Config saved!"
//   settings.setDetectionEnabled(false);                 // stored at once, the watcher stops
//
// Every camera key is kept in the stored form (AIConfigStorage::
// normalizeCameraId), whether it came from the store or from an edit, so
// "Local_Cam1" and "cam1" are one camera everywhere and a label switched off
// stays off after a save. Edits stay in memory until saveConfig; only the
// detection switch is written the moment it changes. Load failures are
// logged and leave their part as it was.

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/cameras/ai_config_storage.h"
#include "app/services/faces/picture_item.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/services/connections_api.h"

namespace casoru {

// Label → its reference-face picture, in insertion order.
using ReferenceFacePreviews = QList<QPair<QString, PictureItem>>;

class DetectionSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the cameras screen")
    Q_PROPERTY(bool enabled READ enabled WRITE setDetectionEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QStringList availableLabels READ availableLabels NOTIFY availableLabelsChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserEmail READ currentUserEmail NOTIFY currentUserChanged)
public:
    static constexpr int kDefaultCooldownMinutes = CameraAIConfig::kDefaultCooldownMinutes;
    static constexpr int kDefaultThreshold = CameraAIConfig::kDefaultConfidenceThreshold;
    static constexpr const char* kSavedText = "Config saved!";
    static constexpr const char* kSaveFailedPrefix = "Failed to save config: ";

    explicit DetectionSettings(QObject* parent = nullptr);
    ~DetectionSettings() override;

    // A camera's key: its device id when it has one, else its id.
    static QString cameraKeyOf(const CameraItem& camera);
    // The stored form of a key (trimmed, lower case, "local_" cut).
    static QString storedKey(const QString& cameraKey) { return AIConfigStorage::normalizeCameraId(cameraKey); }
    // The cooldown field's text as minutes: a whole number of at least 1, else 5.
    static int cooldownFromText(const QString& text);

    // The cameras the settings are shown for, in the screen's order.
    const QList<CameraItem>& cameras() const { return cameras_; }
    void setCameras(const QList<CameraItem>& cameras);

    const LabelsByCamera& labels() const { return labels_; }
    const NotificationUsersByCamera& users() const { return users_; }
    const MinutesByCamera& cooldowns() const { return cooldowns_; }
    const PercentByCamera& thresholds() const { return thresholds_; }
    bool enabled() const { return enabled_; }
    bool saving() const { return saving_; }
    QStringList availableLabels() const { return availableLabels_; }
    const QList<ConnectionListItem>& connections() const { return connections_; }
    QString currentUserId() const { return currentUserId_; }
    QString currentUserName() const { return currentUserName_; }
    QString currentUserEmail() const { return currentUserEmail_; }
    const ReferenceFacePreviews& previews() const { return previews_; }

    // Per camera, by its key in any spelling.
    QStringList labelsFor(const QString& cameraKey) const;
    QList<UserNotificationConfig> usersFor(const QString& cameraKey) const;
    std::optional<UserNotificationConfig> userFor(const QString& cameraKey, const QString& userId) const;
    int cooldownFor(const QString& cameraKey) const;
    int thresholdFor(const QString& cameraKey) const;

    // The four side loads at once (settings, labels, people, own profile);
    // only the first call loads.
    Q_INVOKABLE void start();
    bool started() const { return started_; }
    static QCoro::Task<> loadStored(QPointer<DetectionSettings> self);
    static QCoro::Task<> loadAvailableLabels(QPointer<DetectionSettings> self);
    static QCoro::Task<> loadConnections(QPointer<DetectionSettings> self);
    static QCoro::Task<> loadCurrentUser(QPointer<DetectionSettings> self);
    // Takes the cameras and drops the stored settings of every camera not
    // among them (nothing is dropped for an empty list); saves when that
    // changed anything.
    static QCoro::Task<> pruneToCameras(QPointer<DetectionSettings> self, QList<CameraItem> cameras);
    // Writes every setting; answers whether it was written. Shows "Config
    // saved!" or "Failed to save config: <error>".
    static QCoro::Task<bool> save(QPointer<DetectionSettings> self);

    // Edits, kept in memory until saveConfig.
    Q_INVOKABLE void toggleLabel(const QString& cameraKey, const QString& label);
    Q_INVOKABLE void toggleUser(const QString& cameraKey, const QString& userId, const QString& userName);
    Q_INVOKABLE void toggleWatchLabel(const QString& cameraKey, const QString& userId, const QString& label);
    // "email", "sms" or "push"; any other name does nothing.
    Q_INVOKABLE void toggleChannel(const QString& cameraKey, const QString& userId, const QString& channel);
    // Below 1 is stored as 5.
    Q_INVOKABLE void setCooldown(const QString& cameraKey, int minutes);
    Q_INVOKABLE void setCooldownText(const QString& cameraKey, const QString& text);
    // Held to 1..100, rounded to a whole per cent.
    Q_INVOKABLE void setThreshold(const QString& cameraKey, double percent);
    // Stored at once; on starts the background watcher, off stops it.
    Q_INVOKABLE void setDetectionEnabled(bool on);
    Q_INVOKABLE void reloadLabels();
    Q_INVOKABLE void saveConfig();
    // The face previews the AI config view loaded (a label given again is replaced).
    void previewsLoaded(const ReferenceFacePreviews& previews);

signals:
    void camerasChanged();
    // Any of the four per-camera maps changed.
    void settingsChanged();
    void enabledChanged();
    void savingChanged();
    void availableLabelsChanged();
    void connectionsChanged();
    void currentUserChanged();
    void previewsChanged();
    // The switch was flipped by the user: the screen's own recognition
    // loop gives the webcams to the watcher (on) or takes them back (off).
    void detectionSwitched(bool on);
    // A save ended, written or not.
    void saved(bool ok);

private:
    struct Stored {
        LabelsByCamera labels;
        NotificationUsersByCamera users;
        MinutesByCamera cooldowns;
        PercentByCamera thresholds;
        bool enabled = true;
    };
    static Stored readStored();
    void replaceMaps(Stored stored);
    UserNotificationConfig* findUser(const QString& key, const QString& userId);
    static QCoro::Task<> restartRunningWatcher();

    QList<CameraItem> cameras_;
    LabelsByCamera labels_;
    NotificationUsersByCamera users_;
    MinutesByCamera cooldowns_;
    PercentByCamera thresholds_;
    bool enabled_ = true;
    bool saving_ = false;
    bool started_ = false;
    QStringList availableLabels_;
    ReferenceFacePreviews previews_;
    QList<ConnectionListItem> connections_;
    QString currentUserId_;
    QString currentUserName_;
    QString currentUserEmail_;
};

}  // namespace casoru
