#pragma once
// The logic of DeviceDiagnosticsScreen.qml ("Device health"): the backend's
// health report of the user's devices by location, each device with its
// issues, advice and an auto-heal switch that moves at once and turns back
// when the backend refuses.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class DeviceDiagnosticsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // Each group: {title, countText, warn, devices: [{title, subtitle,
    // severity ("error", "warning" or "ok"), issues, recommendation, autoHeal}]}.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;

    explicit DeviceDiagnosticsScreenState(QObject* parent = nullptr);
    ~DeviceDiagnosticsScreenState() override;

    bool loading() const { return loading_; }
    bool failed() const { return !errorMark_.isEmpty(); }
    QString errorMark() const { return errorMark_; }
    bool empty() const { return report_.isEmpty(); }
    QVariantList groups() const;
    const QList<Json>& report() const { return report_; }
    void setReport(QList<Json> report);

    Q_INVOKABLE void load();
    Q_INVOKABLE void toggleAutoHeal(int group, int device, bool value);

    QCoro::Task<> loadNow();
    QCoro::Task<> toggleAutoHealNow(int group, int device, bool value);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<DeviceDiagnosticsScreenState> self);
    static QCoro::Task<> doToggle(QPointer<DeviceDiagnosticsScreenState> self, int group, int device, bool value);
    Json* deviceAt(int group, int device);

    bool loading_ = true;
    QString errorMark_;
    QList<Json> report_;
};

}  // namespace casoru
