// The signed-in user's profile (names, account name, phone, picture,
// password), server-side settings and organisations.
#include <QRegularExpression>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace user_routes {

using casoru::testing::RecordedRequest;

// One row per boolean setting. The loop in install() turns each row into a PUT route, so a further
// switch needs only a further row.
struct SettingRoute {
    const char* path;
    const char* bodyKey;    // the key the client sends
    const char* storedKey;  // the key the settings answer carries
};

// The two keys of a row may differ: "trackUserLocation" is read from the body but saved as
// "TrackUserLocation", and JSON keys are case-sensitive.
constexpr SettingRoute kSettingRoutes[] = {
    {"/Setting/update-allow-search-option", "AllowSearch", "AllowSearch"},
    {"/Setting/update-track-user-location-option", "trackUserLocation", "TrackUserLocation"},
    {"/Setting/update-chat-notification-option", "AllowChatNotification", "AllowChatNotification"},
    {"/Setting/update-voice-button-option", "ShowVoiceButton", "ShowVoiceButton"},
    {"/Setting/update-push-notification-option", "AllowPushNotification", "AllowPushNotification"},
    {"/Setting/update-save-log-option", "SaveLog", "SaveLog"},
    {"/Setting/update-ai-agent-History-option", "UseVekAiAgentHistory", "UseVekAiAgentHistory"},
    {"/Setting/update-dashboard-company-view-option", "ShowCompanyOnDashboard", "ShowCompanyOnDashboard"},
};

// The caller may only read and change its own data.
std::optional<QString> ownUser(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user)
        return std::nullopt;
    const QString asked = queryText(r, QStringLiteral("userId"));
    // The userId parameter is optional. For caller A, no userId or userId=A gives A, while
    // userId=B gives nullopt, which the handlers answer just like a missing sign-in. Only the
    // query is looked at, not the body.
    if (!asked.isEmpty() && asked != *user)
        return std::nullopt;
    return user;
}

// 8,388,608 bytes; a picture of exactly this size is still accepted.
constexpr qsizetype kMaxPictureBytes = 8 * 1024 * 1024;

// A plus sign and 7 to 15 digits with nothing between them: "+447911123456" matches, the same
// number with spaces or without the plus does not. The pattern is anchored, so callers trim the
// text first. It is built once, on first use.
const QRegularExpression& phonePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\+\\d{7,15}$"));
    return pattern;
}

// Account names: 3 to 30 letters, digits, "_" or ".".
const QRegularExpression& handlePattern()
{
    // Shared by the availability check and the update, so both apply the same rule. Callers trim
    // the name before matching.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.]{3,30}$"));
    return pattern;
}

// Makes the number part of the code's kind, so a code requested for one number does not confirm
// another. Trimming happens here because the request handler passes the text as sent while the
// confirm handler passes it trimmed; both must arrive at the same string.
QString phoneCodeKind(const QString& phone)
{
    return QStringLiteral("phone ") + phone.trimmed();
}

// The user as the client sees it. The picture address is stored without the host and gets baseUrl
// in front here; with no picture it stays empty, as a bare base address would look like a picture.
Json profileJson(const DevUser& u, const QString& baseUrl)
{
    return Json{{"id", u.id.toStdString()},
                {"firstName", u.firstName.toStdString()},
                {"lastName", u.lastName.toStdString()},
                {"userName", u.userName.toStdString()},
                {"accountName", u.accountName.toStdString()},
                {"email", u.email.toStdString()},
                {"phone", u.phone.toStdString()},
                {"phoneNumberConfirmed", u.phoneConfirmed},
                {"hasPassword", true},
                {"pictureUrl", u.pictureUrl.isEmpty() ? std::string() : (baseUrl + u.pictureUrl).toStdString()}};
}

