// Account deletion (confirmed by an e-mailed code or the password) and the
// request for a copy of the account's data, and who a token belongs to.
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace account_routes {

using casoru::testing::RecordedRequest;

// Shared by the route that issues a code and the one that consumes it. Both must name the same
// kind, or an issued code would not be found.
const QString kDeletionKind = QStringLiteral("account deletion");

// Each handler looks its user up again from the token, so no pointer into the store is held from
// one request to the next.
void install(DevServer& dev)
{
    casoru::testing::FakeBackend& b = dev.backend();

    b.route("POST", "/Account/delete/request-code", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = dev.authorizedUser(r);
        // A token can outlast its account. The lookup then gives null and the answer is 401, as
        // for a missing token.
        const DevUser* u = userId ? dev.store().findById(*userId) : nullptr;
        if (!u)
            return DevServer::unauthorized();
        dev.store().issueCode(kDeletionKind, u->id);
        // The reply says where the code went but does not contain it.
        return DevServer::ok(Json{{"codeRequired", true}, {"sentTo", u->email.toStdString()}});
    });

    b.route("POST", "/Account/delete", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = dev.authorizedUser(r);
        const DevUser* u = userId ? dev.store().findById(*userId) : nullptr;
        if (!u)
            return DevServer::unauthorized();
        // Tested before the code, so that a request without the exact word does not reach
        // consumeCode and use the code up.
        if (bodyText(r, "confirm") != QLatin1String("DELETE"))
            return DevServer::fail(400, QStringLiteral("Type DELETE to confirm."));
        const QString code = bodyText(r, "code");
        const QString password = bodyText(r, "password");
        // A code, when sent, decides alone: a wrong code fails even beside the right password.
        // With both empty the result is false and the reply is the password message.
        const bool proven = !code.isEmpty() ? dev.store().consumeCode(kDeletionKind, u->id, code)
                                            : !password.isEmpty() && dev.store().checkPassword(*u, password);
        if (!proven)
            return DevServer::fail(401,
                                   code.isEmpty() ? QStringLiteral("Password is incorrect.")
                                                  : QStringLiteral("Invalid or expired code."));
        // Copied before the removal, because u points at the record that removeUser takes away and
        // the log line still needs the address.
        const QString email = u->email;
        dev.store().removeUser(u->id);
        dev.log(QStringLiteral("[devserver] account %1 deleted").arg(email));
        return DevServer::ok(nullptr, QStringLiteral("Account deleted."));
    });

    // Who the bearer belongs to: how this computer's MCP server checks a
    // token before a tool acts with it.
    b.route("GET", "/Account/whoami", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = dev.authorizedUser(r);
        const DevUser* u = userId ? dev.store().findById(*userId) : nullptr;
        if (!u)
            return DevServer::unauthorized();
        return DevServer::ok(Json{{"id", u->id.toStdString()}, {"email", u->email.toStdString()}});
    });

    b.route("POST", "/Account/data-export", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = dev.authorizedUser(r);
        // editUser gives a writable record, needed for the time stamp below. A repeated request
        // overwrites the earlier time.
        DevUser* u = userId ? dev.store().editUser(*userId) : nullptr;
        if (!u)
            return DevServer::unauthorized();
        u->dataExportRequested = dev.store().now();
        dev.log(QStringLiteral("[devserver] data export requested for %1; a download link would be e-mailed")
                    .arg(u->email));
        return DevServer::ok(nullptr, QStringLiteral("We'll e-mail you a link to your data."));
    });
}

}  // namespace account_routes

CASORU_DEVSERVER_ROUTES(account_routes::install);

}  // namespace casoru::devserver
