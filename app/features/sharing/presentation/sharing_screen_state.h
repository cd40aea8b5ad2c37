#pragma once
// The data behind the sharing page: every device family of the account and
// the sharing lists, gathered from sixteen sources at once and combined into
// one list of devices and socket entries, the people the user shares with,
// the owners and ids of what others share with the user, the user's
// connections and the share-usage figures.
//
// A load paints the per-user record "sharing:<user id>" first, so the lists
// show before any answer, then replaces every list wholesale with what the
// sources answered and writes the record again. A source that fails costs
// only its own list. Every reload drops the edits that were not saved (the
// invite ticks and the people's device lists). Two loads may overlap; the one
// that ends last leaves its lists. Every step after a wait first checks that
// the screen still exists.
//
// The owner shares the ticked devices with a person named by e-mail in two
// steps: the server sends the owner a one-time code, and the share takes
// effect once the owner types it into the confirmation dialog
// (confirmDialog, present while it is open). Revoking removes everything
// one person was given at once. After either, the lists are loaded again.
//
// Each person's device set is edited in memory (the ticks of a card) and
// reaches the server only through that person's save. People are named by
// SharedPerson::key(), never by the bare user id: the server may list
// several people by e-mail alone, with empty ids, and an edit keyed by the
// id would land on the first of them.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/features/sharing/data/access_records.h"
#include "app/features/sharing/data/sharing_models.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/connections_api.h"

namespace casoru {

class RowListModel;
class ShareConfirmDialogState;
struct SharingDevicePick;
struct ApiRequestOptions;
struct SharingCacheContent;

class SharingScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString infoText READ infoText NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(int used READ used NOTIFY usageChanged)
    Q_PROPERTY(int limit READ limit NOTIFY usageChanged)
    Q_PROPERTY(QString planKey READ planKey NOTIFY usageChanged)
    Q_PROPERTY(QObject* devices READ devicesModel CONSTANT)
    Q_PROPERTY(QObject* people READ peopleModel CONSTANT)
    Q_PROPERTY(QObject* connections READ connectionsModel CONSTANT)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY formChanged)
    Q_PROPERTY(QObject* confirmDialog READ confirmDialogObject NOTIFY confirmDialogChanged)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
    // The page's sections, built from the lists above on every read.
    Q_PROPERTY(bool inviteOpen READ inviteOpen WRITE setInviteOpen NOTIFY formChanged)
    // Rebuilt only when the lists change, so a tick keeps the rows (and the
    // keyboard focus on them); each row reads its tick from inviteRowState.
    Q_PROPERTY(QVariantList inviteGroups READ inviteGroups NOTIFY listsChanged)
    Q_PROPERTY(int inviteRevision READ inviteRevision NOTIFY viewChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY viewChanged)
    Q_PROPERTY(QVariantList sharedWithMeCards READ sharedWithMeCardRows NOTIFY viewChanged)
    Q_PROPERTY(QString usageText READ usageText NOTIFY usageChanged)
    Q_PROPERTY(QString usageTone READ usageTone NOTIFY usageChanged)
    Q_PROPERTY(bool usageFull READ usageFull NOTIFY usageChanged)
    Q_PROPERTY(bool shareAiOpen READ shareAiOpen WRITE setShareAiOpen NOTIFY shareAiChanged)
    Q_PROPERTY(QStringList shareAiEmails READ shareAiEmails NOTIFY shareAiChanged)
    Q_PROPERTY(bool shareAiBusy READ shareAiBusy NOTIFY shareAiChanged)
    // The people section: {"label", "title", "people": [{"key", "label",
    // "sharedUserId", "sharedEmail"}]} per label, rebuilt only when the lists
    // change so an edit keeps the cards; each card reads its state through
    // the person calls below, whose bindings follow peopleRevision.
    Q_PROPERTY(QVariantList peopleSections READ peopleSections NOTIFY listsChanged)
    // The owned devices by kind, as inviteGroups lists them, for a card's body.
    Q_PROPERTY(QVariantList ownedGroups READ inviteGroups NOTIFY listsChanged)
    Q_PROPERTY(int peopleRevision READ peopleRevision NOTIFY peopleChanged)
    // Some card holds edits that were not saved (a reload would drop them).
    Q_PROPERTY(bool hasUnsavedPeople READ hasUnsavedPeople NOTIFY peopleChanged)
    // The key of the person whose save runs, "" when none.
    Q_PROPERTY(QString savingPerson READ savingPerson NOTIFY changed)
