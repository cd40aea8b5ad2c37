#pragma once
// The logic of IRDevicesScreen.qml ("IR Devices"): the user's infrared
// devices as a grid of tiles, each opening its key settings or its weekly
// schedule. A failed load shows the failure's own text; the list keeps what
// it had.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/devices/data/device_services.h"

namespace casoru {

class IRDevicesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // [{id, label, brand, deviceType, subtitle}]
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
public:
    explicit IRDevicesScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    QVariantList devices() const;
    const QList<IrDevice>& deviceList() const { return devices_; }

    // 2 plus the design's column adjustment, within 1..6.
    Q_INVOKABLE static int columnsFor(int adjustment);
    // "<brand> • <type>", the separator standing even when both are empty.
    static QString subtitleOf(const IrDevice& device);

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();
    // "/dashboard/ir-settings" or "/dashboard/ir-actions" with {"irId": id}.
    Q_INVOKABLE void openSettings(const QString& id);
    Q_INVOKABLE void openSchedule(const QString& id);
    Q_INVOKABLE void addDevice();

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<IRDevicesScreenState> self);

    bool loading_ = true;
    QString error_;
    QList<IrDevice> devices_;
};

}  // namespace casoru
