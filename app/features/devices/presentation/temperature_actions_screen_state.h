#pragma once
// The logic of TemperatureActionsScreen.qml: the temperature and humidity
// rules of one sensor (RuleListScreenState has the list, loads and saving).
//
// Route arguments, read once after the first frame: "temperatureId"
// chooses the sensor. Plugs missing from the regular list are read from
// "/Extension/getByUserId", and a plug without sockets gets them from
// "/socket/getByExtensionId".

#include <QtQml/qqmlregistration.h>

#include "app/features/devices/presentation/rule_list_screen_state.h"

namespace casoru {

class TemperatureActionsScreenState : public casoru::RuleListScreenState {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TemperatureActionsScreenState(QObject* parent = nullptr);

    RuleFamily family() const override { return RuleFamily::temperature; }
    QString title() const override { return QStringLiteral("Temperature Actions"); }
    QString pickerLabel() const override { return QStringLiteral("Temperature Device"); }
    QString emptyText() const override { return QStringLiteral("No rules yet. Add your first rule."); }

protected:
    QString chosenBy(const QVariant& arguments) override;
    QString pathWord() const override { return QStringLiteral("Temperature"); }
    QString idKey() const override { return QStringLiteral("temperatureId"); }
    QString storageKey(const QString& userId) const override;
    QCoro::Task<QList<Json>> fetchDevices(QString userId) const override;
    QString pickerName(const Json& record) const override;
    QString headerNameOf(const Json& record) const override;
    bool readsMissingPlugs() const override { return true; }
};

}  // namespace casoru
