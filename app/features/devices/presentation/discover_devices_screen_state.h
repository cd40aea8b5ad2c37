#pragma once
// The logic of DiscoverDevicesScreen.qml ("Add a device"): a Bluetooth LE
// scan for new devices nearby, the "Auto-fix devices" choice, and the way to
// the devices' health report. Without Bluetooth LE on this computer the scan
// says to turn Bluetooth on.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include <qcoro/qcorotask.h>

#include "app/features/devices/data/provisioning_orchestrator.h"

namespace casoru {

class DiscoverDevicesScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(bool autoFix READ autoFix NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devicesList NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
public:
    explicit DiscoverDevicesScreenState(QObject* parent = nullptr);
    ~DiscoverDevicesScreenState() override;

    // Tests hand in an orchestrator over a scripted Bluetooth service.
    void setOrchestrator(std::unique_ptr<ProvisioningOrchestrator> orchestrator);

    bool scanning() const { return scanning_; }
    bool autoFix() const { return autoFix_; }
    QString error() const { return error_; }
    const QList<DiscoveredDevice>& devices() const { return devices_; }
    QVariantList devicesList() const;
    QString emptyText() const;

    Q_INVOKABLE void scan();
    Q_INVOKABLE void setAutoFix(bool enabled);
    Q_INVOKABLE void openHealth();

    QCoro::Task<> initNow();
    QCoro::Task<> scanNow();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doScan(QPointer<DiscoverDevicesScreenState> self);

    std::shared_ptr<ProvisioningOrchestrator> orchestrator_;
    QList<DiscoveredDevice> devices_;
    bool scanning_ = false;
    bool autoFix_ = false;
    QString error_;
};

}  // namespace casoru
