// The voice hubs of the local backend: the hub's settings written by PUT
// "/VoiceHub/update" into its row of "/VoiceHub/getByUserId", its rules
// (GET "/VoiceHub/rules/get", PUT "/VoiceHub/rules/upsert"; the demo hub
// starts with a quiet-hours rule and the error notification), the spoken
// test text of POST "/VoiceHub/command" printed as "say: <text>", and
// GET "/VoiceHub/logs": a day of interactions made up from the clock, one
// of them ended in an error.
#include <QDateTime>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace voice_hub_routes {

using casoru::testing::RecordedRequest;

// Bounds the wake word and voice name in UTF-8 bytes, but the spoken text in QString units: an "é"
// counts as two in the first case and one in the second.
constexpr qsizetype kMaxText = 200;
constexpr size_t kMaxRules = 50;
// The spacing of the made-up interactions. A day of 86,400 s holds 32 steps of 2,700 s.
constexpr qint64 kStepSecs = 45 * 60;
constexpr qint64 kDaySecs = 24 * 3600;

std::string s(const QString& text)
{
    return text.toStdString();
}

// The userId parameter is required here: leaving it out is refused just like naming another user.
std::optional<QString> caller(DevServer& dev, const RecordedRequest& r)
{
    const std::optional<QString> user = dev.authorizedUser(r);
    if (!user || queryText(r, QStringLiteral("userId")) != *user)
        return std::nullopt;
    return user;
}

// An unknown id, another user's device and a device of another type all give nullptr, so the
// handlers answer the same 404 and do not reveal which it was. The pointer leads into the store,
// so changes through it are kept.
DevDevice* ownHub(DevServer& dev, const QString& user, const QString& id)
{
    DevDevice* d = dev.store().editDevice(id);
    return d && d->userId == user && d->type == QLatin1String("VoiceHub") ? d : nullptr;
}

// Braced lists made up of string-keyed pairs become JSON objects, while {22, 7} becomes an array.
// That range runs over midnight, from 22:00 to 07:00. The cooldown is five minutes.
Json demoRules()
{
    return Json{{"enabled", true},
                {"rules",
                 Json::array({{{"id", "quiet-hours"},
                               {"name", "Quiet at night"},
                               {"enabled", true},
                               {"condition", {{"metric", "hour"}, {"operator", "between"}, {"value", {22, 7}}}},
                               {"actions", {{"mute", true}}}},
                              {{"id", "errored-notify"},
                               {"name", "Notify on error"},
                               {"enabled", true},
                               {"condition", {{"metric", "errored"}, {"operator", "isTrue"}}},
                               {"actions", {{"notify", true}}},
                               {"cooldownSeconds", 300}}})}};
}

// Returns the hub's stored rules and creates them on first access, so a plain read also saves the
// defaults. It does not check who owns the hub; callers do that with ownHub() first, or an entry
// would be made for any id asked for.
Json& rulesOf(DevServer& dev, const QString& hubId)
{
    Json& all = dev.store().areas["voiceHubRules"];
    if (!all.is_object())
        all = Json::object();
    Json& rules = all[s(hubId)];
    // Defaults apply only while nothing is stored. A saved set with an empty list is still an
    // object, so the demo rules do not come back after the user deletes them.
    if (!rules.is_object())
        rules = hubId.startsWith(QLatin1String("demo-voicehub-")) ? demoRules()
                                                                  : Json{{"enabled", true}, {"rules", Json::array()}};
    return rules;
}

struct Exchange {
    const char* heard;
    const char* reply;
};
// Picked by slot number modulo the table's length, so adding or moving a row changes the text of
// interactions already shown. The empty pair stands for an interaction with nothing heard and
// nothing said.
constexpr Exchange kExchanges[] = {
    {"Turn on the lamp", "The lamp is on."},
    {"What's the temperature in the bedroom", "It is 21.5 degrees in the bedroom."},
    {"Switch off the fan", "The fan is off."},
    {"Close the lounge curtain", "Closing the lounge curtain."},
    {"", ""},
    {"Is the garage door closed", "Yes, the garage door is closed."},
};

