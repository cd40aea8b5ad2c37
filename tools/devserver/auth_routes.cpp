// Sign-up, verification, sign-in, refresh, logout and password reset.
#include <QRegularExpression>

#include "app/shared/utils/json_read.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace auth_routes {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

// Turns account requests into calls on the server's store, which holds the users, codes and
// sessions; the handlers keep no state of their own. A new account gets a verification code, and
// sign-in is refused until that code has been accepted. Sign-in and refresh answer with the same
// token fields. A forgotten password follows a similar path, from issuing a code to presenting it
// with the new password.
constexpr int kMinPasswordLength = 8;

std::string iso(const QDateTime& t)
{
    return toIsoUtc(t).toStdString();
}

// Shared by sign-in and refresh, so a client can read both answers in the same way. The access
// token and the refresh token each have their own expiry date, written as UTC text.
Json tokenData(const IssuedTokens& t)
{
    return Json{{"token", t.token.toStdString()},   {"refreshToken", t.refreshToken.toStdString()},
                {"userId", t.userId.toStdString()}, {"role", t.role.toStdString()},
                {"expireDate", iso(t.expireDate)},  {"refreshTokenExpireDate", iso(t.refreshTokenExpireDate)}};
}

bool validEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[^\s@]+@[^\s@]+\.[^\s@]+\z)"));
    return pattern.match(text).hasMatch();
}

// Answers the text to show the user, or nothing when the password is acceptable; a value here
// means refusal. Seven characters are refused and eight pass. Sign-up and reset both use it, so
// the rule stays the same for both.
std::optional<QString> passwordProblem(const QString& password)
{
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("Password must be at least %1 characters.").arg(kMinPasswordLength);
    return std::nullopt;
}

// The handlers keep references to the server and its store, so both must outlive the registered
// routes.
void install(DevServer& dev)
{
    casoru::testing::FakeBackend& b = dev.backend();
    DevStore& store = dev.store();

    b.route("POST", "/user/add", [&dev, &store](const RecordedRequest& r) {
        DevUser user;
        user.firstName = bodyText(r, "firstName").trimmed();
        user.lastName = bodyText(r, "lastName").trimmed();
        user.email = bodyText(r, "email").trimmed().toLower();
        user.userName = bodyText(r, "userName").trimmed();
        user.phone = bodyText(r, "phone").trimmed();
        user.language = bodyText(r, "language");
        user.timezone = bodyText(r, "timezone");
        // Not trimmed, unlike the names: spaces at the ends are part of the password and count
        // towards its length.
        const QString password = bodyText(r, "password");
        if (user.firstName.isEmpty() || user.lastName.isEmpty())
            return DevServer::fail(400, QStringLiteral("First and last name are required."));
        if (!validEmail(user.email))
            return DevServer::fail(400, QStringLiteral("A valid e-mail address is required."));
        if (auto problem = passwordProblem(password))
            return DevServer::fail(400, *problem);
        std::optional<DevUser> added = store.addUser(user, password);
        if (!added)
            return DevServer::fail(409, QStringLiteral("An account with this e-mail already exists."));
        dev.log(QStringLiteral("[devserver] new account %1 (%2)").arg(added->email, added->id));
        // Needs the id that the store gave the account, so it can only follow a successful
        // addUser.
        store.issueVerificationCode(added->id);
        // The new user's id as the bare data value.
        return DevServer::ok(Json(added->id.toStdString()));
    });

    b.route("POST", "/Verification/verify", [&store](const RecordedRequest& r) {
        // Both values come from the query string here, not from the JSON body as in the other
        // handlers.
        const QString userId = queryText(r, QStringLiteral("userId"));
        const QString code = queryText(r, QStringLiteral("code")).trimmed();
        const DevUser* user = store.findById(userId);
        if (!user)
            return DevServer::fail(404, QStringLiteral("User not found."));
        // The account is marked as verified only after the store has accepted the code for this
        // same user.
        if (!store.consumeVerificationCode(user->id, code))
            return DevServer::fail(400, QStringLiteral("Invalid or expired code."));
        store.markVerified(user->id);
        return DevServer::ok(nullptr, QStringLiteral("Account verified."));
    });

    b.route("POST", "/token/create", [&dev, &store](const RecordedRequest& r) {
        const QString login = bodyText(r, "userName");
        const QString password = bodyText(r, "password");
        const DevUser* user = store.findByLogin(login);
        // An unknown login and a wrong password share one answer without a text, so a caller
        // cannot learn which logins exist. Testing the pointer first also keeps checkPassword from
        // being reached without a user.
        if (!user || !store.checkPassword(*user, password))
            return DevServer::fail(401, QString());
        // Comes after the password check, so only someone who knows the password is told that the
        // account is unverified.
        if (!user->verified)
            return DevServer::fail(403, QStringLiteral("Please verify your e-mail address first."));
        const IssuedTokens t = store.createSession(user->id, bodyText(r, "deviceId"), bodyText(r, "deviceName"));
        dev.log(QStringLiteral("[devserver] signed in %1").arg(user->email));
        return DevServer::ok(tokenData(t));
    });

    b.route("POST", "/token/refresh", [&store](const RecordedRequest& r) {
        // The refresh token is the only credential asked for, so this works once the access token
        // has expired.
        const std::optional<IssuedTokens> t = store.refresh(bodyText(r, "refreshToken"));
        if (!t)
            return DevServer::fail(401, QStringLiteral("Invalid refresh token."));
        return DevServer::ok(tokenData(*t));
    });

    b.route("POST", "/token/logout", [&store](const RecordedRequest& r) {
        const QString refreshToken = bodyText(r, "refreshToken");
        // A request without a token is still answered with success; there is just nothing to
        // revoke.
        if (!refreshToken.isEmpty())
            store.revokeRefreshToken(refreshToken);
        return DevServer::ok();
    });

    b.route("POST", "/Password/ForgetPassword", [&store](const RecordedRequest& r) {
        // The same answer whether or not the address has an account.
        if (const DevUser* user = store.findByLogin(bodyText(r, "userName")))
            store.issueResetCode(user->id);
        return DevServer::ok();
    });

    b.route("POST", "/Password/ResetPassword", [&store](const RecordedRequest& r) {
        const DevUser* user = store.findByLogin(bodyText(r, "userName"));
        const QString password = bodyText(r, "newPassword");
        // Both password checks come before the code is handed to the store, so a mistyped or short
        // password leaves the reset code untouched and the user can try again with it.
        if (password != bodyText(r, "confirmnewPassword"))
            return DevServer::fail(400, QStringLiteral("Passwords do not match."));
        if (auto problem = passwordProblem(password))
            return DevServer::fail(400, *problem);
        // A missing account gets the same answer as a wrong code, so the reply does not reveal
        // whether the login exists. The pointer test must stay first, as the second half reads the
        // user's id.
        if (!user || !store.consumeResetCode(user->id, bodyText(r, "code").trimmed()))
            return DevServer::fail(400, QStringLiteral("Invalid or expired code."));
        store.setPassword(user->id, password);
        return DevServer::ok(nullptr, QStringLiteral("Password changed."));
    });
}

}  // namespace auth_routes

CASORU_DEVSERVER_ROUTES(auth_routes::install);

}  // namespace casoru::devserver
