#pragma once
// The reads of access requests, ownership transfers and emergency grants.
// Each answers one record per object row of its list (accessjson::asList)
// and lets every failure of its request pass as ApiException.
//
//   const QList<AccessRequest> asked = co_await AdvancedAccessApi::incomingRequests();

#include <QList>

#include <qcoro/qcorotask.h>

#include "app/features/sharing/data/access_records.h"

namespace casoru {

class AdvancedAccessApi {
public:
    // GET "/access/requests/incoming": what others ask of the user's devices.
    static QCoro::Task<QList<AccessRequest>> incomingRequests();
    // GET "/access/requests/outgoing": what the user asked of others.
    static QCoro::Task<QList<AccessRequest>> outgoingRequests();
    // GET "/ownership/incoming".
    static QCoro::Task<QList<OwnershipTransfer>> incomingTransfers();
    // GET "/ownership/outgoing".
    static QCoro::Task<QList<OwnershipTransfer>> outgoingTransfers();
    // GET "/access/emergency/active".
    static QCoro::Task<QList<EmergencyGrant>> activeEmergency();
};

}  // namespace casoru
