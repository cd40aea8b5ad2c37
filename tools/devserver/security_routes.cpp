// Two-step verification (authenticator app, e-mail and SMS codes) and the
// signed-in sessions of the account.
#include <QUrl>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace security_routes {

using casoru::testing::RecordedRequest;

const QString kEmailKind = QStringLiteral("two-step e-mail");
const QString kSmsKind = QStringLiteral("two-step SMS");

std::string iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// An authenticator accepts the code of this 30 s step and of its neighbours,
// for clocks a little apart.
bool totpMatches(const DevStore& store, const QString& secret, const QString& code)
{
    if (secret.isEmpty() || code.trimmed().size() != 6)
        return false;
    for (int step : {-1, 0, 1}) {
        if (DevStore::totpCode(secret, store.now().addSecs(30 * step)) == code.trimmed())
            return true;
    }
    return false;
}

Json statusOf(const DevUser& u)
{
    return Json{
        {"totpEnabled", !u.totpSecret.isEmpty()}, {"emailEnabled", u.emailTwoFactor}, {"smsEnabled", u.smsTwoFactor}};
}

// The user of the request and a handle to change it; a 401 answer otherwise.
struct Caller {
    DevUser* user = nullptr;
    std::optional<AccessGrant> grant;
};

Caller callerOf(DevServer& dev, const RecordedRequest& r)
{
    Caller c;
    c.grant = dev.authorizedGrant(r);
    if (c.grant)
        c.user = dev.store().editUser(c.grant->userId);
    return c;
}

void installTwoStep(DevServer& dev)
{
    casoru::testing::FakeBackend& b = dev.backend();

    b.route("GET", "/twofactor/status", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        return DevServer::ok(statusOf(*c.user));
    });

    b.route("POST", "/twofactor/totp/setup", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        c.user->pendingTotpSecret = DevStore::randomTotpSecret();
        const QString label = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Casoru:") + c.user->email));
        const QString uri = QStringLiteral("otpauth://totp/%1?secret=%2&issuer=Casoru&digits=6&period=30")
                                .arg(label, c.user->pendingTotpSecret);
        // Without an authenticator app at hand, the code it would show.
        dev.log(QStringLiteral("[devserver] authenticator code for %1 now: %2 (key %3)")
                    .arg(c.user->email, DevStore::totpCode(c.user->pendingTotpSecret, dev.store().now()),
                         c.user->pendingTotpSecret));
        return DevServer::ok(
            Json{{"otpauthUri", uri.toStdString()}, {"secret", c.user->pendingTotpSecret.toStdString()}});
    });

    b.route("POST", "/twofactor/totp/enable", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        if (c.user->pendingTotpSecret.isEmpty())
            return DevServer::fail(400, QStringLiteral("Set up the authenticator first."));
        if (!totpMatches(dev.store(), c.user->pendingTotpSecret, bodyText(r, "code"))) {
            dev.log(QStringLiteral("[devserver] authenticator code for %1 now: %2")
                        .arg(c.user->email, DevStore::totpCode(c.user->pendingTotpSecret, dev.store().now())));
            return DevServer::fail(400, QStringLiteral("Invalid code."));
        }
        c.user->totpSecret = c.user->pendingTotpSecret;
        c.user->pendingTotpSecret.clear();
        return DevServer::ok(statusOf(*c.user), QStringLiteral("Authenticator app enabled."));
    });

    b.route("POST", "/twofactor/totp/disable", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        if (c.user->totpSecret.isEmpty())
            return DevServer::fail(400, QStringLiteral("The authenticator app is not enabled."));
        if (!totpMatches(dev.store(), c.user->totpSecret, bodyText(r, "code"))) {
            dev.log(QStringLiteral("[devserver] authenticator code for %1 now: %2")
                        .arg(c.user->email, DevStore::totpCode(c.user->totpSecret, dev.store().now())));
            return DevServer::fail(400, QStringLiteral("Invalid code."));
        }
        c.user->totpSecret.clear();
        return DevServer::ok(statusOf(*c.user), QStringLiteral("Authenticator app disabled."));
    });

    b.route("POST", "/twofactor/email/send", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        dev.store().issueCode(kEmailKind, c.user->id);
        return DevServer::ok(nullptr, QStringLiteral("Code sent."));
    });

    b.route("POST", "/twofactor/email/enable", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        if (!dev.store().consumeCode(kEmailKind, c.user->id, bodyText(r, "code")))
            return DevServer::fail(400, QStringLiteral("Invalid or expired code."));
        c.user->emailTwoFactor = true;
        return DevServer::ok(statusOf(*c.user), QStringLiteral("E-mail codes enabled."));
    });

    b.route("POST", "/twofactor/email/disable", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        c.user->emailTwoFactor = false;
        return DevServer::ok(statusOf(*c.user), QStringLiteral("E-mail codes disabled."));
    });

    b.route("POST", "/twofactor/sms/send", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        if (c.user->phone.isEmpty())
            return DevServer::fail(400, QStringLiteral("Add a phone number to your profile first."));
        dev.store().issueCode(kSmsKind, c.user->id);
        return DevServer::ok(nullptr, QStringLiteral("Code sent."));
    });

    b.route("POST", "/twofactor/sms/enable", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        if (!dev.store().consumeCode(kSmsKind, c.user->id, bodyText(r, "code")))
            return DevServer::fail(400, QStringLiteral("Invalid or expired code."));
        c.user->smsTwoFactor = true;
        return DevServer::ok(statusOf(*c.user), QStringLiteral("SMS codes enabled."));
    });

    b.route("POST", "/twofactor/sms/disable", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        c.user->smsTwoFactor = false;
        return DevServer::ok(statusOf(*c.user), QStringLiteral("SMS codes disabled."));
    });
}

