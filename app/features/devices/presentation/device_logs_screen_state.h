#pragma once
// What the cover, detector and voice hub log screens share: the devices of
// one kind in a chooser ("All" first), a time range, the logs of the chosen
// device (or of all) newest first, and one "only ..." switch that narrows the
// list without a request.
//
// Opening (open(arguments), once): the kind and the device to preselect
// come from the route arguments; the devices load, then the logs. A failed
// device list loads no logs; a failed request shows no message and goes to
// the error guard, the chooser and list keeping what they had.
//
// A load asked for while one runs (a device chosen, a preset, "Apply") is
// not lost: when the running load ends, one more runs with the latest
// choices, so the list never stays with another device's entries.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

class LogRowsModel;
class LogTimeRange;
struct LogRangeSettings;

class DeviceLogsScreenState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loadingDevices READ loadingDevices NOTIFY changed)
    Q_PROPERTY(bool loadingLogs READ loadingLogs NOTIFY changed)
    // [{id, name}] with "All" first.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QVariantMap selectedDevice READ selectedDevice NOTIFY changed)
    Q_PROPERTY(bool onlyFilter READ onlyFilter WRITE setOnlyFilter NOTIFY changed)
    Q_PROPERTY(QString onlyLabel READ onlyLabel CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QObject* range READ rangeObject CONSTANT)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
public:
    using Json = nlohmann::ordered_json;

    struct Device {
        QString id;
        QString name;
        bool active = true;
    };

    ~DeviceLogsScreenState() override;

    virtual QString title() const = 0;
    bool loadingDevices() const { return loadingDevices_; }
    bool loadingLogs() const { return loadingLogs_; }
    QVariantList devices() const;
    const QList<Device>& deviceList() const { return devices_; }
    QString selectedId() const { return selectedId_; }
    QVariantMap selectedDevice() const;
    bool onlyFilter() const { return onlyFilter_; }
    void setOnlyFilter(bool on);
    virtual QString onlyLabel() const = 0;
    QString emptyText() const;
    LogTimeRange* range() const { return range_; }
    LogRowsModel* rows() const { return rows_; }
    QObject* rangeObject() const;
    QObject* rowsObject() const;

    // First show: reads the arguments map and starts loading; later calls
    // do nothing.
    Q_INVOKABLE void open(const QVariant& arguments);
    Q_INVOKABLE void selectDevice(const QString& id);
    Q_INVOKABLE void reload();
    // The same as open and reload, awaited (tests).
    QCoro::Task<> openNow(QVariant arguments);
    QCoro::Task<> reloadNow();

    // A chooser entry from a device record: id "id" else "Id"; name the
    // kind's name key, else "deviceName", else "DeviceName", else the id;
    // active only when "isActive" (else "IsActive") is the JSON true or absent.
    static Device deviceOf(const Json& record, const QString& nameKey);
    // The entries of a logs answer: the first of "value", "data", "logs",
    // "Logs" present; anything but a list is none, elements that are not
    // objects are dropped.
    static QList<Json> entriesOf(const Json& data);

signals:
    void changed();

protected:
    // The rows' roles are pill, tone, title and subtitle unless given.
    DeviceLogsScreenState(const LogRangeSettings& settings, QObject* parent);
    DeviceLogsScreenState(const LogRangeSettings& settings, const QStringList& roles, QObject* parent);

    virtual void readKind(const QVariantMap& arguments) = 0;
    virtual QString restName() const = 0;
    virtual QString idParam() const = 0;
    virtual QString nameKey() const = 0;
    virtual QCoro::Task<QList<Json>> fetchDevices(QString userId) const = 0;
    virtual bool passesOnly(const Json& entry) const = 0;
    virtual QString onlyEmptyText() const = 0;
    // One value for each of the rows' roles.
    virtual QVariantMap rowOf(const Json& entry) const = 0;
    // A chooser entry of a device record; deviceOf with the kind's name key
    // unless the kind reads its records otherwise.
    virtual Device chooserEntryOf(const Json& record) const;
    // The entries of an answer as the list keeps them, newest first.
    virtual void arrange(QList<Json>& entries) const;
    // The empty list's text when no switch narrows it.
    virtual QString noLogsText() const;
    // The name the loads run and report failures under.
    virtual QString workName() const;
    // The kind changed: the rows' formatter may read it.
    void kindChanged();

private:
    static QCoro::Task<> doOpen(QPointer<DeviceLogsScreenState> self, QVariant arguments);
    static QCoro::Task<> runLoads(QPointer<DeviceLogsScreenState> self);
    void applyFilter();

    bool opened_ = false;
    bool loadingDevices_ = true;
    bool loadingLogs_ = false;
    bool reloadPending_ = false;
    bool onlyFilter_ = false;
    QList<Device> devices_;
    QString selectedId_ = QStringLiteral("all");
    LogTimeRange* range_;
    LogRowsModel* rows_;
};

}  // namespace casoru
