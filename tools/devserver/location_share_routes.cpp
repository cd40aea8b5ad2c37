// Location sharing: each user's master switch, default precision and the
// people allowed to see where they are. The demo account starts sharing
// with Mia Chen, exactly, for the next 8 hours.
#include "tools/devserver/demo_sharing.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace location_share_routes {

using casoru::testing::RecordedRequest;

// A year, 8760 hours: the longest grant accepted, and the upper bound quoted in the refusal
// message.
constexpr int kLocationShareMaxHours = 24 * 365;
constexpr int kLocationShareDemoHours = 8;

std::string locationShareStd(const QString& s)
{
    return s.toStdString();
}

// Converted to UTC before formatting, so the text ends in "Z" whatever zone the time came in:
// 14:30 at +02:00 becomes 12:30:00.000Z.
QString locationShareIso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Trimming drops the joining space when one of the two names is missing; with both empty the user
// name stands in.
QString locationShareName(const DevUser& u)
{
    const QString full = (u.firstName + QLatin1Char(' ') + u.lastName).trimmed();
    return full.isEmpty() ? u.userName : full;
}

// One entry of a state's "consumers", also sent as the answer to a grant. Without an end time
// "expiresAtUtc" is null, meaning the grant has no end. The display name is copied in here, so a
// later change of name does not reach an entry already stored.
Json locationShareConsumer(const DevUser& who, const QString& precision, std::optional<QDateTime> until,
                           const QDateTime& now)
{
    return Json{{"userId", locationShareStd(who.id)},
                {"displayName", locationShareStd(locationShareName(who))},
                {"precision", locationShareStd(precision)},
                {"grantedAtUtc", locationShareStd(locationShareIso(now))},
                {"expiresAtUtc", until ? Json(locationShareStd(locationShareIso(*until))) : Json(nullptr)}};
}

// The caller's state, made on first use; the demo account's holds Mia.
Json& locationShareStateOf(DevServer& dev, const QString& userId)
{
    // States are kept by user id in one store area. The reference returned points into that area,
    // so callers edit the stored state in place and must call markChanged() after a change.
    Json& all = dev.store().areas["location_share"];
    if (!all.is_object())
        all = Json::object();
    const std::string key = locationShareStd(userId);
    if (!all.contains(key)) {
        Json state{{"sharingEnabled", false},
                   {"precision", "exact"},
                   {"defaultExpiresAfterHours", nullptr},
                   {"consumers", Json::array()}};
        // If demoPeer() finds nobody, the demo account starts like any other, with sharing off and
        // no consumers.
        if (userId == dev.store().demoUserId) {
            if (const DevUser* mia = demoPeer(dev)) {
                // Read once, so that grant and expiry lie exactly 8 * 3600 = 28800 seconds apart.
                const QDateTime now = dev.store().now();
                state["sharingEnabled"] = true;
                state["consumers"].push_back(locationShareConsumer(*mia, QStringLiteral("exact"),
                                                                   now.addSecs(kLocationShareDemoHours * 3600), now));
            }
        }
        // Even a plain GET gets here on a user's first request, so creating the state has to mark
        // the store as changed itself.
        all[key] = state;
        dev.markChanged();
    }
    return all[key];
}

// "exact" or "approximate" exactly; anything else is refused.
std::optional<QString> locationSharePrecision(const Json& body)
{
    // A missing field and a bad value both give nullopt; a caller that treats the field as
    // optional has to test for its presence first.
    const auto it = body.find("precision");
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    const QString p = QString::fromStdString(it->get<std::string>());
    if (p != QLatin1String("exact") && p != QLatin1String("approximate"))
        return std::nullopt;
    return p;
}

