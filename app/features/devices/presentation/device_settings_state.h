#pragma once
// The settings and actions half of the device settings page
// ("/dashboard/device-config"): the hero, a plug's socket tiles with their
// switching, the socket editor, the actions card (framework version, rename,
// restart, signing a hub out, delete), the automatic update card and the
// "Add socket" button.
//
// The page's loading half owns the device, the route's type word, the
// owner flag, the screen's hub client, the pending confirmations (its live
// socket handler finishes them) and reloading; it implements
// DeviceSettingsHost and hands itself over (`host`). Every change made here
// reloads through the host.
//
//   DeviceSettingsState { host: loadingState }   // in the page's QML

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/devices/domain/device_settings_family.h"
#include "app/shared/models/device_models.h"

namespace casoru {

class PendingConfirmations;
class RowListModel;
class SignalRService;
class SocketEditSheetState;

class DeviceSettingsHost {
public:
    virtual ~DeviceSettingsHost() = default;
    // The device shown; null while none is known (loading, or not found).
    virtual ExtensionModel* settingsDevice() = 0;
    // The route's "deviceType" as it came.
    virtual QString settingsRouteType() const = 0;
    virtual bool settingsOwner() const = 0;
    virtual QString settingsFrameworkVersion() const = 0;
    // The plug's socket count as its own record gives it (its maximum), 0
    // when the record names none; not the number of sockets configured.
    virtual int settingsSocketCount() const = 0;
    virtual SignalRService* settingsHub() = 0;
    virtual PendingConfirmations& settingsPending() = 0;
    virtual QCoro::Task<> settingsReload() = 0;
    // Connects the screen's hub client.
    virtual QCoro::Task<> settingsConnect() = 0;
    // The device was changed here (a socket's status): repaint.
    virtual void settingsDeviceChanged() = 0;
};

class DeviceSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool hasDevice READ hasDevice NOTIFY changed)
    Q_PROPERTY(QString deviceTitle READ deviceTitle NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString picture READ picture NOTIFY changed)
    Q_PROPERTY(bool alive READ alive NOTIFY changed)
    Q_PROPERTY(bool owner READ owner NOTIFY changed)
    Q_PROPERTY(bool isHub READ isHub NOTIFY changed)
    Q_PROPERTY(bool isPlug READ isPlug NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool showAddSocket READ showAddSocket NOTIFY changed)
    Q_PROPERTY(int socketCount READ socketCount NOTIFY changed)
    Q_PROPERTY(QObject* sockets READ socketsModel CONSTANT)
    Q_PROPERTY(QStringList actionRows READ actionRows NOTIFY changed)
    Q_PROPERTY(QString frameworkText READ frameworkText NOTIFY changed)
    Q_PROPERTY(bool showAutoUpdate READ showAutoUpdate NOTIFY changed)
    Q_PROPERTY(bool autoUpdateEnabled READ autoUpdateEnabled WRITE setAutoUpdateEnabled NOTIFY changed)
    Q_PROPERTY(int autoUpdateHour READ autoUpdateHour WRITE setAutoUpdateHour NOTIFY changed)
    Q_PROPERTY(bool savingAutoUpdate READ savingAutoUpdate NOTIFY changed)
    Q_PROPERTY(bool canSaveAutoUpdate READ canSaveAutoUpdate NOTIFY changed)
    Q_PROPERTY(QStringList hourLabels READ hourLabels CONSTANT)
    Q_PROPERTY(bool renameOpen READ renameOpen NOTIFY changed)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY changed)
    Q_PROPERTY(QString renameError READ renameError NOTIFY changed)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY changed)
    Q_PROPERTY(QString sheetSocketId READ sheetSocketId NOTIFY changed)
    Q_PROPERTY(QObject* sheet READ sheetObject CONSTANT)
