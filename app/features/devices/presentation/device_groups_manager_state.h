#pragma once
// The logic of DeviceGroupsManager.qml, the block that lists the user's
// device groups and creates, renames, deletes, fills and switches them. It
// stands alone on the device-groups page (page mode: it scrolls and can be
// pulled to reload) and as a section of the configuration list.
//
// One load runs at a time: a reload asked for while one runs starts again
// once it ends, so overlapping loads never create the default groups twice.
// One group at a time is marked busy (its card shows a spinner and takes no
// taps); a new operation moves the mark. Every notice is shown only while
// the block is still on screen, and a failure keeps what the block showed.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <exception>

#include <qcoro/qcorotask.h>

#include "app/features/devices/data/device_group_service.h"

namespace casoru {

class RowListModel;

class DeviceGroupsManagerState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool pageMode MEMBER pageMode_ NOTIFY pageModeChanged)
    Q_PROPERTY(QString busyGroupId READ busyGroupId NOTIFY changed)
    Q_PROPERTY(QObject* groups READ groupsModel CONSTANT)
    Q_PROPERTY(bool assignOpen READ assignOpen NOTIFY assignChanged)
    Q_PROPERTY(QString assignTitle READ assignTitle NOTIFY assignChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY assignChanged)
    Q_PROPERTY(QObject* assignOptions READ assignOptionsModel CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit DeviceGroupsManagerState(QObject* parent = nullptr);
    ~DeviceGroupsManagerState() override;

    bool loading() const { return loading_; }
    bool pageMode() const { return pageMode_; }
    QString busyGroupId() const { return busyGroupId_; }
    const QList<DeviceGroup>& groupList() const { return groups_; }
    RowListModel* groups() const { return groupsModel_; }
    QObject* groupsModel() const;
    bool assignOpen() const { return assignOpen_; }
    QString assignTitle() const;
    QString selectedText() const;
    const QStringList& selection() const { return selection_; }
    RowListModel* assignOptions() const { return optionsModel_; }
    QObject* assignOptionsModel() const;

    // "1 device", "<n> devices" or "No devices · click to assign".
    static QString countText(int members);

    Q_INVOKABLE void load();
    // The rows of a group's options sheet, in order; the switch rows only
    // for a group the user may control.
    Q_INVOKABLE QStringList optionsFor(const QString& groupId) const;
    Q_INVOKABLE QString groupName(const QString& groupId) const;
    Q_INVOKABLE QString deleteQuestion(const QString& groupId) const;
    Q_INVOKABLE void createGroup(const QString& name);
    Q_INVOKABLE void renameGroup(const QString& groupId, const QString& text);
    // Deletes at once; the view asks first.
    Q_INVOKABLE void deleteGroup(const QString& groupId);
    Q_INVOKABLE void controlAll(const QString& groupId, const QString& action);
    // Gathers the devices and opens the selection sheet.
    Q_INVOKABLE void assignDevices(const QString& groupId);
    Q_INVOKABLE void toggleSelected(const QString& deviceId);
    Q_INVOKABLE void saveAssign();
    Q_INVOKABLE void cancelAssign();

    // Awaitable forms (tests).
    QCoro::Task<> loadNow();
    QCoro::Task<> createNow(QString name);
    QCoro::Task<> renameNow(QString groupId, QString text);
    QCoro::Task<> deleteNow(QString groupId);
    QCoro::Task<> controlNow(QString groupId, QString action);
    QCoro::Task<> assignNow(QString groupId);
    QCoro::Task<> saveAssignNow();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void pageModeChanged();
    void assignChanged();

private:
    static QCoro::Task<> doLoad(QPointer<DeviceGroupsManagerState> self);
    static QCoro::Task<> doCreate(QPointer<DeviceGroupsManagerState> self, QString name);
    static QCoro::Task<> doRename(QPointer<DeviceGroupsManagerState> self, QString groupId, QString text);
    static QCoro::Task<> doDelete(QPointer<DeviceGroupsManagerState> self, QString groupId);
    static QCoro::Task<> doControl(QPointer<DeviceGroupsManagerState> self, QString groupId, QString action);
    static QCoro::Task<> doAssign(QPointer<DeviceGroupsManagerState> self, QString groupId);
    static QCoro::Task<> doSaveAssign(QPointer<DeviceGroupsManagerState> self);
    static void notify(const QPointer<DeviceGroupsManagerState>& self, const QString& text);
    static QString failureText(const std::exception_ptr& e);
    const DeviceGroup* find(const QString& groupId) const;
    void setBusy(const QString& groupId);
    void clearBusy(const QString& groupId);
    void rebuild();
    void rebuildOptions();
    void closeAssign();

    bool loading_ = true;
    bool loadRunning_ = false;
    bool reloadPending_ = false;
    bool pageMode_ = false;
    bool autoLoad_ = false;
    QString busyGroupId_;
    QList<DeviceGroup> groups_;
    RowListModel* groupsModel_;

    bool assignOpen_ = false;
    DeviceGroup assignGroup_;
    QList<GroupDeviceOption> offered_;
    QStringList selection_;
    RowListModel* optionsModel_;
};

}  // namespace casoru
