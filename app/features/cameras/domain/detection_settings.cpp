#include "app/features/cameras/domain/detection_settings.h"

#include <QSet>

#include <algorithm>
#include <cmath>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/faces/pictures_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"

namespace casoru {
namespace {

void detectionSettingsLog(const QString& text)
{
    debugPrint(QStringLiteral("[CamerasScreen] ") + text);
}

template <typename T>
const T* detectionSettingsFind(const QList<QPair<QString, T>>& map, const QString& key)
{
    for (const auto& entry : map) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

template <typename T>
void detectionSettingsPut(QList<QPair<QString, T>>& map, const QString& key, T value)
{
    for (auto& entry : map) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    map.append({key, std::move(value)});
}

template <typename T>
QList<QPair<QString, T>> detectionSettingsKeep(const QList<QPair<QString, T>>& map, const QSet<QString>& keys)
{
    QList<QPair<QString, T>> kept;
    for (const auto& entry : map) {
        if (keys.contains(entry.first))
            kept.append(entry);
    }
    return kept;
}

QString detectionSettingsUserId(const SessionRecord& session)
{
    return session.userId.value_or(QString()).trimmed();
}

}  // namespace

DetectionSettings::DetectionSettings(QObject* parent) : QObject(parent) {}

DetectionSettings::~DetectionSettings() = default;

QString DetectionSettings::cameraKeyOf(const CameraItem& camera)
{
    return camera.localDeviceId.isEmpty() ? camera.id : camera.localDeviceId;
}

int DetectionSettings::cooldownFromText(const QString& text)
{
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok, 10);
    return ok && minutes >= 1 ? minutes : kDefaultCooldownMinutes;
}

void DetectionSettings::setCameras(const QList<CameraItem>& cameras)
{
    cameras_ = cameras;
    emit camerasChanged();
}

QStringList DetectionSettings::labelsFor(const QString& cameraKey) const
{
    const QStringList* found = detectionSettingsFind(labels_, storedKey(cameraKey));
    return found ? *found : QStringList();
}

QList<UserNotificationConfig> DetectionSettings::usersFor(const QString& cameraKey) const
{
    const QList<UserNotificationConfig>* found = detectionSettingsFind(users_, storedKey(cameraKey));
    return found ? *found : QList<UserNotificationConfig>();
}

std::optional<UserNotificationConfig> DetectionSettings::userFor(const QString& cameraKey, const QString& userId) const
{
    for (const UserNotificationConfig& u : usersFor(cameraKey)) {
        if (u.userId == userId)
            return u;
    }
    return std::nullopt;
}

int DetectionSettings::cooldownFor(const QString& cameraKey) const
{
    const int* found = detectionSettingsFind(cooldowns_, storedKey(cameraKey));
    return found ? *found : kDefaultCooldownMinutes;
}

int DetectionSettings::thresholdFor(const QString& cameraKey) const
{
    const int* found = detectionSettingsFind(thresholds_, storedKey(cameraKey));
    return found ? *found : kDefaultThreshold;
}

DetectionSettings::Stored DetectionSettings::readStored()
{
    Stored s;
    s.labels = AIConfigStorage::loadConfig();
    s.users = AIConfigStorage::loadNotificationUsers();
    s.cooldowns = AIConfigStorage::loadNotificationCooldownMinutes();
    s.thresholds = AIConfigStorage::loadNotificationConfidenceThresholds();
    s.enabled = AIConfigStorage::loadEnabled();
    return s;
}

void DetectionSettings::replaceMaps(Stored stored)
{
    labels_ = std::move(stored.labels);
    users_ = std::move(stored.users);
    cooldowns_ = std::move(stored.cooldowns);
    thresholds_ = std::move(stored.thresholds);
    emit settingsChanged();
    if (enabled_ != stored.enabled) {
        enabled_ = stored.enabled;
        emit enabledChanged();
    }
}

void DetectionSettings::start()
{
    if (started_)
        return;
    started_ = true;
    const QPointer<DetectionSettings> self(this);
    spawnGuarded(loadStored(self), QStringLiteral("cameras.detection.loadStored"));
    spawnGuarded(loadAvailableLabels(self), QStringLiteral("cameras.detection.loadLabels"));
    spawnGuarded(loadConnections(self), QStringLiteral("cameras.detection.loadConnections"));
    spawnGuarded(loadCurrentUser(self), QStringLiteral("cameras.detection.loadCurrentUser"));
}

QCoro::Task<> DetectionSettings::loadStored(QPointer<DetectionSettings> self)
{
    // The store answers empty maps rather than failing; anything else that
    // goes wrong leaves the maps as they were.
    try {
        Stored stored = readStored();
        if (self)
            self->replaceMaps(std::move(stored));
    } catch (const std::exception& e) {
        detectionSettingsLog(QStringLiteral("Failed to load AI config: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<> DetectionSettings::loadAvailableLabels(QPointer<DetectionSettings> self)
{
    std::exception_ptr failure;
    QStringList labels;
    bool asked = false;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = detectionSettingsUserId(session);
        if (!userId.isEmpty()) {
            asked = true;
            const QList<LabelType> all = co_await PicturesService::getLabelsTypes(userId);
            for (const LabelType& l : all) {
                if (!l.label.isEmpty() && !labels.contains(l.label))
                    labels << l.label;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        detectionSettingsLog(QStringLiteral("Failed to load labels: ") + describeException(failure));
        co_return;
    }
    if (!self || !asked)
        co_return;
    if (self->availableLabels_ != labels) {
        self->availableLabels_ = labels;
        emit self->availableLabelsChanged();
    }
}

QCoro::Task<> DetectionSettings::loadConnections(QPointer<DetectionSettings> self)
{
    if (!self)
        co_return;
    std::exception_ptr failure;
    QList<ConnectionListItem> people;
    try {
        people = co_await ConnectionsApi::list(QStringLiteral("connected"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        detectionSettingsLog(QStringLiteral("Failed to load social connections: ") + describeException(failure));
        co_return;
    }
    if (!self)
        co_return;
    self->connections_ = people;
    emit self->connectionsChanged();
}

QCoro::Task<> DetectionSettings::loadCurrentUser(QPointer<DetectionSettings> self)
{
    std::exception_ptr failure;
    QString userId;
    UserProfile profile;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        userId = detectionSettingsUserId(session);
        if (!userId.isEmpty())
            profile = co_await UserService::getById(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        detectionSettingsLog(QStringLiteral("Failed to load current user info: ") + describeException(failure));
        co_return;
    }
    if (!self || userId.isEmpty())
        co_return;
    const QString email = profile.email.value_or(QString());
    const QString name =
        (profile.firstName.value_or(QString()) + QLatin1Char(' ') + profile.lastName.value_or(QString())).trimmed();
    self->currentUserId_ = userId;
    self->currentUserEmail_ = email;
    self->currentUserName_ = name.isEmpty() ? email : name;
    emit self->currentUserChanged();
}

QCoro::Task<> DetectionSettings::pruneToCameras(QPointer<DetectionSettings> self, QList<CameraItem> cameras)
{
    if (!self)
        co_return;
    self->setCameras(cameras);
    QSet<QString> current;
    for (const CameraItem& camera : cameras) {
        const QString key = storedKey(cameraKeyOf(camera));
        if (!key.isEmpty())
            current.insert(key);
    }
    // Without any camera (a failed list looks the same) nothing is dropped.
    if (current.isEmpty())
        co_return;
    Stored stored;
    bool read = true;
    try {
        stored = readStored();
    } catch (const std::exception& e) {
        detectionSettingsLog(QStringLiteral("Failed to load AI config: ") + QString::fromUtf8(e.what()));
        read = false;
    }
    if (!read)
        co_return;
    Stored kept;
    kept.labels = detectionSettingsKeep(stored.labels, current);
    kept.users = detectionSettingsKeep(stored.users, current);
    kept.cooldowns = detectionSettingsKeep(stored.cooldowns, current);
    kept.thresholds = detectionSettingsKeep(stored.thresholds, current);
    kept.enabled = stored.enabled;
    // Every camera that keeps any setting has a (maybe empty) label list.
    auto giveLabels = [&kept](const QString& key) {
        if (!detectionSettingsFind(kept.labels, key))
            kept.labels.append({key, QStringList()});
    };
    for (const auto& entry : kept.users)
        giveLabels(entry.first);
    for (const auto& entry : kept.cooldowns)
        giveLabels(entry.first);
    for (const auto& entry : kept.thresholds)
        giveLabels(entry.first);
    const bool changed = kept.labels.size() != stored.labels.size() || kept.users.size() != stored.users.size() ||
        kept.cooldowns.size() != stored.cooldowns.size() || kept.thresholds.size() != stored.thresholds.size();
    if (changed) {
        try {
            AIConfigStorage::saveConfig(kept.labels, kept.thresholds, kept.cooldowns, kept.users, kept.enabled);
        } catch (const std::exception& e) {
            detectionSettingsLog(QStringLiteral("Failed to save pruned AI config: ") + QString::fromUtf8(e.what()));
        }
    }
    if (self)
        self->replaceMaps(std::move(kept));
}

QCoro::Task<bool> DetectionSettings::save(QPointer<DetectionSettings> self)
{
    if (!self || self->saving_)
        co_return false;
    self->saving_ = true;
    emit self->savingChanged();
    QString error;
    try {
        AIConfigStorage::saveConfig(self->labels_, self->thresholds_, self->cooldowns_, self->users_, self->enabled_);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (error.isEmpty())
            error = QStringLiteral("unknown error");
    }
    const bool ok = error.isEmpty();
    MessageService::show(ok ? QString::fromLatin1(kSavedText) : QString::fromLatin1(kSaveFailedPrefix) + error);
    if (ok) {
        // The watcher reads its settings when it starts: a running one
        // starts again so that what was just saved is what it alerts on.
        co_await restartRunningWatcher();
    }
    if (self) {
        self->saving_ = false;
        emit self->savingChanged();
        emit self->saved(ok);
    }
    co_return ok;
}

QCoro::Task<> DetectionSettings::restartRunningWatcher()
{
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    if (!watcher.isRunning())
        co_return;
    co_await watcher.stop();
    co_await watcher.startIfConfigured();
}

UserNotificationConfig* DetectionSettings::findUser(const QString& key, const QString& userId)
{
    for (auto& entry : users_) {
        if (entry.first != key)
            continue;
        for (UserNotificationConfig& u : entry.second) {
            if (u.userId == userId)
                return &u;
        }
    }
    return nullptr;
}

void DetectionSettings::toggleLabel(const QString& cameraKey, const QString& label)
{
    const QString key = storedKey(cameraKey);
    if (key.isEmpty() || label.isEmpty())
        return;
    QStringList list = labelsFor(key);
    if (list.contains(label))
        list.removeAll(label);
    else
        list << label;
    detectionSettingsPut(labels_, key, list);
    emit settingsChanged();
}

void DetectionSettings::toggleUser(const QString& cameraKey, const QString& userId, const QString& userName)
{
    const QString key = storedKey(cameraKey);
    if (key.isEmpty() || userId.isEmpty())
        return;
    QList<UserNotificationConfig> list = usersFor(key);
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&userId](const UserNotificationConfig& u) { return u.userId == userId; });
    if (at == list.end()) {
        UserNotificationConfig added;
        added.userId = userId;
        added.userName = userName;
        list.append(added);
    } else {
        list.erase(at);
    }
    detectionSettingsPut(users_, key, list);
    emit settingsChanged();
}

void DetectionSettings::toggleWatchLabel(const QString& cameraKey, const QString& userId, const QString& label)
{
    UserNotificationConfig* u = findUser(storedKey(cameraKey), userId);
    if (!u || label.isEmpty())
        return;
    QStringList watched = u->watchLabels;
    if (watched.contains(label))
        watched.removeAll(label);
    else
        watched << label;
    *u = u->copyWith(watched);
    emit settingsChanged();
}

void DetectionSettings::toggleChannel(const QString& cameraKey, const QString& userId, const QString& channel)
{
    UserNotificationConfig* u = findUser(storedKey(cameraKey), userId);
    if (!u)
        return;
    if (channel == QLatin1String("email"))
        *u = u->copyWith(std::nullopt, !u->email);
    else if (channel == QLatin1String("sms"))
        *u = u->copyWith(std::nullopt, std::nullopt, !u->sms);
    else if (channel == QLatin1String("push"))
        *u = u->copyWith(std::nullopt, std::nullopt, std::nullopt, !u->push);
    else
        return;
    emit settingsChanged();
}

void DetectionSettings::setCooldown(const QString& cameraKey, int minutes)
{
    const QString key = storedKey(cameraKey);
    if (key.isEmpty())
        return;
    const int stored = minutes < 1 ? kDefaultCooldownMinutes : minutes;
    const int* found = detectionSettingsFind(cooldowns_, key);
    const std::optional<int> before = found ? std::optional<int>(*found) : std::nullopt;
    detectionSettingsPut(cooldowns_, key, stored);
    if (before != stored)
        emit settingsChanged();
}

void DetectionSettings::setCooldownText(const QString& cameraKey, const QString& text)
{
    setCooldown(cameraKey, cooldownFromText(text));
}

void DetectionSettings::setThreshold(const QString& cameraKey, double percent)
{
    const QString key = storedKey(cameraKey);
    if (key.isEmpty())
        return;
    const int stored = std::isfinite(percent) ? int(std::lround(std::clamp(percent, 1.0, 100.0))) : kDefaultThreshold;
    const int* found = detectionSettingsFind(thresholds_, key);
    const std::optional<int> before = found ? std::optional<int>(*found) : std::nullopt;
    detectionSettingsPut(thresholds_, key, stored);
    if (before != stored)
        emit settingsChanged();
}

void DetectionSettings::setDetectionEnabled(bool on)
{
    if (enabled_ != on) {
        enabled_ = on;
        emit enabledChanged();
    }
    AIConfigStorage::saveEnabled(on);
    BackgroundFaceDetectionService& watcher = BackgroundFaceDetectionService::instance();
    watcher.setNotificationsEnabled(on);
    // The screen's own loop lets the webcams go before the watcher opens them.
    emit detectionSwitched(on);
    if (on)
        watcher.requestStart();
    else
        spawnGuarded(watcher.stop(), QStringLiteral("cameras.detection.stop"));
}

void DetectionSettings::reloadLabels()
{
    spawnGuarded(loadAvailableLabels(QPointer(this)), QStringLiteral("cameras.detection.reloadLabels"));
}

void DetectionSettings::saveConfig()
{
    spawnGuarded(
        [](QPointer<DetectionSettings> self) -> QCoro::Task<> {
            const bool ok = co_await save(self);
            Q_UNUSED(ok);
        }(QPointer(this)),
        QStringLiteral("cameras.detection.save"));
}

void DetectionSettings::previewsLoaded(const ReferenceFacePreviews& previews)
{
    for (const auto& [label, picture] : previews)
        detectionSettingsPut(previews_, label, picture);
    emit previewsChanged();
}

}  // namespace casoru
