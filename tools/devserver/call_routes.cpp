// Calls between the demo users: "/Call/ice-config" hands out no servers (two
// installations on this computer reach each other by host candidates), and
// "/CallHub" routes every call signal to the connections of its target user,
// keeps the group rooms and tells an account's other devices that one of
// them took the call; the call history learns each call's outcome from it.
#include <memory>

#include "tests/support/fake_call_hub.h"
#include "tools/devserver/call_log_ledger.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace call_routes {

using casoru::testing::FakeCallHub;
using casoru::testing::FakeSignalRHub;
using casoru::testing::RecordedRequest;

void installCallRoutes(DevServer& dev)
{
    dev.backend().route("GET", "/Call/ice-config", [&dev](const RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(Json{{"iceServers", Json::array()}});
    });
    // Lives as long as the server; the hub it routes on goes first.
    auto* calls = new FakeCallHub(
        dev.hub(QStringLiteral("/CallHub")),
        [&dev](const FakeSignalRHub::Client& client) { return dev.hubUser(client).value_or(QString()); }, &dev);
    auto ledger = std::make_shared<CallLogLedger>(dev);
    QObject::connect(calls, &FakeCallHub::relayed, &dev,
                     [ledger](const QString& method, const QString& from, const QString& to, const Json& payload) {
                         ledger->record(method, from, to, payload);
                     });
}

}  // namespace call_routes
}  // namespace casoru::devserver

CASORU_DEVSERVER_ROUTES(&casoru::devserver::call_routes::installCallRoutes)