public:
    explicit DeviceSettingsState(QObject* parent = nullptr);
    ~DeviceSettingsState() override;

    QObject* host() const { return hostObject_; }
    // A QObject that implements DeviceSettingsHost; its changed() signal, if
    // it has one, refreshes this state.
    void setHost(QObject* host);
    void setHost(DeviceSettingsHost* host, QObject* object);

    bool hasDevice() const;
    QString deviceTitle() const;
    QString subtitle() const;
    QString picture() const { return family().picture; }
    bool alive() const;
    bool owner() const;
    bool isHub() const { return family().isHub; }
    bool isPlug() const { return family().isExtension; }
    bool busy() const { return busy_; }
    bool showAddSocket() const { return hasDevice() && owner() && isPlug(); }
    int socketCount() const;
    QObject* socketsModel() const;
    // In order, each shown: "framework", "rename", "restart", "signOut", "delete", "viewOnly".
    QStringList actionRows() const;
    QString frameworkText() const;
    bool showAutoUpdate() const { return hasDevice() && owner() && !isHub(); }
    bool autoUpdateEnabled() const { return autoUpdateEnabled_; }
    int autoUpdateHour() const { return autoUpdateHour_; }
    void setAutoUpdateEnabled(bool enabled);
    void setAutoUpdateHour(int hour);
    bool savingAutoUpdate() const { return savingAutoUpdate_; }
    bool canSaveAutoUpdate() const;
    QStringList hourLabels() const;
    bool renameOpen() const { return renameOpen_; }
    QString renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    QString renameError() const { return renameError_; }
    bool sheetOpen() const { return sheetOpen_; }
    QString sheetSocketId() const { return sheetSocketId_; }
    SocketEditSheetState* sheet() const { return sheet_; }
    QObject* sheetObject() const;

    DeviceSettingsFamily family() const;

    // "02:00 – 03:00"; 23 gives "23:00 – 00:00".
    static QString windowLabel(int hour);
    // The confirmation texts of the page's dialogs.
    Q_INVOKABLE QString restartQuestion() const;
    Q_INVOKABLE QString signOutQuestion() const;
    Q_INVOKABLE QString deleteQuestion() const;
    Q_INVOKABLE QString deleteSocketQuestion(const QString& socketId) const;

    // Rebuilds what the page shows from the host.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void toggleSocket(const QString& socketId);
    Q_INVOKABLE void openRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void openSocketEditor(const QString& socketId);
    Q_INVOKABLE void closeSocketEditor();
    Q_INVOKABLE void addSocket();
    // After the page's confirmation dialog said yes.
    Q_INVOKABLE void restartConfirmed();
    Q_INVOKABLE void signOutConfirmed();
    Q_INVOKABLE void deleteConfirmed();
    Q_INVOKABLE void deleteSocketConfirmed(const QString& socketId);
    Q_INVOKABLE void saveAutoUpdate();

    QCoro::Task<> toggleSocketNow(QString socketId);
    QCoro::Task<> saveRenameNow();
    QCoro::Task<> saveSocketNow(QString socketId, QString name, QString icon);
    QCoro::Task<> restartNow();
    QCoro::Task<> signOutNow();
    QCoro::Task<> deleteNow();
    QCoro::Task<> deleteSocketNow(QString socketId);
    QCoro::Task<> saveAutoUpdateNow();

signals:
    void changed();
    void hostChanged();
    // The sheet asked to delete its socket: the page confirms, then calls
    // deleteSocketConfirmed.
    void socketDeleteAsked(const QString& socketId, const QString& question);

private:
    static QCoro::Task<> doToggle(QPointer<DeviceSettingsState> self, QString socketId);
    static QCoro::Task<> doRename(QPointer<DeviceSettingsState> self, QString name);
    static QCoro::Task<> doSaveSocket(QPointer<DeviceSettingsState> self, QString socketId, QString name, QString icon);
    static QCoro::Task<> doRestart(QPointer<DeviceSettingsState> self);
    static QCoro::Task<> doSignOut(QPointer<DeviceSettingsState> self);
    static QCoro::Task<> doDelete(QPointer<DeviceSettingsState> self);
    static QCoro::Task<> doDeleteSocket(QPointer<DeviceSettingsState> self, QString socketId);
    static QCoro::Task<> doSaveAutoUpdate(QPointer<DeviceSettingsState> self);
    static QCoro::Task<QString> userId();
    const SocketModel* socketById(const QString& socketId) const;
    void setBusy(bool busy);
    void rebuildSockets();

    DeviceSettingsHost* host_ = nullptr;
    QPointer<QObject> hostObject_;
    bool busy_ = false;
    bool autoUpdateEnabled_ = true;
    int autoUpdateHour_ = 2;
    // The device's stored values the edited ones were last taken from.
    std::optional<std::pair<bool, int>> storedAutoUpdate_;
    bool savingAutoUpdate_ = false;
    bool renameOpen_ = false;
    QString renameText_;
    QString renameError_;
    bool sheetOpen_ = false;
    QString sheetSocketId_;
    SocketEditSheetState* sheet_;
    RowListModel* sockets_;
};

}  // namespace casoru
