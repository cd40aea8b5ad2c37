// The account's cameras as the dashboard lists them ("/cameras"): devices of
// the type "Camera" in the store; the demo account starts with none, so its
// dashboard shows an empty camera list rather than a failure.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace {

using casoru::testing::RecordedRequest;

std::string s(const QString& text)
{
    return text.toStdString();
}

}  // namespace

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/cameras", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        const QString asked = r.query.queryItemValue(QStringLiteral("userId"));
        if (!asked.isEmpty() && asked != *user)
            return DevServer::fail(403, QStringLiteral("Cameras of your own account only"));
        Json rows = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("Camera"))) {
            Json row{
                {"id", s(d.id)}, {"name", s(d.name)}, {"cameraType", "ip"}, {"isActive", true}, {"isAlive", d.alive}};
            for (auto it = d.extra.begin(); it != d.extra.end(); ++it)
                row[it.key()] = it.value();
            rows.push_back(std::move(row));
        }
        return DevServer::ok(Json{{"cameras", rows}});
    });
});

}  // namespace casoru::devserver