void installSessions(DevServer& dev)
{
    casoru::testing::FakeBackend& b = dev.backend();

    b.route("GET", "/token/sessions", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        Json list = Json::array();
        for (const DevSession& s : dev.store().sessionsOf(c.user->id)) {
            list.push_back(Json{{"sessionId", s.sessionId.toStdString()},
                                {"deviceType", s.deviceType.toStdString()},
                                {"deviceName", s.deviceName.toStdString()},
                                {"lastSeen", iso(s.lastSeen)},
                                {"current", s.sessionId == c.grant->sessionId}});
        }
        return DevServer::ok(Json{{"sessions", list}});
    });

    b.route("POST", "/token/revokeSession", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        const QString sessionId = queryText(r, QStringLiteral("sessionId"));
        if (!dev.store().revokeSession(c.user->id, sessionId))
            return DevServer::fail(404, QStringLiteral("Session not found."));
        dev.log(QStringLiteral("[devserver] session %1 of %2 ended").arg(sessionId, c.user->email));
        return DevServer::ok(Json{{"revoked", true}, {"pushDelivered", false}});
    });

    b.route("POST", "/token/revokeOtherSessions", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        // The session to keep: the one of the refresh token sent, else the
        // one asking.
        QString keep = c.grant->sessionId;
        if (const std::optional<QString> own = dev.store().sessionIdOfRefreshToken(bodyText(r, "refreshToken")))
            keep = *own;
        if (keep.isEmpty())
            return DevServer::fail(400, QStringLiteral("The current session is unknown."));
        const int count = dev.store().revokeOtherSessions(c.user->id, keep);
        dev.log(QStringLiteral("[devserver] %1 other sessions of %2 ended").arg(count).arg(c.user->email));
        return DevServer::ok(Json{{"revokedCount", count}});
    });

    b.route("POST", "/token/revokeDevice", [&dev](const RecordedRequest& r) {
        const Caller c = callerOf(dev, r);
        if (!c.user)
            return DevServer::unauthorized();
        const QString deviceId = queryText(r, QStringLiteral("deviceId"));
        int count = 0;
        for (const DevSession& s : dev.store().sessionsOf(c.user->id)) {
            if (!deviceId.isEmpty() && s.deviceId == deviceId && dev.store().revokeSession(c.user->id, s.sessionId))
                ++count;
        }
        return DevServer::ok(Json{{"revoked", count > 0}, {"pushDelivered", false}});
    });
}

void install(DevServer& dev)
{
    installTwoStep(dev);
    installSessions(dev);
}

}  // namespace security_routes

CASORU_DEVSERVER_ROUTES(security_routes::install);

}  // namespace casoru::devserver