public:
    static constexpr const char* kCachePrefix = "sharing:";

    explicit SharingScreenState(QObject* parent = nullptr);
    ~SharingScreenState() override;

    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    QString errorText() const { return error_.value_or(QString()); }
    QString infoText() const { return info_.value_or(QString()); }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& info() const { return info_; }
    QString userId() const { return userId_; }
    int used() const { return used_; }
    int limit() const { return limit_; }
    QString planKey() const { return planKey_; }

    const QList<DeviceItem>& devices() const { return devices_; }
    const QList<SharedPerson>& people() const { return people_; }
    const QList<ConnectionListItem>& connections() const { return connections_; }
    // Device id to ticked, in the order of the devices at the last load.
    const QList<QPair<QString, bool>>& inviteSelection() const { return inviteSelection_; }
    // Each person's device ids as last loaded or saved, by SharedPerson::key().
    const QMap<QString, QStringList>& savedDeviceIds() const { return savedDeviceIds_; }
    const QMap<QString, QString>& ownerMap() const { return ownerMap_; }
    const QStringList& accessibleIds() const { return accessibleIds_; }
    bool hasCachedData() const { return !devices_.isEmpty() || !people_.isEmpty(); }

    RowListModel* deviceRows() const { return devicesModel_; }
    RowListModel* peopleRows() const { return peopleModel_; }
    RowListModel* connectionRows() const { return connectionsModel_; }
    QObject* devicesModel() const;
    QObject* peopleModel() const;
    QObject* connectionsModel() const;

    static QString cacheKey(const QString& userId) { return QString::fromLatin1(kCachePrefix) + userId; }

    // The invite form: the e-mail, the optional group name and the ticks.
    QString email() const { return email_; }
    void setEmail(const QString& email);
    QString groupName() const { return groupName_; }
    void setGroupName(const QString& name);
    // Ticks one entry for the next invite; an id not listed does nothing.
    Q_INVOKABLE void setInviteTicked(const QString& deviceId, bool ticked);
    // The ticked ids, in the order of the devices at the last load.
    QStringList selectedInviteDeviceIds() const;
    // One or more characters that are neither "@" nor white space, "@", one
    // or more such characters, ".", and one or more such characters.
    static bool isValidEmail(const QString& text);
    // The open confirmation dialog, or none.
    ShareConfirmDialogState* confirmDialog() const;
    QObject* confirmDialogObject() const;

    // "Share": checks the form, asks the server for a code, waits for the
    // confirmation dialog, then clears the form and loads again.
    Q_INVOKABLE void invite();
    QCoro::Task<> inviteNow();
    // Removes every device share of the person with this key
    // (SharedPerson::key()), then loads again.
    Q_INVOKABLE void revokeAll(const QString& personKey);
    QCoro::Task<> revokeAllNow(QString personKey);

    // The page's first look: the load and the usage figures together.
    Q_INVOKABLE void load();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void refreshUsage();

    // Awaitable forms; neither throws.
    QCoro::Task<> loadData();
    QCoro::Task<> loadUsage();
    QCoro::Task<> restoreFromCache(QString userId);

    // One request of the load: any failure answers an unsuccessful answer
    // without data, and the debug line says what failed.
    static QCoro::Task<ApiResponse> safe(QString path, ApiRequestOptions options);

    // --- the page's sections ---------------------------------------------------
    bool inviteOpen() const { return inviteOpen_; }
    void setInviteOpen(bool open);
    // The invite form's boxes: {"title", "rows"} per group, the hub groups
    // under one "Hub" group first. A row is {"kind": "device", "plug" or
    // "socket", "id", "plugId", "title", "subtitle", "indent"}.
    QVariantList inviteGroups() const;
    // Changes with every tick, for the rows' bindings.
    int inviteRevision() const { return inviteRevision_; }
    // 0 unticked, 1 mixed, 2 ticked.
    Q_INVOKABLE int inviteRowState(const QString& kind, const QString& id, const QString& plugId) const;
    // "Share" may run: nothing running, something ticked, an e-mail typed.
    bool canShare() const;
    // A tap on an invite row; for a plug, true ticks it with its sockets and
    // false clears them all.
    Q_INVOKABLE void setInviteRow(const QString& kind, const QString& id, const QString& plugId, bool ticked);
    // Enter in the e-mail field: shares only when "Share" is enabled.
    Q_INVOKABLE void submitInvite();
    // A connection chip: its e-mail into the form, and the form opened.
    Q_INVOKABLE void pickConnection(const QString& email);
    QList<DeviceItem> ownedDevices() const;
    QList<DeviceItem> sharedWithMe() const;
    QVariantList sharedWithMeCardRows() const;
    QString usageText() const;
    // "danger", "warning", "secondary", or "" without a banner.
    QString usageTone() const;
    bool usageFull() const;

    // Sharing the user's AI with chosen connections.
    bool shareAiOpen() const { return shareAiOpen_; }
    void setShareAiOpen(bool open);
    QStringList shareAiEmails() const { return shareAiEmails_; }
    bool shareAiBusy() const { return shareAiBusy_; }
    Q_INVOKABLE void setShareAiTicked(const QString& email, bool ticked);
    Q_INVOKABLE void shareAi();
    QCoro::Task<> shareAiNow();

    // --- the people section ------------------------------------------------------
    QVariantList peopleSections() const;
    int peopleRevision() const { return peopleRevision_; }
    QString savingPerson() const { return savingPerson_; }
    bool hasUnsavedPeople() const;
    const QMap<QString, bool>& openPeople() const { return openPeople_; }
    // The person with this key (SharedPerson::key()), or none.
    const SharedPerson* personByKey(const QString& personKey) const;
    Q_INVOKABLE bool isPersonOpen(const QString& personKey) const;
    Q_INVOKABLE void togglePersonOpen(const QString& personKey);
    // A row of a card, as inviteRowState and setInviteRow do for the invite
    // form: 0 unticked, 1 mixed, 2 ticked; a plug set ticked takes its
    // sockets with it, set unticked clears them. A person or plug that is not
    // loaded changes nothing.
    Q_INVOKABLE int personRowState(const QString& personKey, const QString& kind, const QString& id,
                                   const QString& plugId) const;
    Q_INVOKABLE void setPersonRow(const QString& personKey, const QString& kind, const QString& id,
                                  const QString& plugId, bool ticked);
    // The set differs from the one last loaded or saved, order aside.
    Q_INVOKABLE bool personChanged(const QString& personKey) const;
    // Sends the person's whole set; the saved copy follows a success, and a
    // refusal keeps the edits.
    Q_INVOKABLE void savePerson(const QString& personKey);
    QCoro::Task<> savePersonNow(QString personKey);
    // [{deviceId, deviceName, level}] for the access-controls sheet.
    Q_INVOKABLE QVariantList sharedDeviceRefsFor(const QString& personKey) const;

    // One of the owned devices with an id: none (with a notice) when there
    // is none, the one without asking, else the owner's choice through
    // devicePickRequested and finishDevicePick; a dismissed choice is none.
    QCoro::Task<std::optional<AccessDeviceRef>> pickOwnedDevice(QString title);
    // The view's answer to devicePickRequested: the chosen id, "" dismissed.
    Q_INVOKABLE void finishDevicePick(const QString& deviceId);
    // A device for the person, then the sheet through its request signal.
    Q_INVOKABLE void startEmergencyForPerson(const QString& personKey);
    Q_INVOKABLE void startTransferForPerson(const QString& personKey);
    QCoro::Task<> startEmergencyNow(QString personKey);
    QCoro::Task<> startTransferNow(QString personKey);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void usageChanged();
    void formChanged();
    void confirmDialogChanged();
    void viewChanged();
    void shareAiChanged();
    // The lists were replaced (by a load or the cache).
    void listsChanged();
    // A person's set, open card or saved copy changed, or the busy flag.
    void peopleChanged();
    // The view asks the owner for one device (rows: {deviceId, deviceName,
    // type}) and answers through finishDevicePick.
    void devicePickRequested(const QString& title, const QVariantList& rows);
    void emergencySheetRequested(const QString& deviceId, const QString& deviceName, const QString& email,
                                 const QString& userId);
    void transferSheetRequested(const QString& deviceId, const QString& deviceName, const QString& email,
                                const QString& userId);