// The content of the named part of a multipart/form-data body.
std::optional<QByteArray> multipartFile(const RecordedRequest& r, const char* name)
{
    // The boundary may come with or without quotes; the capture ends at a quote or a semicolon, so
    // parameters after it are not taken in.
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch m = boundaryPattern.match(r.header(QStringLiteral("content-type")));
    if (!m.hasMatch())
        return std::nullopt;
    // In the body each boundary is preceded by two extra dashes.
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    // The closing quote is part of the search text, so asking for "file" does not find a part
    // named "file2".
    const QByteArray wanted = QByteArray("name=\"") + name + '"';
    qsizetype at = r.body.indexOf(delimiter);
    while (at >= 0) {
        // The 2 skips the line break after the delimiter. After the closing delimiter it skips the
        // final "--" instead; normally no blank line follows there, so the search below fails and
        // the loop ends.
        const qsizetype headStart = at + delimiter.size() + 2;
        const qsizetype headEnd = r.body.indexOf("\r\n\r\n", headStart);
        if (headEnd < 0)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, not to the content, so it is
        // part of what is searched for. A part with no delimiter after it is cut off and gives
        // nullopt.
        const qsizetype next = r.body.indexOf("\r\n" + delimiter, headEnd);
        if (next < 0)
            return std::nullopt;
        // Only the part's headers are searched, so the same text inside a file does not count.
        // With headEnd at 100 and next at 150, the content starts at 104, after the blank line,
        // and is 46 bytes long.
        if (r.body.mid(headStart, headEnd - headStart).contains(wanted))
            return r.body.mid(headEnd + 4, next - headEnd - 4);
        // Steps over the line break so that at points to the dashes again, as it did for the first
        // delimiter.
        at = next + 2;
    }
    return std::nullopt;
}