// The person a grant names: a user id, else an e-mail or user name.
const DevUser* locationShareTarget(DevServer& dev, const QString& target)
{
    if (target.trimmed().isEmpty())
        return nullptr;
    // The id is tried first, so it wins should the same text also be somebody's login.
    if (const DevUser* byId = dev.store().findById(target))
        return byId;
    return dev.store().findByLogin(target);
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    dev.backend().route("GET", "/location-share/state", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        return DevServer::ok(locationShareStateOf(dev, *user));
    });
    dev.backend().route("PUT", "/location-share/settings", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // "sharingEnabled" is required even when only the precision is to change, and it must be a
        // JSON boolean: 1 or "true" gets a 400.
        const auto enabled = r.json.is_object() ? r.json.find("sharingEnabled") : r.json.end();
        if (!r.json.is_object() || enabled == r.json.end() || !enabled->is_boolean())
            return DevServer::fail(400, QStringLiteral("sharingEnabled must be true or false"));
        // Left out, the stored precision stays; present but invalid, null included, the whole
        // request is refused. This is settled before the state is touched, so a 400 never leaves
        // the switch half applied.
        std::optional<QString> precision;
        if (r.json.contains("precision")) {
            precision = locationSharePrecision(r.json);
            if (!precision)
                return DevServer::fail(400, QStringLiteral("precision must be exact or approximate"));
        }
        Json& state = locationShareStateOf(dev, *user);
        state["sharingEnabled"] = enabled->get<bool>();
        if (precision)
            state["precision"] = locationShareStd(*precision);
        dev.markChanged();
        return DevServer::ok(state);
    });
    dev.backend().route("POST", "/location-share/grant", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        if (!r.json.is_object())
            return DevServer::fail(400, QStringLiteral("A grant body is required"));
        const std::optional<QString> precision = locationSharePrecision(r.json);
        if (!precision)
            return DevServer::fail(400, QStringLiteral("precision must be exact or approximate"));
        std::optional<QDateTime> until;
        const QDateTime now = dev.store().now();
        // Leaving the field out grants without an end, while an explicit null is refused as not
        // being an integer. 1 and 8760 pass; 0, 8761 and 8.5 do not. The type test must come
        // before get().
        if (const auto hours = r.json.find("expiresAfterHours"); hours != r.json.end()) {
            if (!hours->is_number_integer() || hours->get<long long>() < 1 ||
                hours->get<long long>() > kLocationShareMaxHours)
                return DevServer::fail(400,
                                       QStringLiteral("expiresAfterHours must be a whole number of hours "
                                                      "between 1 and %1")
                                           .arg(kLocationShareMaxHours));
            until = now.addSecs(hours->get<long long>() * 3600);
        }
        const auto targetIt = r.json.find("targetUserId");
        // A missing or non-string target becomes empty text, which locationShareTarget() turns
        // into null, so it ends in the 404 below.
        const QString target = targetIt != r.json.end() && targetIt->is_string()
            ? QString::fromStdString(targetIt->get<std::string>())
            : QString();
        const DevUser* who = locationShareTarget(dev, target);
        if (!who)
            return DevServer::fail(404, QStringLiteral("No user with that id or user name"));
        // Compares the resolved id, not the text sent, so naming oneself by e-mail or user name is
        // caught too.
        if (who->id == *user)
            return DevServer::fail(400, QStringLiteral("You cannot share your location with yourself"));
        // The master switch is neither checked nor changed: a grant can be added while sharing is
        // off.
        Json& consumers = locationShareStateOf(dev, *user)["consumers"];
        // One grant per person: a new grant replaces the earlier one.
        for (auto it = consumers.begin(); it != consumers.end();) {
            // erase() returns the following element, so the iterator advances only when nothing
            // was removed.
            if (it->value("userId", std::string()) == locationShareStd(who->id))
                it = consumers.erase(it);
            else
                ++it;
        }
        const Json consumer = locationShareConsumer(*who, *precision, until, now);
        // Appended, so a renewed grant moves to the end of the list with a new start time and
        // expiry.
        consumers.push_back(consumer);
        dev.markChanged();
        return DevServer::ok(consumer);
    });
    dev.backend().route("DELETE", "/location-share/revoke", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // Only a user id works here, unlike in a grant: the text is compared with the stored
        // entries and no user is looked up.
        const QString target = queryText(r, QStringLiteral("targetUserId"));
        if (target.isEmpty())
            return DevServer::fail(400, QStringLiteral("targetUserId is required"));
        Json& consumers = locationShareStateOf(dev, *user)["consumers"];
        // A size unchanged after the loop means nothing matched, which gives the 404.
        const auto before = consumers.size();
        for (auto it = consumers.begin(); it != consumers.end();) {
            if (it->value("userId", std::string()) == locationShareStd(target))
                it = consumers.erase(it);
            else
                ++it;
        }
        if (consumers.size() == before)
            return DevServer::fail(404, QStringLiteral("No grant for that user"));
        dev.markChanged();
        return DevServer::ok();
    });
});

}  // namespace location_share_routes
}  // namespace casoru::devserver