// One interaction every 45 minutes of the last day; one an hour ago ended in an error.
Json interaction(const QString& hubId, qint64 slot, const QDateTime& at, bool failed)
{
    // The slot counts 45-minute steps since the epoch, so the same slot gives the same id, text
    // and duration on every request, apart from the failed one. Slot 100 takes row 100 % 6 = 4,
    // the empty pair, and lasts 900 + 2 * 350 = 1600 ms. Durations run from 900 to 3000 ms.
    const Exchange& e = kExchanges[slot % std::size(kExchanges)];
    Json log{{"id", s(hubId + QLatin1Char('-') + QString::number(slot))},
             {"voiceHubId", s(hubId)},
             {"transcript", failed ? "Play the news" : e.heard},
             {"reply", failed ? "" : e.reply},
             {"language", "en-US"},
             {"durationMs", 900 + (slot % 7) * 350},
             {"errored", failed},
             {"dateTime", s(at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")))}};
    // The key is present only on the failed interaction; on the others it is absent, not null.
    if (failed)
        log["error"] = "The news service did not answer";
    return log;
}

// A time that does not parse is treated like an absent one, so the caller's default applies and
// the request is not refused.
std::optional<QDateTime> queryTime(const RecordedRequest& r, const QString& name)
{
    const QDateTime t = QDateTime::fromString(queryText(r, name), Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(t.toUTC()) : std::nullopt;
}

CASORU_DEVSERVER_ROUTES([](DevServer& dev) {
    // The demo hub's settings as its owner last saved them.
    QObject::connect(
        &dev, &DevServer::demoDevicesAdded, &dev,
        [&dev](const QString& userId) {
            DevDevice* d = dev.store().editDevice(QStringLiteral("demo-voicehub-") + userId);
            // A wake word already present means the settings were saved or filled in before, and
            // they are left alone.
            if (!d || d->extra.contains("wakeWord"))
                return;
            d->extra["wakeWord"] = "hey casoru";
            d->extra["voice"] = "default";
            d->extra["volume"] = 65;
        },
        Qt::QueuedConnection);

    dev.backend().route("PUT", "/VoiceHub/update", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // This route names the hub "deviceId", where the others use "voiceHubId".
        DevDevice* d = ownHub(dev, *user, queryText(r, QStringLiteral("deviceId")));
        if (!d)
            return DevServer::fail(404, QStringLiteral("Voice hub not found"));
        const Json& b = r.json;
        // True if the key holds a string of at most kMaxText bytes; an empty string passes. A body
        // that is not an object yields false instead of being searched.
        const auto text = [&](const char* key) {
            const auto it = b.is_object() ? b.find(key) : b.end();
            return it != b.end() && it->is_string() &&
                static_cast<qsizetype>(it->get<std::string>().size()) <= kMaxText;
        };
        // The order matters: text() has shown that the body is an object before Volume and Muted
        // are looked up, and each key is tested before it is read. Volume must be an integer from
        // 0 to 100, ends included, so 50.0 is refused.
        if (!text("WakeWord") || !text("Voice") || !b.contains("Volume") || !b["Volume"].is_number_integer() ||
            b["Volume"].get<int>() < 0 || b["Volume"].get<int>() > 100 || !b.contains("Muted") ||
            !b["Muted"].is_boolean())
            return DevServer::fail(400, QStringLiteral("WakeWord, Voice, Volume (0 to 100) and Muted are required"));
        // All four values are written only after all were accepted, so a refused request leaves
        // the hub unchanged. The body's capitalised keys become lower-case ones in the row.
        d->extra["wakeWord"] = b["WakeWord"];
        d->extra["voice"] = b["Voice"];
        d->extra["volume"] = b["Volume"];
        d->extra["muted"] = b["Muted"];
        dev.log(QStringLiteral("[devserver] %1: wake word \"%2\", volume %3%4")
                    .arg(d->name, QString::fromStdString(b["WakeWord"].get<std::string>()))
                    .arg(b["Volume"].get<int>())
                    .arg(b["Muted"].get<bool>() ? QStringLiteral(", microphone muted") : QString()));
        return DevServer::ok();
    });

    dev.backend().route("POST", "/VoiceHub/command", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        DevDevice* d = ownHub(dev, *user, queryText(r, QStringLiteral("voiceHubId")));
        if (!d)
            return DevServer::fail(404, QStringLiteral("Voice hub not found"));
        const Json& b = r.json;
        // Each test guards the next, so the nested text is reached only through objects known to
        // hold it.
        const bool say = b.is_object() && b.value("command", std::string()) == "say" && b.contains("payload") &&
            b["payload"].is_object() && b["payload"].contains("text") && b["payload"]["text"].is_string();
        if (!say)
            return DevServer::fail(400, QStringLiteral("Only \"say\" with a text is understood"));
        const QString text = QString::fromStdString(b["payload"]["text"].get<std::string>());
        // Trimming serves only to detect blank text; what is printed is the text as sent.
        if (text.trimmed().isEmpty() || text.size() > kMaxText)
            return DevServer::fail(400, QStringLiteral("The text is empty or too long"));
        dev.log(QStringLiteral("[devserver] %1 say: %2").arg(d->name, text));
        return DevServer::ok();
    });

    dev.backend().route("GET", "/VoiceHub/rules/get", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        const QString id = queryText(r, QStringLiteral("voiceHubId"));
        // Must come before rulesOf(), which would create an entry for an unknown id.
        if (!ownHub(dev, *user, id))
            return DevServer::fail(404, QStringLiteral("Voice hub not found"));
        return DevServer::ok(rulesOf(dev, id));
    });

    dev.backend().route("PUT", "/VoiceHub/rules/upsert", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = caller(dev, r);
        if (!user)
            return DevServer::unauthorized();
        // The hub's id comes from the body here, while caller() still takes userId from the query.
        const QString id = bodyText(r, "voiceHubId");
        DevDevice* d = ownHub(dev, *user, id);
        if (!d)
            return DevServer::fail(404, QStringLiteral("Voice hub not found"));
        const Json& b = r.json;
        // contains() is false for a body that is not an object, so such a body ends in the 400
        // too. Exactly 50 rules are still accepted.
        if (!b.contains("rules") || !b["rules"].is_array() || b["rules"].size() > kMaxRules || !b.contains("enabled") ||
            !b["enabled"].is_boolean())
            return DevServer::fail(400, QStringLiteral("rules (a list) and enabled are required"));
        // All rules are checked before any is stored. Only the condition is required to be an
        // object; the rest of a rule is kept as sent.
        for (const Json& rule : b["rules"]) {
            if (!rule.is_object() || !rule.contains("condition") || !rule["condition"].is_object())
                return DevServer::fail(400, QStringLiteral("Every rule needs a condition"));
        }
        // Replaces the whole set: a client that sends one rule drops the others. Only these two
        // keys are copied, so the voiceHubId of the body is not stored with them.
        rulesOf(dev, id) = Json{{"enabled", b["enabled"]}, {"rules", b["rules"]}};
        dev.log(QStringLiteral("[devserver] %1: %2 rules saved").arg(d->name).arg(b["rules"].size()));
        return DevServer::ok();
    });

    dev.backend().route("GET", "/VoiceHub/logs", [&dev](const RecordedRequest& r) {
        const std::optional<QString> user = dev.authorizedUser(r);
        if (!user)
            return DevServer::unauthorized();
        // Left empty, it selects all of the user's voice hubs; an id that is not among them gives
        // an empty list, not a 404.
        const QString only = queryText(r, QStringLiteral("voiceHubId"));
        const QDateTime now = dev.store().now().toUTC();
        const QDateTime from = queryTime(r, QStringLiteral("from")).value_or(now.addSecs(-kDaySecs));
        const QDateTime to = queryTime(r, QStringLiteral("to")).value_or(now);
        // Whole division gives the number of the step that contains the present moment.
        const qint64 last = now.toSecsSinceEpoch() / kStepSecs;
        Json logs = Json::array();
        for (const DevDevice& d : dev.store().devicesOf(*user, QStringLiteral("VoiceHub"))) {
            if (!only.isEmpty() && d.id != only)
                continue;
            // Looks at the last 32 steps, newest first, so a "from" further back brings no older
            // entries. With several hubs the entries stay grouped by hub and are not merged by
            // time.
            for (qint64 slot = last; slot > last - kDaySecs / kStepSecs; --slot) {
                // Each interaction lies 7 minutes into its step.
                const QDateTime at = QDateTime::fromSecsSinceEpoch(slot * kStepSecs + 7 * 60, Qt::UTC);
                // Early in a step its interaction is still to come: 5 minutes in, it would be 2
                // minutes ahead. The test against now is separate because the client's "to" may
                // lie in the future.
                if (at < from || at > to || at > now)
                    continue;
                // The failed one is always the step before the current, 38 to 83 minutes ago. When
                // the next step begins the failure moves on with it, and the slot that carried it
                // shows its ordinary text.
                logs.push_back(interaction(d.id, slot, at, slot == last - 1));
            }
        }
        return DevServer::ok(Json{{"logs", logs}});
    });
});

}  // namespace voice_hub_routes
}  // namespace casoru::devserver
