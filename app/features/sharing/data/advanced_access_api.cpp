#include "app/features/sharing/data/advanced_access_api.h"

#include "app/shared/services/api_client.h"

namespace casoru {
namespace {

template <class Record>
QCoro::Task<QList<Record>> readAccessList(QString path)
{
    const ApiResponse r = co_await ApiClient::request(path);
    QList<Record> records;
    for (const nlohmann::ordered_json& row : accessjson::asList(r.dataOrEmpty()))
        records.append(Record::fromMap(row));
    co_return records;
}

}  // namespace

QCoro::Task<QList<AccessRequest>> AdvancedAccessApi::incomingRequests()
{
    return readAccessList<AccessRequest>(QStringLiteral("/access/requests/incoming"));
}

QCoro::Task<QList<AccessRequest>> AdvancedAccessApi::outgoingRequests()
{
    return readAccessList<AccessRequest>(QStringLiteral("/access/requests/outgoing"));
}

QCoro::Task<QList<OwnershipTransfer>> AdvancedAccessApi::incomingTransfers()
{
    return readAccessList<OwnershipTransfer>(QStringLiteral("/ownership/incoming"));
}

QCoro::Task<QList<OwnershipTransfer>> AdvancedAccessApi::outgoingTransfers()
{
    return readAccessList<OwnershipTransfer>(QStringLiteral("/ownership/outgoing"));
}

QCoro::Task<QList<EmergencyGrant>> AdvancedAccessApi::activeEmergency()
{
    return readAccessList<EmergencyGrant>(QStringLiteral("/access/emergency/active"));
}

}  // namespace casoru
