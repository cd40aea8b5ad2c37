/*
 * Asks the access API for five lists and turns each into display rows of its own model. doLoad
 * sets and clears the loading flag around readAll, which stores the lists and then has rebuildRows
 * refill the models. The coroutines are static and take a QPointer because the object may be
 * destroyed while a request is in flight, so the pointer is tested after the waits before a member
 * is touched.
 */
#include "app/features/sharing/presentation/access_requests_screen_state.h"

#include <exception>

#include "app/core/screen_action.h"
#include "app/features/sharing/data/advanced_access_api.h"
#include "app/shared/services/api_response.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

// The id stands in for a missing name, and "Device" for both missing, so a row's title is never
// empty.
QString deviceTitle(const QString& name, const QString& id)
{
    if (!name.isEmpty())
        return name;
    return id.isEmpty() ? QStringLiteral("Device") : id;
}

// Raises the first letter and lowers the rest, so " PENDING " reads "Pending"; a blank status
// stays blank.
QString statusText(const QString& status)
{
    const QString s = status.trimmed();
    return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1).toLower();
}

QVariantMap requestRow(const AccessRequest& r, int index)
{
    // The list position in front of the id keeps rowId, the model's key, distinct even when two
    // records share an id or have none: "0|a7" and "1|a7". A record that changes position
    // therefore changes its key.
    return {{QStringLiteral("rowId"), QString::number(index) + QLatin1Char('|') + r.id},
            {QStringLiteral("title"), deviceTitle(r.resourceName, r.resourceId)},
            {QStringLiteral("person"), r.requesterEmail},
            {QStringLiteral("access"), RequestedAccess::label(r.requestedAccess)},
            {QStringLiteral("status"), statusText(r.status)},
            {QStringLiteral("pending"), r.isPending()}};
}

// The row names the other party: the sender of a transfer coming in, the recipient of one going
// out.
QVariantMap transferRow(const OwnershipTransfer& t, int index, bool incoming)
{
    return {{QStringLiteral("rowId"), QString::number(index) + QLatin1Char('|') + t.id},
            {QStringLiteral("title"), deviceTitle(t.resourceName, t.resourceId)},
            {QStringLiteral("person"), incoming ? t.fromEmail : t.toEmail},
            {QStringLiteral("status"), statusText(t.status)},
            {QStringLiteral("pending"), t.isPending()}};
}

}  // namespace

// The models are made once and kept, which the CONSTANT properties depend on; a load replaces only
// their rows. The role names here must match the keys used in requestRow, transferRow and
// rebuildRows.
AccessRequestsScreenState::AccessRequestsScreenState(QObject* parent)
    : QObject(parent),
      incomingRequestsModel_(
          new RowListModel({QStringLiteral("rowId"), QStringLiteral("title"), QStringLiteral("person"),
                            QStringLiteral("access"), QStringLiteral("status"), QStringLiteral("pending")},
                           QStringLiteral("rowId"), this)),
      outgoingRequestsModel_(
          new RowListModel({QStringLiteral("rowId"), QStringLiteral("title"), QStringLiteral("person"),
                            QStringLiteral("access"), QStringLiteral("status"), QStringLiteral("pending")},
                           QStringLiteral("rowId"), this)),
      incomingTransfersModel_(
          new RowListModel({QStringLiteral("rowId"), QStringLiteral("title"), QStringLiteral("person"),
                            QStringLiteral("status"), QStringLiteral("pending")},
                           QStringLiteral("rowId"), this)),
      outgoingTransfersModel_(
          new RowListModel({QStringLiteral("rowId"), QStringLiteral("title"), QStringLiteral("person"),
                            QStringLiteral("status"), QStringLiteral("pending")},
                           QStringLiteral("rowId"), this)),
      activeEmergencyModel_(
          new RowListModel({QStringLiteral("rowId"), QStringLiteral("title"), QStringLiteral("person"),
                            QStringLiteral("reason"), QStringLiteral("until")},
                           QStringLiteral("rowId"), this))
{}

// QML calls this once the initial properties are set; in the constructor autoLoad_ would still be
// false.
void AccessRequestsScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

void AccessRequestsScreenState::setTab(const QString& tab)
{
    if (tab == tab_ || (tab != QLatin1String("inbox") && tab != QLatin1String("sent")))
        return;
    tab_ = tab;
    emit tabChanged();
    // tabEmpty depends on the tab but notifies through changed, so a switch has to emit both
    // signals.
    emit changed();
}

bool AccessRequestsScreenState::tabEmpty() const
{
    if (tab_ == QLatin1String("sent"))
        return outgoingRequests_.isEmpty() && outgoingTransfers_.isEmpty();
    return incomingRequests_.isEmpty() && incomingTransfers_.isEmpty() && activeEmergency_.isEmpty();
}

