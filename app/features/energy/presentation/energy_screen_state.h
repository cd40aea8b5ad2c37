#pragma once
// The logic of EnergyScreen.qml: the last 24 hours of the user's plugs as
// energy by device, energy per socket (active and standby) and the latest
// draw per socket. The screen owns its controller: it starts loading when
// the screen opens and goes with it.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/features/energy/domain/energy_repository.h"

namespace casoru {

class EnergyScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    // The chart inputs, largest first: [{label, value}], [{label, total,
    // standby}], [{label, watts}].
    Q_PROPERTY(QVariantList segments READ segments NOTIFY changed)
    Q_PROPERTY(QVariantList bars READ bars NOTIFY changed)
    Q_PROPERTY(QVariantList live READ live NOTIFY changed)
public:
    explicit EnergyScreenState(QObject* parent = nullptr);

    bool loading() const { return controller_->loading(); }
    bool hasData() const { return controller_->hasData(); }
    QVariantList segments() const { return segments_; }
    QVariantList bars() const { return bars_; }
    QVariantList live() const { return live_; }
    EnergyController* controller() const { return controller_; }

    // The first load; later calls do nothing.
    Q_INVOKABLE void start();
    // Pull-to-refresh: the default window again.
    Q_INVOKABLE void refresh();
    // "Detailed energy logs" and "View device logs".
    Q_INVOKABLE void openReports();

signals:
    void changed();

private:
    void takeFigures();

    EnergyController* controller_;
    bool started_ = false;
    QVariantList segments_;
    QVariantList bars_;
    QVariantList live_;
};

}  // namespace casoru
