// The access records over any answer: invitations, homes, requests,
// emergency grants and transfers read from the answer itself, from the
// object it wraps and from every row of the list it holds. Levels are always
// one of the two, statuses never empty, and an invitation always has a link.
#include <string_view>

#include "app/core/json_depth.h"
#include "app/features/sharing/data/access_records.h"
#include "fuzz/fuzz_target.h"

namespace {

void checkLevel(const QString& level)
{
    CASORU_FUZZ_CHECK(level == QLatin1String("view") || level == QLatin1String("control"));
}

void readRecords(const nlohmann::ordered_json& map)
{
    const casoru::Invitation inv = casoru::Invitation::fromMap(map);
    checkLevel(inv.proposedAccessLevel);
    CASORU_FUZZ_CHECK(!inv.deepLink().isEmpty());
    CASORU_FUZZ_CHECK(!inv.expiresAt || inv.expiresAt->isValid());
    (void)casoru::Home::fromMap(map);
    const casoru::AccessRequest request = casoru::AccessRequest::fromMap(map);
    checkLevel(request.requestedAccess);
    CASORU_FUZZ_CHECK(!request.status.isEmpty());
    (void)request.isPending();
    const casoru::EmergencyGrant grant = casoru::EmergencyGrant::fromMap(map);
    CASORU_FUZZ_CHECK(!grant.expiresAt || grant.expiresAt->isValid());
    const casoru::OwnershipTransfer transfer = casoru::OwnershipTransfer::fromMap(map);
    CASORU_FUZZ_CHECK(!transfer.status.isEmpty());
    (void)transfer.isPending();
}

}  // namespace

CASORU_FUZZ_TARGET(access_records)
{
    bool tooDeep = false;
    const nlohmann::ordered_json doc =
        casoru::parseJsonBounded(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, &tooDeep);
    if (doc.is_discarded() || tooDeep)
        return 0;
    readRecords(doc);
    const nlohmann::ordered_json inner = casoru::accessjson::asMap(doc);
    CASORU_FUZZ_CHECK(inner.is_object());
    readRecords(inner);
    for (const nlohmann::ordered_json& row : casoru::accessjson::asList(doc)) {
        CASORU_FUZZ_CHECK(row.is_object());
        readRecords(row);
    }
    return 0;
}