QString AccessRequestsScreenState::timeText(const std::optional<QDateTime>& time)
{
    // An absent and an invalid time both give an empty text, which
    // AccessControlsSheetState::windowText reads as an unset bound.
    if (!time || !time->isValid())
        return {};
    return time->toLocalTime().toString(QStringLiteral("d MMM yyyy, HH:mm"));
}

void AccessRequestsScreenState::load()
{
    startScreenAction<AccessRequestsScreenState>(this, QStringLiteral("accessRequests.load"), &doLoad);
}

// Hands the task to the caller, who can await the end of the load; load() gives nothing to await.
QCoro::Task<> AccessRequestsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> AccessRequestsScreenState::doLoad(QPointer<AccessRequestsScreenState> self)
{
    if (!self)
        co_return;
    // The view is told before the first wait, so it shows the loading state at once. The lists of
    // an earlier load stay in place until new ones arrive.
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    QString failure;
    try {
        co_await readAll(self);
    } catch (const ApiException& e) {
        failure = e.message().isEmpty() ? e.toString() : e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        self->error_ = failure;
    // Reached after success and after a caught exception alike, so a failed load also ends the
    // loading state.
    self->loading_ = false;
    emit self->changed();
}

QCoro::Task<> AccessRequestsScreenState::readAll(QPointer<AccessRequestsScreenState> self)
{
    // Started together: each task runs up to its request before the next is
    // made, and a source that fails answers its empty list.
    auto incomingRequests = orFallback(AdvancedAccessApi::incomingRequests(), QList<AccessRequest>{});
    auto outgoingRequests = orFallback(AdvancedAccessApi::outgoingRequests(), QList<AccessRequest>{});
    auto incomingTransfers = orFallback(AdvancedAccessApi::incomingTransfers(), QList<OwnershipTransfer>{});
    auto outgoingTransfers = orFallback(AdvancedAccessApi::outgoingTransfers(), QList<OwnershipTransfer>{});
    auto activeEmergency = orFallback(AdvancedAccessApi::activeEmergency(), QList<EmergencyGrant>{});
    // Waiting in a fixed order costs no extra time, as the requests are already under way: answers
    // after 2 s and 5 s take 5 s, not 7 s. The results go to locals because self may be gone after
    // any of these waits.
    QList<AccessRequest> inReq = co_await incomingRequests;
    QList<AccessRequest> outReq = co_await outgoingRequests;
    QList<OwnershipTransfer> inTr = co_await incomingTransfers;
    QList<OwnershipTransfer> outTr = co_await outgoingTransfers;
    QList<EmergencyGrant> grants = co_await activeEmergency;
    if (!self)
        co_return;
    // No wait lies between these moves, so a load never stops with some lists new and others old.
    self->incomingRequests_ = std::move(inReq);
    self->outgoingRequests_ = std::move(outReq);
    self->incomingTransfers_ = std::move(inTr);
    self->outgoingTransfers_ = std::move(outTr);
    self->activeEmergency_ = std::move(grants);
    self->rebuildRows();
}

// Rows follow list order, so row i of a model shows element i of the list behind it.
void AccessRequestsScreenState::rebuildRows()
{
    QList<QVariantMap> rows;
    for (int i = 0; i < incomingRequests_.size(); ++i)
        rows.append(requestRow(incomingRequests_[i], i));
    incomingRequestsModel_->setRows(std::move(rows));
    // The list was just moved from, so it is reset to a known empty state before it is filled
    // again.
    rows = {};
    for (int i = 0; i < outgoingRequests_.size(); ++i)
        rows.append(requestRow(outgoingRequests_[i], i));
    outgoingRequestsModel_->setRows(std::move(rows));
    rows = {};
    for (int i = 0; i < incomingTransfers_.size(); ++i)
        rows.append(transferRow(incomingTransfers_[i], i, true));
    incomingTransfersModel_->setRows(std::move(rows));
    rows = {};
    for (int i = 0; i < outgoingTransfers_.size(); ++i)
        rows.append(transferRow(outgoingTransfers_[i], i, false));
    outgoingTransfersModel_->setRows(std::move(rows));
    rows = {};
    for (int i = 0; i < activeEmergency_.size(); ++i) {
        const EmergencyGrant& g = activeEmergency_[i];
        // This key joins device, grantee and position, for example "dev1|u2|0", so two grants of
        // one device to one person still differ.
        rows.append({{QStringLiteral("rowId"),
                      g.resourceId + QLatin1Char('|') + g.granteeUserId + QLatin1Char('|') + QString::number(i)},
                     {QStringLiteral("title"), deviceTitle(g.resourceName, g.resourceId)},
                     {QStringLiteral("person"), g.granteeEmail},
                     {QStringLiteral("reason"), g.reason},
                     {QStringLiteral("until"), timeText(g.expiresAt)}});
    }
    activeEmergencyModel_->setRows(std::move(rows));
}

}  // namespace casoru
