#pragma once
// The home dashboard's state: every device family of the account, the
// greeting, and the load that fills them. A load paints the stored snapshot
// first, then the company flag, the settings and the profile, then the
// plug list (the one request whose failure the user sees), then the seven
// other families at once, and writes the snapshot again.
//
//   DashboardScreenState st;
//   st.start();                 // listeners, the first load, one retry at 3 s
//   co_await st.loadNow();      // a load of its own (pull to refresh, "Try again")
//
// Loads may overlap: each carries a generation and writes only while it is
// the newest and the state still exists. Every other trigger (return from
// the background, another active account, the connection coming back) ends
// in load().
//
// The state outlives tab switches of the shell; it reloads only on the
// triggers above.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/dashboard/domain/dashboard_records.h"
#include "app/features/dashboard/domain/dashboard_snapshot.h"
#include "app/features/devices/domain/pending_confirmations.h"
#include "app/platform/app_lifecycle.h"
#include "app/platform/conn_mode.h"
#include "app/shared/models/camera_item.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/device_event_callbacks.h"

class QWindow;

namespace casoru {

class ClockTimer;
class LocalModeGate;
class SignalRService;

class DashboardScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY changed)
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY changed)
    Q_PROPERTY(bool extensionsLoaded READ extensionsLoaded NOTIFY changed)
    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY changed)
    Q_PROPERTY(bool companyView READ companyView NOTIFY changed)
    Q_PROPERTY(bool savingCompanyView READ savingCompanyView NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString userName READ userNameText NOTIFY changed)
    Q_PROPERTY(QString pictureUrl READ pictureUrlText NOTIFY changed)
    Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY changed)
    Q_PROPERTY(bool hubConnected READ hubConnected NOTIFY changed)
    Q_PROPERTY(bool mqttConnected READ mqttConnected NOTIFY changed)
    Q_PROPERTY(bool liveProblem READ liveProblem NOTIFY changed)
    Q_PROPERTY(QString connMode READ connModeText NOTIFY changed)
    Q_PROPERTY(QVariantList extensions READ extensionRows NOTIFY changed)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY changed)
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
public:
    static constexpr qint64 kRetryMs = 3000;
    static constexpr qint64 kReconnectLoadMs = 2000;
    static constexpr qint64 kHubConnectWaitMs = 15000;
    static constexpr qint64 kLiveProblemMs = 3000;
    static constexpr qint64 kPingIntervalMs = 5000;
    static constexpr const char* kMqttSubscriber = "dashboard";

    explicit DashboardScreenState(QObject* parent = nullptr);
    ~DashboardScreenState() override;

    // Listens to the lifecycle, the connection mode and the active account,
    // starts the first load and, 3 s later, one more when no plug list has
    // arrived by then. Only the first call acts.
    Q_INVOKABLE void start();
    // Starts a load without waiting for it.
    Q_INVOKABLE void load();
    // A load; completes when it has ended.
    QCoro::Task<> loadNow();

    // The window whose visibility tells hidden from shown.
    QWindow* window() const { return window_; }
    void setWindow(QWindow* window);

    // The platform's lifecycle notices (also from tests).
    void onLifecycleChanged(AppLifecycleState state);
    void onConnModeChanged();
    void onActiveAccountChanged(const QString& userId);

    // The camera-host identity of this computer, kept in the preferences once
    // written.
    static QString getDeviceId();
    static QString getDeviceName();

    bool loading() const { return loading_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    QString loadErrorText() const { return loadError_.value_or(QString()); }
    bool hasLoadError() const { return loadError_.has_value(); }
    bool extensionsLoaded() const { return extensionsLoaded_; }
    bool hasCompany() const { return hasCompany_; }
    bool companyView() const { return companyView_; }
    bool savingCompanyView() const { return savingCompanyView_; }
    QString userId() const { return userId_; }
    const std::optional<QString>& userName() const { return userName_; }
    const std::optional<QString>& pictureUrl() const { return pictureUrl_; }
    QString userNameText() const { return userName_.value_or(QString()); }
    QString pictureUrlText() const { return pictureUrl_.value_or(QString()); }
    int loadGeneration() const { return loadGeneration_; }
    bool hubConnected() const { return hubConnected_; }
    bool mqttConnected() const { return mqttConnected_; }
    bool liveProblem() const { return liveProblem_; }
    std::optional<ConnMode> lastConnMode() const { return lastConnMode_; }
    QString connModeText() const { return lastConnMode_ ? connModeName(*lastConnMode_) : QString(); }
    std::optional<AppLifecycleState> lifecycleState() const { return lifecycleState_; }

    const QList<ExtensionModel>& extensions() const { return extensions_; }
    const DeviceMap<TempReading>& temps() const { return temps_; }
    const DeviceMap<QString>& tempNames() const { return tempNames_; }
    const QList<IrDevice>& irDevices() const { return irDevices_; }
    const DeviceMap<DetectorState>& detectors() const { return detectors_; }
    const DeviceMap<SensorState>& sensors() const { return sensors_; }
    const DeviceMap<CoverDeviceState>& covers() const { return covers_; }
    const DeviceMap<VoiceHubState>& voiceHubs() const { return voiceHubs_; }
    const QList<CameraItem>& cameras() const { return cameras_; }
    // One 3 s timer per socket switch awaiting its report, keyed "<device>-<socket>".
    const PendingConfirmations& pendingConfirmations() const { return pending_; }
    // The socket shows "…" and takes no taps while this holds; changed()
    // tells when it may have ended.
    Q_INVOKABLE bool isPending(const QString& deviceId, const QString& socketId) const;
    // The state's own device-hub client.
    SignalRService* hub() const { return hub_; }

    // The socket switch of a tile: toggleSocket(deviceId, socketId) turns the
    // socket to the opposite of the status it shows now. Through the cloud
    // the socket stays pending until the device reports (at most 3 s: "No
    // confirmation received from device", old status); over the local
    // network or into the offline queue it takes the new status at once.
    // Unknown ids do nothing. toggleNow completes when the route answered.
    Q_INVOKABLE void toggleSocket(const QString& deviceId, const QString& socketId);
    QCoro::Task<> toggleNow(QString deviceId, QString socketId);

    // What the device hub and MQTT report; either may report a fact twice.
    void onAlive(const QString& deviceId, bool status);
    void onSocket(const QString& deviceId, const QString& socketId, bool status);
    void onTemperature(const QString& deviceId, std::optional<double> temperatureC,
                       std::optional<double> humidityPercent);
    void onTemperatureAlive(const QString& deviceId, bool status);
    void onDetectorReading(const QString& kind, const QString& deviceId, const Json& reading);
    void onDetectorAlive(const QString& kind, const QString& deviceId, bool status);
    void onCoverReading(const QString& kind, const QString& deviceId, const Json& reading);
    void onCoverAlive(const QString& kind, const QString& deviceId, bool status);
    void onVoiceHub(const QString& deviceId, const Json& reading);
    void onVoiceHubAlive(const QString& deviceId, bool status);
    void onHubConnectionState(bool connected);
    void onMqttConnectionState(bool connected);

    void evaluateLiveProblem();
    // One pass over the plugs reported offline that have a LAN address.
    QCoro::Task<> pingAllDevicesIfNeeded();
    // The device hub is up, or else MQTT is.
    bool cloudConnected() const;
    // MQTT first, then the hub; fails when neither can carry the command.
    static QCoro::Task<> cloudSocketCommand(QPointer<SignalRService> hub, QString deviceId, QString socketId,
                                            bool status);
    // Sends the queued commands through the cloud; "Synced n offline change(s)".
    QCoro::Task<> flushOfflineQueue();

    // The plugs as maps for the view.
    QVariantList extensionRows() const;
    int deviceCount() const;
    // What the snapshot keeps of the current state.
    DashboardSnapshot snapshot() const;

    // Switches between the device view (false) and the company view (true)
    // and stores the choice on the server. The new view shows at once; a
    // failed save puts the previous one back with a notice. One save at a
    // time: a switch while one runs does nothing.
    Q_INVOKABLE void setCompanyView(bool value);
    QCoro::Task<> setCompanyViewNow(bool value);
    // "Try again": the failure text goes, then a load starts.
    Q_INVOKABLE void retry();

signals:
    void changed();
    void windowChanged();

private:
    using Self = QPointer<DashboardScreenState>;
    static QCoro::Task<> runLoad(Self self);
    static QCoro::Task<> loadSteps(Self self, int generation);
    static QCoro::Task<> handleFailure(Self self, int generation, std::exception_ptr failure);
    static QCoro::Task<> prepareCameraHost(QString userId);
    static QCoro::Task<> restoreSnapshot(Self self, QString userId);
    static QCoro::Task<> loadFamilies(Self self, int generation, QString userId);
    static QCoro::Task<> loadTemperatures(Self self, int generation, QString userId);
    static QCoro::Task<> loadDetectors(Self self, int generation, QString userId);
    static QCoro::Task<> loadSensors(Self self, int generation, QString userId);
    static QCoro::Task<> loadCovers(Self self, int generation, QString userId);
    static QCoro::Task<> loadVoiceHubs(Self self, int generation, QString userId);
    static QCoro::Task<> loadIrDevices(Self self, int generation, QString userId);
    static QCoro::Task<> loadCameras(Self self, int generation, QString userId);
    static QCoro::Task<> connectLive(Self self);
    static DeviceEventCallbacks liveCallbacks(Self self, bool mqtt);
    static QCoro::Task<> doToggle(Self self, ExtensionModel plug, SocketModel socket);
    ExtensionModel* plugById(const QString& deviceId);
    bool current(int generation) const { return generation == loadGeneration_; }
    bool anythingKnown() const;
    void scheduledLoad();
    void repaint() { emit changed(); }

    bool started_ = false;
    QList<ExtensionModel> extensions_;
    DeviceMap<TempReading> temps_;
    DeviceMap<QString> tempNames_;
    QList<IrDevice> irDevices_;
    DeviceMap<DetectorState> detectors_;
    DeviceMap<SensorState> sensors_;
    DeviceMap<CoverDeviceState> covers_;
    DeviceMap<VoiceHubState> voiceHubs_;
    QList<CameraItem> cameras_;
    QString userId_;
    bool loading_ = true;
    std::optional<QString> loadError_;
    // Loads refused with 401 since the last one that succeeded.
    int refusedLoads_ = 0;
    bool extensionsLoaded_ = false;
    bool hasCompany_ = false;
    bool companyView_ = false;
    bool savingCompanyView_ = false;
    PendingConfirmations pending_;
    SignalRService* hub_;
    std::optional<QString> userName_;
    std::optional<QString> pictureUrl_;
    ClockTimer* pingTimer_ = nullptr;
    ClockTimer* reloadTimer_ = nullptr;
    ClockTimer* liveProblemTimer_ = nullptr;
    int loadGeneration_ = 0;
    bool hubConnected_ = false;
    bool mqttConnected_ = false;
    std::optional<ConnMode> lastConnMode_;
    bool liveProblem_ = false;
    std::optional<AppLifecycleState> lifecycleState_;
    QPointer<QWindow> window_;
    std::unique_ptr<AppLifecycleObserver> lifecycle_;
    LocalModeGate* localModeGate_;
};

}  // namespace casoru