private:
    static QCoro::Task<> doLoad(QPointer<SharingScreenState> self);
    static QCoro::Task<> doUsage(QPointer<SharingScreenState> self);
    static QCoro::Task<> doRestore(QPointer<SharingScreenState> self, QString userId);
    static QCoro::Task<> writeCache(QString key, nlohmann::ordered_json record);
    static QCoro::Task<> doInvite(QPointer<SharingScreenState> self);
    static QCoro::Task<> doRevoke(QPointer<SharingScreenState> self, SharedPerson person);
    static QCoro::Task<> doShareAi(QPointer<SharingScreenState> self);
    static QCoro::Task<> doSavePerson(QPointer<SharingScreenState> self, QString personKey);
    static QCoro::Task<std::optional<AccessDeviceRef>> doPick(QPointer<SharingScreenState> self, QString title);
    static QCoro::Task<> doPersonSheet(QPointer<SharingScreenState> self, QString personKey, bool emergency);
    void replacePersonDevices(const QString& personKey, QStringList ids);
    void setBusy(bool busy);
    void persistCache(const QString& userId);
    SharingCacheContent cacheContent() const;

    void setDevices(QList<DeviceItem> devices);
    void setPeople(QList<SharedPerson> people);
    void setConnections(QList<ConnectionListItem> connections);
    void rebuildDeviceRows();
    void rebuildPeopleRows();

    bool loading_ = true;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> info_;
    QString userId_;
    int used_ = 0;
    int limit_ = -1;
    QString planKey_ = QStringLiteral("free");

    QList<DeviceItem> devices_;
    QList<SharedPerson> people_;
    QList<ConnectionListItem> connections_;
    QList<QPair<QString, bool>> inviteSelection_;
    QMap<QString, QStringList> savedDeviceIds_;
    QMap<QString, QString> ownerMap_;
    QStringList accessibleIds_;

    QString email_;
    QString groupName_;
    QPointer<ShareConfirmDialogState> confirmDialog_;

    RowListModel* devicesModel_;
    RowListModel* peopleModel_;
    RowListModel* connectionsModel_;
    bool autoLoad_ = false;
    bool inviteOpen_ = false;
    int inviteRevision_ = 0;
    bool shareAiOpen_ = false;
    bool shareAiBusy_ = false;
    QStringList shareAiEmails_;
    QMap<QString, bool> openPeople_;  // by SharedPerson::key(); outlives reloads
    int peopleRevision_ = 0;
    QString savingPerson_;
    std::shared_ptr<SharingDevicePick> pick_;
};

}  // namespace casoru
