#pragma once
// The logic of AddDeviceScreen.qml: the kind of device, the home Wi-Fi
// network's name and password, a name and an optional group. "Add Device"
// registers the device with the backend, files it into the group, and
// replaces this page with the provisioning page, which hands the network and
// the issued identity to the device over its own access point.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/devices/data/device_group_service.h"
#include "app/features/devices/domain/device_type.h"

namespace casoru {

class Route;

class AddDeviceScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The page's route, which the provisioning page replaces; none when the
    // form is embedded.
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY changed)
    // The caller's kind by its key ("camera"), and whether it is fixed.
    Q_PROPERTY(QString initialType READ initialType WRITE setInitialType NOTIFY changed)
    Q_PROPERTY(bool lockType READ lockType WRITE setLockType NOTIFY changed)
    Q_PROPERTY(QStringList typeLabels READ typeLabels CONSTANT)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY changed)
    Q_PROPERTY(QString typeName READ typeName NOTIFY changed)
    Q_PROPERTY(bool typeLocked READ typeLocked NOTIFY changed)
    Q_PROPERTY(QString wifiSsid READ wifiSsid WRITE setWifiSsid NOTIFY fieldsChanged)
    Q_PROPERTY(QString wifiPassword READ wifiPassword WRITE setWifiPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY fieldsChanged)
    Q_PROPERTY(bool passwordShown READ passwordShown NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY changed)
    // "None", then the groups' names.
    Q_PROPERTY(QStringList groupChoices READ groupChoices NOTIFY changed)
    Q_PROPERTY(QString groupChoice READ groupChoice NOTIFY changed)
public:
    explicit AddDeviceScreenState(QObject* parent = nullptr);
    ~AddDeviceScreenState() override;

    QObject* route() const;
    void setRoute(QObject* route);
    QString initialType() const { return initialType_; }
    void setInitialType(const QString& key);
    bool lockType() const { return lockParam_; }
    void setLockType(bool lock);
    QStringList typeLabels() const;
    QString typeLabel() const { return device_type::label(type_); }
    QString typeName() const { return device_type::restName(type_); }
    DeviceType type() const { return type_; }
    bool typeLocked() const { return locked_; }
    QString wifiSsid() const { return ssid_; }
    void setWifiSsid(const QString& v);
    QString wifiPassword() const { return password_; }
    void setWifiPassword(const QString& v);
    QString deviceName() const { return name_; }
    void setDeviceName(const QString& v);
    bool passwordShown() const { return passwordShown_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    bool hasGroups() const { return !groups_.isEmpty(); }
    QStringList groupChoices() const;
    QString groupChoice() const;
    QString groupId() const { return groupId_; }
    const QList<DeviceGroup>& groups() const { return groups_; }

    // The route's arguments: a map with "deviceType" (a key, any case)
    // chooses the kind and "lockType" true fixes it.
    Q_INVOKABLE void applyArguments(const QVariant& arguments);

    Q_INVOKABLE void chooseType(int index);
    Q_INVOKABLE void chooseGroup(int index);  // 0: none
    Q_INVOKABLE void togglePassword();
    Q_INVOKABLE void add();
    Q_INVOKABLE void openDiscovery();

    QCoro::Task<> addNow();
    QCoro::Task<> loadGroupsNow();
    void prefillWifi();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void fieldsChanged();

private:
    static QCoro::Task<> doAdd(QPointer<AddDeviceScreenState> self);
    static QCoro::Task<> doLoadGroups(QPointer<AddDeviceScreenState> self);

    QPointer<Route> route_;
    bool hadRoute_ = false;
    QString initialType_;
    bool lockParam_ = false;
    DeviceType type_ = DeviceType::Extension;
    bool locked_ = false;
    QString ssid_;
    QString password_;
    QString name_;
    bool passwordShown_ = false;
    bool busy_ = false;
    QString error_;
    QList<DeviceGroup> groups_;
    QString groupId_;
    bool started_ = false;
};

}  // namespace casoru
