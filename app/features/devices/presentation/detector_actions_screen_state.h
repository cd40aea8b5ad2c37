#pragma once
// The logic of DetectorActionsScreen.qml: the alarm rules of one flame, gas
// or smoke detector (RuleListScreenState has the list, loads and saving).
//
// Route arguments, read once when the screen is first shown: "detector"
// (else "deviceType") names the kind, flame when it names none; the
// detector is the first present of "deviceId", "flameDetectorId",
// "gasDetectorId", "smokeDetectorId", whatever the kind.

#include <QtQml/qqmlregistration.h>

#include "app/features/devices/presentation/rule_list_screen_state.h"

namespace casoru {

class DetectorActionsScreenState : public casoru::RuleListScreenState {
    Q_OBJECT
    QML_ELEMENT
    // [{key, label, isBool}] of the kind's readings.
    Q_PROPERTY(QVariantList metricOptions READ metricOptionsList NOTIFY changed)
public:
    explicit DetectorActionsScreenState(QObject* parent = nullptr);

    RuleFamily family() const override { return RuleFamily::detector; }
    QString title() const override;
    QString pickerLabel() const override;
    QString emptyText() const override { return QStringLiteral("No rules yet. Add an alarm rule."); }
    DetectorKind detectorKind() const override { return kind_; }
    QList<MetricOption> cardMetrics() const override { return AlarmRule::metricOptions(kind_); }
    QVariantList metricOptionsList() const;
    Q_INVOKABLE bool isBoolMetric(const QString& metric) const { return AlarmRule::isBoolMetric(kind_, metric); }

    static QString kindTitle(DetectorKind kind);

protected:
    QString chosenBy(const QVariant& arguments) override;
    QString pathWord() const override;
    QString idKey() const override;
    QString storageKey(const QString& userId) const override;
    QCoro::Task<QList<Json>> fetchDevices(QString userId) const override;
    QString pickerName(const Json& record) const override;
    QString headerNameOf(const Json& record) const override;

private:
    DetectorKind kind_ = DetectorKind::flame;
};

}  // namespace casoru