// The handlers keep dev by reference, so it has to outlive the routes registered here. All but the
// public picture route settle who is calling before they do anything else.
void install(DevServer& dev)
{
    casoru::testing::FakeBackend& b = dev.backend();

    b.route("GET", "/User/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        const DevUser* u = dev.store().findById(*userId);
        if (!u)
            return DevServer::fail(404, QStringLiteral("User not found."));
        return DevServer::ok(profileJson(*u, dev.baseUrl()));
    });

    b.route("PUT", "/user/update", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        // The record is fetched for editing early, but no field is touched until the names and the
        // number have passed their checks, so a refused request changes nothing.
        DevUser* u = dev.store().editUser(*userId);
        if (!u)
            return DevServer::fail(404, QStringLiteral("User not found."));
        const QString first = bodyText(r, "firstName").trimmed();
        const QString last = bodyText(r, "lastName").trimmed();
        const QString phone = bodyText(r, "phone").trimmed();
        if (first.isEmpty() || last.isEmpty())
            return DevServer::fail(400, QStringLiteral("First and last name are required."));
        // An empty phone is allowed and removes the number from the profile.
        if (!phone.isEmpty() && !phonePattern().match(phone).hasMatch())
            return DevServer::fail(400, QStringLiteral("Include country code, e.g. +447911123456"));
        // Has to run before u->phone is overwritten below, or the difference would be lost. Saving
        // the same number again keeps its confirmation; a different one must be confirmed anew.
        if (phone != u->phone)
            u->phoneConfirmed = false;
        u->firstName = first;
        u->lastName = last;
        u->phone = phone;
        return DevServer::ok(profileJson(*u, dev.baseUrl()), QStringLiteral("Profile updated."));
    });

    b.route("GET", "/User/CheckAccountName", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        const QString name = queryText(r, QStringLiteral("accountName")).trimmed();
        // A bad or taken name is a normal answer here, with a reason for the client to show, not a
        // failed request.
        if (!handlePattern().match(name).hasMatch())
            return DevServer::ok(Json{{"available", false}, {"reason", "invalid"}});
        const DevUser* holder = dev.store().findByAccountName(name);
        // The caller's own present name counts as available.
        if (holder && holder->id != *userId)
            return DevServer::ok(Json{{"available", false}, {"reason", "taken"}});
        return DevServer::ok(Json{{"available", true}});
    });

    b.route("PUT", "/User/UpdateAccountName", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        const QString name = bodyText(r, "accountName").trimmed();
        if (!handlePattern().match(name).hasMatch())
            return DevServer::fail(400, QStringLiteral("Invalid account name"));
        // Checked again although the client may have asked CheckAccountName first: another user
        // can take the name between the two requests.
        const DevUser* holder = dev.store().findByAccountName(name);
        if (holder && holder->id != *userId)
            return DevServer::fail(409, QStringLiteral("That account name is already taken"));
        DevUser* u = dev.store().editUser(*userId);
        if (!u)
            return DevServer::fail(404, QStringLiteral("User not found."));
        u->accountName = name;
        return DevServer::ok(Json{{"accountName", name.toStdString()}});
    });

    b.route("PUT", "/password/changepassword", [&dev](const RecordedRequest& r) {
        // The grant is needed for its session id, which setPassword() receives below; ownUser()
        // adds the check that the request names no other user.
        const std::optional<AccessGrant> grant = dev.authorizedGrant(r);
        const std::optional<QString> userId = ownUser(dev, r);
        if (!grant || !userId)
            return DevServer::unauthorized();
        const DevUser* u = dev.store().findById(*userId);
        if (!u)
            return DevServer::fail(404, QStringLiteral("User not found."));
        // Unlike names and numbers, passwords are not trimmed: spaces at the ends count.
        const QString password = bodyText(r, "newPassword");
        // The current password is checked before the new one is judged, so a caller who does not
        // know it learns nothing more than that.
        if (!dev.store().checkPassword(*u, bodyText(r, "currentPassword")))
            return DevServer::fail(401, QStringLiteral("Current password is incorrect"));
        if (password != bodyText(r, "confirmNewPassword"))
            return DevServer::fail(400, QStringLiteral("Passwords do not match."));
        if (password.size() < 8)
            return DevServer::fail(400, QStringLiteral("Password must be at least 8 characters."));
        // The device that changed it stays signed in; every other one is out.
        dev.store().setPassword(*userId, password, grant->sessionId);
        dev.log(QStringLiteral("[devserver] password changed for %1").arg(u->email));
        return DevServer::ok(nullptr, QStringLiteral("Password changed."));
    });

    // Uses the signed-in user directly; a userId parameter has no effect on the two verification
    // routes.
    b.route("POST", "/phone/verify/request", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = dev.authorizedUser(r);
        if (!userId)
            return DevServer::unauthorized();
        if (!phonePattern().match(bodyText(r, "phone").trimmed()).hasMatch())
            return DevServer::fail(400, QStringLiteral("Include country code, e.g. +447911123456"));
        // The number is not written to the profile yet. It is carried only by the code's kind
        // until the confirm route accepts the code.
        dev.store().issueCode(phoneCodeKind(bodyText(r, "phone")), *userId);
        return DevServer::ok();
    });

    b.route("POST", "/phone/verify/confirm", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = dev.authorizedUser(r);
        if (!userId)
            return DevServer::unauthorized();
        const QString phone = bodyText(r, "phone").trimmed();
        // No format check is needed: the code has to match the kind built from this number, and
        // codes are requested only for numbers that passed the pattern.
        if (!dev.store().consumeCode(phoneCodeKind(phone), *userId, bodyText(r, "code")))
            return DevServer::fail(400, QStringLiteral("Invalid or expired code."));
        // Number and flag are set together, so the flag refers to the number just proved, even if
        // the profile held another one.
        if (DevUser* u = dev.store().editUser(*userId)) {
            u->phone = phone;
            u->phoneConfirmed = true;
        }
        return DevServer::ok(nullptr, QStringLiteral("Phone number verified."));
    });

    b.route("POST", "/user/picture", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        const std::optional<QByteArray> image = multipartFile(r, "file");
        // A request that is not multipart, one without a "file" part and one with an empty file
        // all end here.
        if (!image || image->isEmpty())
            return DevServer::fail(400, QStringLiteral("Expected an image in the \"file\" part."));
        if (image->size() > kMaxPictureBytes)
            return DevServer::fail(413, QStringLiteral("The picture is too large."));
        DevUser* u = dev.store().editUser(*userId);
        if (!u)
            return DevServer::fail(404, QStringLiteral("User not found."));
        u->picture = *image;
        // The random piece gives each upload a new address, so a client does not go on showing a
        // cached older picture. The address is kept without the host because the picture route
        // finds its owner by the request path.
        u->pictureUrl = QStringLiteral("/media/pictures/%1-%2.jpg").arg(u->id, DevStore::randomToken(6));
        return DevServer::ok(Json{{"pictureUrl", (dev.baseUrl() + u->pictureUrl).toStdString()}});
    });

    b.route("DELETE", "/user/picture", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        // Image and address are cleared together, so the old address finds no owner. Deleting when
        // there is no picture succeeds as well.
        if (DevUser* u = dev.store().editUser(*userId)) {
            u->picture.clear();
            u->pictureUrl.clear();
        }
        return DevServer::ok();
    });

    // Pictures are public addresses, as on a media host.
    b.route("GET", "/media/pictures/*", [&dev](const RecordedRequest& r) {
        const DevUser* owner = dev.store().findByPictureUrl(r.path);
        // An address replaced by a later upload no longer belongs to anyone and gives 404.
        if (!owner || owner->picture.isEmpty())
            return DevServer::fail(404, QStringLiteral("Not found"));
        return casoru::testing::FakeResponse::text(200, owner->picture, "image/jpeg");
    });

    b.route("GET", "/Setting/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> userId = ownUser(dev, r);
        if (!userId)
            return DevServer::unauthorized();
        return DevServer::ok(dev.store().settingsFor(*userId));
    });

    for (const SettingRoute& route : kSettingRoutes) {
        // Each handler holds its own copy of the row; the strings it points to are literals and
        // last as long as the program.
        b.route("PUT", QString::fromLatin1(route.path), [&dev, route](const RecordedRequest& r) {
            const std::optional<QString> userId = ownUser(dev, r);
            if (!userId)
                return DevServer::unauthorized();
            // The key is tested before it is read, since reading a missing key of a const object
            // is not allowed. Only true and false are accepted; 1 or "true" gets a 400.
            if (!r.json.is_object() || !r.json.contains(route.bodyKey) || !r.json[route.bodyKey].is_boolean())
                return DevServer::fail(400,
                                       QStringLiteral("Expected a boolean \"%1\".").arg(QLatin1String(route.bodyKey)));
            // A reference into the store, so the two assignments below are the save itself. Other
            // settings stay as they are, and the whole object is returned.
            Json& settings = dev.store().settingsFor(*userId);
            settings[route.storedKey] = r.json[route.bodyKey].get<bool>();
            settings["modifiedDate"] = dev.store().now().toString(Qt::ISODateWithMs).toStdString();
            return DevServer::ok(settings);
        });
    }

    b.route("GET", "/orgs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // The demo account owns a small company, so its dashboard can show
        // the company view.
        if (*user != dev.store().demoUserId)
            return DevServer::ok(Json::array());
        // Built afresh for each request and kept nowhere. The caller is entered as owner.
        return DevServer::ok(Json{{"value",
                                   Json::array({Json{{"id", "org-demo"},
                                                     {"name", "Casoru Demo Works"},
                                                     {"planKey", "pro"},
                                                     {"ownerUserId", user->toStdString()},
                                                     {"seats", 12},
                                                     {"selfHosted", false}}})}});
    });
}

}  // namespace user_routes

CASORU_DEVSERVER_ROUTES(user_routes::install);

}  // namespace casoru::devserver
