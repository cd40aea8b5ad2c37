// The support-access code of the demo account: GET
// "/support/access/my-pending-code" answers one pending request from
// "CaSORU Support" with the code "482913", valid for 10 minutes from the
// run's first read of it; after that the account has no pending code.
// Other accounts never have one.
#include <QDateTime>

#include <map>
#include <memory>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace support_access_routes {

using casoru::testing::RecordedRequest;

constexpr qint64 kSupportCodeValidSecs = 600;

void install(DevServer& dev)
{
    // When each user's code was first read in this run.
    auto firstRead = std::make_shared<std::map<QString, QDateTime>>();
    dev.backend().route("GET", "/support/access/my-pending-code", [&dev, firstRead](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        Json codes = Json::array();
        if (*user == dev.store().demoUserId) {
            const QDateTime now = dev.store().now();
            const QDateTime since = firstRead->try_emplace(*user, now).first->second;
            const qint64 left = kSupportCodeValidSecs - since.secsTo(now);
            if (left > 0)
                codes.push_back(Json{{"code", "482913"},
                                     {"requestedBy", "CaSORU Support"},
                                     {"reason", "Checking why your Kitchen Hub stopped syncing"},
                                     {"expiresInSeconds", left}});
        }
        return DevServer::ok(Json{{"codes", codes}});
    });
}

}  // namespace support_access_routes

CASORU_DEVSERVER_ROUTES(support_access_routes::install);

}  // namespace casoru::devserver
