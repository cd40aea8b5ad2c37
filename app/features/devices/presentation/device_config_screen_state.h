#pragma once
// The logic of DeviceConfigScreen.qml: one device of the user, of any family
// (plug, sensor, camera, detector, cover, voice hub, hub), loaded from its
// family's list and kept live over the screen's own device-hub client, and
// its deep-sleep (battery saver) setting.
//
// Route arguments: "deviceId", "deviceName", "deviceType" (the route word
// that picks the family) and "isOwner" (yes only when it is true). Without
// "isOwner" the device counts as the user's own unless its record names
// someone else as its owner (ownsDevice, the Configuration list's rule).
//
// A device missing from its family's list is shown as a placeholder (the
// id, offline, no sockets), so the page still offers its actions. Each load
// replaces the deep-sleep values and their saved copies from the service;
// Save is offered only while a value differs from its saved copy.
//
// The rest of the page (hero, sockets, actions, auto-update) is
// DeviceSettingsState, for which this state is the host.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/features/devices/domain/pending_confirmations.h"
#include "app/features/devices/presentation/device_settings_state.h"
#include "app/shared/models/device_models.h"

namespace casoru {

class SignalRService;

// The device family the configuration screen works on.
enum class DeviceConfigType {
    extension,
    temperature,
    camera,
    flameDetector,
    gasDetector,
    smokeDetector,
    curtain,
    garageDoor,
    window,
    doorRail,
    blind,
    voiceHub,
    hub,
};

class DeviceConfigScreenState : public QObject, public DeviceSettingsHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasDevice READ hasDevice NOTIFY changed)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString deviceType READ deviceType NOTIFY changed)
    Q_PROPERTY(QString familyName READ familyName NOTIFY changed)
    Q_PROPERTY(bool isPlug READ isPlug NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(bool isAlive READ isAlive NOTIFY changed)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion NOTIFY changed)
    Q_PROPERTY(bool autoUpdateEnabled READ autoUpdateEnabled WRITE setAutoUpdateEnabled NOTIFY changed)
    Q_PROPERTY(int autoUpdateHour READ autoUpdateHour WRITE setAutoUpdateHour NOTIFY changed)
    Q_PROPERTY(bool batteryCapable READ isBatteryCapable NOTIFY changed)
    Q_PROPERTY(bool showBattery READ showBattery NOTIFY changed)
    Q_PROPERTY(bool deepSleepEnabled READ deepSleepEnabled WRITE setDeepSleepEnabled NOTIFY changed)
    Q_PROPERTY(int wakeInterval READ wakeInterval NOTIFY changed)
    Q_PROPERTY(int offlineThreshold READ offlineThreshold NOTIFY changed)
    Q_PROPERTY(bool customMode READ customMode NOTIFY changed)
    Q_PROPERTY(QString customText READ customText NOTIFY changed)
    Q_PROPERTY(QString thresholdText READ thresholdText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    // [{label, minutes (0 for "Custom"), selected}]
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;

    static constexpr int kMinInterval = 5;
    static constexpr int kMaxInterval = 1440;
    static constexpr int kMinThreshold = 1;
    static constexpr int kMaxThreshold = 120;

    explicit DeviceConfigScreenState(QObject* parent = nullptr);
    ~DeviceConfigScreenState() override;

    // The family a route word picks (trimmed, lower-cased); extension for
    // an unknown word or none.
    static DeviceConfigType deviceTypeFromArg(const std::optional<QString>& word);
    // The family's own name in the records' spelling ("Temperature", "Hub").
    static QString typeWord(DeviceConfigType family);
    static bool familyBatteryCapable(DeviceConfigType family);
    // Battery-capable device kinds by route word, for families whose
    // service says nothing.
    static bool batteryCapableWord(const QString& lowerWord);
    // The JSON-object entries of a list; nothing for any other value.
    static QList<Json> asMapList(const Json& value);

    bool loading() const { return loading_; }
    QString title() const;
    bool hasDevice() const { return device_.has_value(); }
    const std::optional<ExtensionModel>& device() const { return device_; }
    // The shown device to change in place (the socket tiles); emit changed() after.
    ExtensionModel* editDevice() { return device_ ? &*device_ : nullptr; }
    QString deviceId() const { return deviceId_; }
    QString deviceName() const { return deviceName_; }
    QString deviceType() const { return deviceTypeText_; }
    DeviceConfigType family() const { return family_; }
    QString familyName() const { return typeWord(family_); }
    bool isPlug() const { return isPlug_; }
    bool isOwner() const { return isOwner_; }
    bool isAlive() const { return device_ && device_->isAlive; }
    QString firmwareVersion() const { return firmwareVersion_; }
    bool autoUpdateEnabled() const { return autoUpdateEnabled_; }
    void setAutoUpdateEnabled(bool on);
    int autoUpdateHour() const { return autoUpdateHour_; }
    void setAutoUpdateHour(int hour);
    std::optional<bool> serviceBatteryCapable() const { return batteryCapable_; }
    bool isBatteryCapable() const;
    bool showBattery() const { return isOwner_ && hasDevice() && isBatteryCapable(); }
    bool deepSleepEnabled() const { return enabled_; }
    void setDeepSleepEnabled(bool on);
    int wakeInterval() const { return wake_; }
    int offlineThreshold() const { return threshold_; }
    bool customMode() const { return customMode_; }
    QString customText() const { return customText_; }
    QString thresholdText() const { return thresholdText_; }
    bool saving() const { return saving_; }
    bool canSave() const;
    QString explanation() const;
    QVariantList chips() const;
    SignalRService* hub() const { return hub_; }
    // Socket commands waiting for their confirmation.
    PendingConfirmations& pending() { return pending_; }

    // What the settings half of the page reads and asks of this half.
    ExtensionModel* settingsDevice() override { return editDevice(); }
    QString settingsRouteType() const override { return deviceTypeText_; }
    bool settingsOwner() const override { return isOwner_; }
    QString settingsFrameworkVersion() const override { return firmwareVersion_; }
    int settingsSocketCount() const override { return recordSocketCount_; }
    SignalRService* settingsHub() override { return hub_; }
    PendingConfirmations& settingsPending() override { return pending_; }
    QCoro::Task<> settingsReload() override { return loadNow(); }
    QCoro::Task<> settingsConnect() override { return connectHub(); }
    void settingsDeviceChanged() override { emit changed(); }

    // Sets every deep-sleep value and its saved copy.
    void applyDeepSleep(std::optional<bool> batteryCapable, bool enabled, int wakeInterval, int offlineThreshold);

    // First show: reads the arguments once and loads.
    Q_INVOKABLE void open(const QVariant& arguments);
    Q_INVOKABLE void load();
    Q_INVOKABLE void pickInterval(int minutes);
    Q_INVOKABLE void pickCustom();
    Q_INVOKABLE void editCustom(const QString& text);
    Q_INVOKABLE void editThreshold(const QString& text);
    Q_INVOKABLE void saveDeepSleep();

    // Awaitable forms (tests).
    QCoro::Task<> openNow(QVariant arguments);
    QCoro::Task<> loadNow();
    QCoro::Task<> saveDeepSleepNow();

signals:
    void changed();

private:
    void readArguments(const QVariant& arguments);
    static QCoro::Task<> doLoad(QPointer<DeviceConfigScreenState> self);
    static QCoro::Task<QList<Json>> fetchRecordsForType(DeviceConfigType family, QString userId);
    static QCoro::Task<> doSave(QPointer<DeviceConfigScreenState> self);
    QCoro::Task<> connectHub();
    void onAlive(const QString& deviceId, bool status);
    void onSocket(const QString& deviceId, const QString& socketId, bool status);

    SignalRService* hub_;
    bool loading_ = true;
    bool isPlug_ = true;
    QString deviceId_;
    QString deviceName_;
    QString deviceTypeText_;
    QString deviceTypeLower_;
    DeviceConfigType family_ = DeviceConfigType::extension;
    std::optional<ExtensionModel> device_;
    // None until the arguments were read: then the argument's answer, or
    // none again when the argument was missing and the record decides.
    std::optional<bool> ownerArgument_;
    bool isOwner_ = true;
    PendingConfirmations pending_;
    bool autoUpdateEnabled_ = true;
    int autoUpdateHour_ = 2;
    QString firmwareVersion_;
    int recordSocketCount_ = 0;

    std::optional<bool> batteryCapable_;
    bool enabled_ = false;
    int wake_ = 30;
    int threshold_ = 5;
    bool savedEnabled_ = false;
    int savedWake_ = 30;
    int savedThreshold_ = 5;
    bool customMode_ = false;
    bool saving_ = false;
    QString customText_;
    QString thresholdText_;
};

}  // namespace casoru
