#pragma once
// The logic of ConfigurationScreen.qml ("Device Settings"): the device groups
// block on top, then one row per device of the account, each opening the
// device's settings page, an add-device button, and a menu entry that resets
// the device whose access point this computer is joined to.
//
// The rows come from every family's list of the account; while the screen
// is shown, the listed devices are pinged on the local network every 10 s.
// A test may put its own loader and reset in place (setLoader,
// setConnectedDeviceReset).

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/devices/data/configuration_devices.h"

namespace casoru {

class AccessPointClient;
class ClockTimer;
class RowListModel;

class ConfigurationScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString menuLabel READ menuLabel NOTIFY changed)
    Q_PROPERTY(QObject* devices READ devicesModel CONSTANT)
    Q_PROPERTY(QVariantMap reachable READ reachable NOTIFY changed)
    Q_PROPERTY(QVariantMap owners READ owners NOTIFY changed)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    // Loads the rows for the signed-in user; failures are the loader's to
    // turn into the error sentence (it throws, the screen shows the text).
    using Loader = std::function<QCoro::Task<QList<ConfigurationDevice>>(QString userId)>;
    using Reset = std::function<QCoro::Task<>()>;

    explicit ConfigurationScreenState(QObject* parent = nullptr);
    ~ConfigurationScreenState() override;

    static void setLoader(Loader loader);
    static void setConnectedDeviceReset(Reset reset);

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool hasError() const { return !error_.isEmpty(); }
    bool deleting() const { return deleting_; }
    QString userId() const { return userId_; }
    QString menuLabel() const;
    RowListModel* devices() const { return devicesModel_; }
    QObject* devicesModel() const;
    const QList<ConfigurationDevice>& deviceList() const { return devices_; }
    // Device id to whether it answered its last ping.
    QVariantMap reachable() const;
    // Owner user id to e-mail.
    QVariantMap owners() const;
    const QHash<QString, bool>& reachability() const { return reachable_; }
    bool pingLoopRunning() const;

    // The rows as the loader gave them, in its order.
    void setDevices(QList<ConfigurationDevice> devices);
    void setUserId(const QString& userId);
    void setError(const QString& error);

    // "Smart plug · 3 sockets", "Temperature sensor", ... by the type's
    // lower-case form.
    static QString labelFor(const QString& deviceType, std::optional<int> socketCount);
    static QString pictureFor(const QString& deviceType);
    // The arguments of the device settings page for a listed device.
    Q_INVOKABLE QVariantMap routeArguments(const QString& deviceId) const;
    // Opens the device's settings page and reloads when it closes.
    Q_INVOKABLE void openDevice(const QString& deviceId);
    // Opens the add-device page and reloads when it closes.
    Q_INVOKABLE void addDevice();
    Q_INVOKABLE void load();
    // Ignored while a reset runs.
    Q_INVOKABLE void deleteConnectedDevice();

    QCoro::Task<> loadNow();
    QCoro::Task<> deleteConnectedDeviceNow();
    // One reachability pass over the listed devices.
    QCoro::Task<> pingAllNow();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<ConfigurationScreenState> self);
    static QCoro::Task<> doDelete(QPointer<ConfigurationScreenState> self);
    static QCoro::Task<> factoryReset(QPointer<ConfigurationScreenState> self);
    static QCoro::Task<> doPingAll(QPointer<ConfigurationScreenState> self);
    void startPingLoop();
    void rebuild();
    void reloadWhenClosed(QObject* route);

    bool loading_ = true;
    QString error_;
    bool deleting_ = false;
    QString userId_;
    QList<ConfigurationDevice> devices_;
    RowListModel* devicesModel_;
    bool autoLoad_ = false;
    int generation_ = 0;
    QHash<QString, bool> reachable_;
    QHash<QString, QString> owners_;
    ClockTimer* pingTimer_ = nullptr;
    bool pinging_ = false;
    AccessPointClient* http_;
};

}  // namespace casoru
