#pragma once
// What the detector and temperature rule screens share: one device's list
// of rules with its list-level flag, edited in memory and sent whole by
// "Save".
//
// Opening: start() loads the device picker's entries, the account's
// contacts and the socket choices; readArguments() (once) may choose the
// device, else the picker stays until pickDevice(). Choosing a device loads
// its local copy, then its backend list, and its header name, side by side.
//
// Unsaved work is never overwritten, nor does it overwrite the stored
// rules: edits made before the backend's list arrives are kept in order and
// replayed onto that list when it comes, so a Save sends both. A local copy
// written by a save whose request failed is marked unsent: it shows until
// the backend answers, then the backend's list shows and the unsent list is
// offered back (restoreUnsent / discardUnsent); with no answer it stays
// shown, changed. The local copy is kept under the signed-in user; without
// one nothing is saved ("Not logged in").
//
// Failed loads keep what the screen showed and show nothing themselves;
// a save reports through the error line and the "Rules saved" notice.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/devices/domain/alarm_rule.h"
#include "app/features/devices/presentation/rule_card_state.h"

namespace casoru {

class RowListModel;

class RuleListScreenState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString pickerLabel READ pickerLabel NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(bool deviceChosen READ deviceChosen NOTIFY changed)
    Q_PROPERTY(QString headerName READ headerName NOTIFY changed)
    Q_PROPERTY(bool listEnabled READ listEnabled WRITE setListEnabled NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // A list an earlier save could not send is on offer beside the backend's.
    Q_PROPERTY(bool unsentOffered READ unsentOffered NOTIFY changed)
    // [{id, name}] of the picker.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    // [{deviceId, deviceName, socketId, socketName, icon}]
    Q_PROPERTY(QVariantList socketOptions READ socketOptionsList NOTIFY changed)
    // Rows {ruleId, name, enabled}, one per rule in list order.
    Q_PROPERTY(QObject* rules READ rulesObject CONSTANT)
    Q_PROPERTY(int ruleCount READ ruleCount NOTIFY changed)
public:
    ~RuleListScreenState() override;

    virtual RuleFamily family() const = 0;
    virtual QString title() const = 0;
    virtual QString pickerLabel() const = 0;
    virtual QString emptyText() const = 0;

    QString deviceId() const { return deviceId_; }
    bool deviceChosen() const { return !deviceId_.isEmpty(); }
    QString headerName() const { return deviceName_.isEmpty() ? deviceId_ : deviceName_; }
    QString deviceName() const { return deviceName_; }
    bool listEnabled() const { return enabled_; }
    void setListEnabled(bool on);
    bool saving() const { return saving_; }
    bool dirty() const { return dirty_; }
    QString error() const { return error_; }
    // Not before the backend's read ends: a list sent without the stored
    // rules would delete them.
    bool canSave() const { return !saving_ && deviceChosen() && dirty_ && !readPending_; }
    bool unsentOffered() const { return unsent_.has_value() && unsentOffered_; }
    QVariantList devices() const;
    const QList<SocketOption>& socketOptions() const { return socketOptions_; }
    QVariantList socketOptionsList() const;
    const RuleAccount& account() const { return account_; }
    const QList<Json>& ruleList() const { return rules_; }
    int ruleCount() const { return static_cast<int>(rules_.size()); }
    RowListModel* rules() const { return rows_; }
    QObject* rulesObject() const;
    // Loads still running (tests wait for them).
    bool loading() const { return loads_ > 0; }

    // Once: the picker's devices, the account's contacts, the sockets.
    Q_INVOKABLE void start();
    // Once: the route arguments, which may choose the device.
    Q_INVOKABLE void readArguments(const QVariant& arguments);
    // Chooses a device of the picker; a chosen device stays.
    Q_INVOKABLE void pickDevice(const QString& id);
    Q_INVOKABLE void addRule();
    Q_INVOKABLE void removeRule(const QString& id);
    Q_INVOKABLE void deleteAllRules();
    Q_INVOKABLE void save();
    // The offered unsent list replaces the shown one (changed, to be saved),
    // or is dropped and the copy becomes the backend's list.
    Q_INVOKABLE void restoreUnsent();
    Q_INVOKABLE void discardUnsent();
    // The card's edit: replaces the first rule with this id.
    void replaceRule(const QString& id, const Json& rule);
    // The card of the rule with this id, made on first use; it lives while
    // the rule is on the list. Null for an id not on it.
    Q_INVOKABLE casoru::RuleCardState* cardFor(const QString& ruleId);

signals:
    void changed();

protected:
    explicit RuleListScreenState(QObject* parent);

    // The id the arguments choose, empty for none; reads the kind as well.
    virtual QString chosenBy(const QVariant& arguments) = 0;
    virtual DetectorKind detectorKind() const { return DetectorKind::flame; }
    // The readings a detector card offers; none for other cards.
    virtual QList<MetricOption> cardMetrics() const { return {}; }
    virtual QString pathWord() const = 0;
    virtual QString idKey() const = 0;
    virtual QString storageKey(const QString& userId) const = 0;
    virtual QCoro::Task<QList<Json>> fetchDevices(QString userId) const = 0;
    // The picker's name of a device record; the header's name of it.
    virtual QString pickerName(const Json& record) const = 0;
    virtual QString headerNameOf(const Json& record) const = 0;
    // Plugs missing from the regular list, and sockets missing from a
    // plug, are read again.
    virtual bool readsMissingPlugs() const { return false; }

private:
    static QCoro::Task<> loadDevicesAndContacts(QPointer<RuleListScreenState> self);
    static QCoro::Task<> loadRules(QPointer<RuleListScreenState> self);
    static QCoro::Task<> updateSelectedHeader(QPointer<RuleListScreenState> self);
    static QCoro::Task<> doSave(QPointer<RuleListScreenState> self);
    static QCoro::Task<QList<SocketOption>> collectSockets(QPointer<RuleListScreenState> self, QString userId);
    void choose(const QString& id);
    // An edit the user made before the backend's list arrived.
    struct PendingEdit {
        enum class Kind { flag, add, remove, clear, replace };
        Kind kind;
        QString id;
        Json rule;
        bool on = false;
    };
    void applyList(RuleList list);
    void record(PendingEdit edit);
    void replayPendingEdits();
    void endRead();
    void markChanged();
    void syncRows();
    void syncCards();
    std::optional<QString> headerFrom(const QList<Json>& records) const;
    // The duplicate check and the save checks: the message of the first failure.
    std::optional<QString> firstProblem() const;
    // The body to send; the local copy is written, marked unsent. None when
    // either fails.
    std::optional<Json> writeUnsentCopy(const QString& key, const QList<Json>& rules, bool enabled) const;

    bool started_ = false;
    bool argumentsRead_ = false;
    QString deviceId_;
    QString deviceName_;
    bool enabled_ = true;
    bool saving_ = false;
    bool dirty_ = false;
    int editSerial_ = 0;
    // Until the backend's read ends, edits are recorded as well as applied.
    bool readPending_ = true;
    QList<PendingEdit> pendingEdits_;
    // The list an earlier save could not send, and the backend's list shown
    // in its place (what "discard" keeps as the copy).
    std::optional<RuleList> unsent_;
    RuleList backendList_;
    bool unsentOffered_ = false;
    QString copyKey_;
    int loads_ = 0;
    QString error_;
    QList<Json> rules_;
    QVariantList devices_;
    RuleAccount account_;
    QList<SocketOption> socketOptions_;
    RowListModel* rows_;
    QHash<QString, RuleCardState*> cards_;
};

}  // namespace casoru
