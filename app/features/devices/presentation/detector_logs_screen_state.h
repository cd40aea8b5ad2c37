#pragma once
// The logic of DetectorLogsScreen.qml: the logged readings and alarm states
// of the user's flame, gas or smoke detectors, for all of one kind or one,
// over a time range; "Alarms only" keeps the alarm entries.
//
// Route arguments: "detector" (else "deviceType") names the kind, flame
// when it names none; "deviceId" preselects a detector.

#include <QList>
#include <QtQml/qqmlregistration.h>

#include "app/design_system/detector_metric.h"
#include "app/features/devices/presentation/device_logs_screen_state.h"
#include "app/shared/models/device_kinds.h"

namespace casoru {

class DetectorLogsScreenState : public casoru::DeviceLogsScreenState {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DetectorLogsScreenState(QObject* parent = nullptr);

    DetectorKind kind() const { return kind_; }
    QString title() const override;
    QString onlyLabel() const override { return QStringLiteral("Alarms only"); }

    static QString titleWord(DetectorKind kind);
    // The kind's readings, in the order a row shows them.
    static const QList<DetectorMetric>& metrics(DetectorKind kind);
    // "<label>: <value>" of each present reading joined with "  ·  "; "—" for none.
    static QString readings(DetectorKind kind, const Json& entry);

protected:
    void readKind(const QVariantMap& arguments) override;
    QString restName() const override;
    QString idParam() const override;
    QString nameKey() const override;
    QCoro::Task<QList<Json>> fetchDevices(QString userId) const override;
    bool passesOnly(const Json& entry) const override;
    QString onlyEmptyText() const override { return QStringLiteral("No alarms in range"); }
    QVariantMap rowOf(const Json& entry) const override;

private:
    DetectorKind kind_ = DetectorKind::flame;
};

}  // namespace casoru
