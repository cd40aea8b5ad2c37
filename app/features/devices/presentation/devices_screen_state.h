#pragma once
// The logic of DevicesScreen.qml, the devices tab: every smart plug of the
// signed-in user with its sockets, painted first from the per-user cache
// ("devices:<userId>"), then from the service, kept live by the screen's own
// device-hub client and the MQTT channel (subscriber key "devices"), and
// switched through DeviceControl (cloud, LAN or the offline queue).
//
// A cloud-routed switch waits up to 3 s for the device's report; meanwhile
// the socket shows the state asked for and its row a progress ring.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/devices/domain/pending_confirmations.h"
#include "app/shared/models/device_models.h"

namespace casoru {

class RowListModel;
class SignalRService;

class DevicesScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool showSkeletons READ showSkeletons NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QObject* plugs READ plugsModel CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
    Q_PROPERTY(QString reconnectingText READ reconnectingText CONSTANT)
public:
    static constexpr const char* kCachePrefix = "devices:";
    static constexpr const char* kMqttKey = "devices";
    static constexpr const char* kReconnectingText =
        "Reconnecting \u2014 live device status may be delayed. Showing last known state.";

    explicit DevicesScreenState(QObject* parent = nullptr);
    ~DevicesScreenState() override;

    bool loading() const { return loading_; }
    bool live() const { return live_; }
    bool showSkeletons() const { return loading_ && plugs_.isEmpty(); }
    bool empty() const { return plugs_.isEmpty(); }
    QObject* plugsModel() const;
    static QString reconnectingText() { return QString::fromUtf8(kReconnectingText); }
    const QList<ExtensionModel>& plugList() const { return plugs_; }
    SignalRService* hub() const { return hub_; }
    bool isPending(const QString& deviceId, const QString& socketId) const;
    bool isFolded(const QString& deviceId) const { return collapsed_.contains(deviceId); }

    // "3 sockets · 1 on" over the displayed states; "No sockets".
    static QString summary(int sockets, int on);

    Q_INVOKABLE void load();
    Q_INVOKABLE void toggle(const QString& deviceId, const QString& socketId);
    Q_INVOKABLE void toggleFolded(const QString& deviceId);
    // The plug's settings page.
    Q_INVOKABLE void openDevice(const QString& deviceId);
    // Opens the add-device page and loads again when it closes.
    Q_INVOKABLE void addDevice();

    QCoro::Task<> loadNow();
    QCoro::Task<> toggleNow(QString deviceId, QString socketId);

    // The live handlers the hub and MQTT share.
    void onRealtime(bool hubConnected);
    void onSocket(const QString& deviceId, const QString& socketId, bool status);
    void onAlive(const QString& deviceId, bool status);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<DevicesScreenState> self);
    static QCoro::Task<> primeFromCache(QPointer<DevicesScreenState> self, QString userId);
    static QCoro::Task<> persistCache(QString userId, Json document);
    static QCoro::Task<> connectLive(QPointer<DevicesScreenState> self);
    static QCoro::Task<> doToggle(QPointer<DevicesScreenState> self, ExtensionModel plug, SocketModel socket);
    ExtensionModel* plugById(const QString& deviceId);
    void setLive(bool live);
    void rebuild();

    SignalRService* hub_;
    bool loading_ = true;
    bool live_ = false;
    QString userId_;
    QList<ExtensionModel> plugs_;
    QSet<QString> collapsed_;
    PendingConfirmations pending_;
    RowListModel* plugsModel_;
    bool autoLoad_ = false;
};

}  // namespace casoru
