// The user's AI provider configuration: every account answers with the
// free managed assistant, so the dashboard's assistant card is ready to
// chat. GET "/AiProvider/config".
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

void install(DevServer& dev)
{
    dev.backend().route("GET", "/AiProvider/config", [&dev](const casoru::testing::RecordedRequest& r) {
        if (!dev.authorizedUser(r))
            return DevServer::unauthorized();
        return DevServer::ok(Json{{"provider", "casoru"}, {"hasApiKey", false}, {"managed", true}});
    });
}

}  // namespace

CASORU_DEVSERVER_ROUTES(install);

}  // namespace casoru::devserver
