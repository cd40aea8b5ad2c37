#pragma once
// The logic of AccessRequestsScreen.qml: five lists read at once (requests
// others made of the user's devices and those the user made, ownership
// transfers both ways, emergency grants in force), each on its own, so a
// list whose read fails is shown empty and never as an error. "inbox" shows
// what waits on the user, "sent" what the user started; the tab survives
// reloads. The actions on these records have no endpoint yet: the view shows
// them disabled with notAvailableText.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/features/sharing/data/access_records.h"

namespace casoru {

class AccessRequestsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Rows: rowId, title, person, access, status, pending.
    Q_PROPERTY(casoru::RowListModel* incomingRequests READ incomingRequestsModel CONSTANT)
    Q_PROPERTY(casoru::RowListModel* outgoingRequests READ outgoingRequestsModel CONSTANT)
    // Rows: rowId, title, person, status, pending.
    Q_PROPERTY(casoru::RowListModel* incomingTransfers READ incomingTransfersModel CONSTANT)
    Q_PROPERTY(casoru::RowListModel* outgoingTransfers READ outgoingTransfersModel CONSTANT)
    // Rows: rowId, title, person, reason, until.
    Q_PROPERTY(casoru::RowListModel* activeEmergency READ activeEmergencyModel CONSTANT)
    // Nothing to show under the chosen tab.
    Q_PROPERTY(bool tabEmpty READ tabEmpty NOTIFY changed)
    Q_PROPERTY(QString notAvailableText READ notAvailableText CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit AccessRequestsScreenState(QObject* parent = nullptr);

    QString tab() const { return tab_; }
    // "inbox" or "sent"; any other key is ignored.
    void setTab(const QString& tab);
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool tabEmpty() const;
    static QString notAvailableText() { return QStringLiteral("Not available yet"); }

    const QList<AccessRequest>& incomingRequests() const { return incomingRequests_; }
    const QList<AccessRequest>& outgoingRequests() const { return outgoingRequests_; }
    const QList<OwnershipTransfer>& incomingTransfers() const { return incomingTransfers_; }
    const QList<OwnershipTransfer>& outgoingTransfers() const { return outgoingTransfers_; }
    const QList<EmergencyGrant>& activeEmergency() const { return activeEmergency_; }
    RowListModel* incomingRequestsModel() const { return incomingRequestsModel_; }
    RowListModel* outgoingRequestsModel() const { return outgoingRequestsModel_; }
    RowListModel* incomingTransfersModel() const { return incomingTransfersModel_; }
    RowListModel* outgoingTransfersModel() const { return outgoingTransfersModel_; }
    RowListModel* activeEmergencyModel() const { return activeEmergencyModel_; }

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();

    // "12 Mar 2027, 14:05" in local time; empty for none.
    static QString timeText(const std::optional<QDateTime>& time);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void tabChanged();

private:
    static QCoro::Task<> doLoad(QPointer<AccessRequestsScreenState> self);
    static QCoro::Task<> readAll(QPointer<AccessRequestsScreenState> self);
    void rebuildRows();

    QString tab_ = QStringLiteral("inbox");
    bool loading_ = true;
    QString error_;
    QList<AccessRequest> incomingRequests_;
    QList<AccessRequest> outgoingRequests_;
    QList<OwnershipTransfer> incomingTransfers_;
    QList<OwnershipTransfer> outgoingTransfers_;
    QList<EmergencyGrant> activeEmergency_;
    RowListModel* incomingRequestsModel_;
    RowListModel* outgoingRequestsModel_;
    RowListModel* incomingTransfersModel_;
    RowListModel* outgoingTransfersModel_;
    RowListModel* activeEmergencyModel_;
    bool autoLoad_ = false;
};

}  // namespace casoru
