/*
 * Keeps the per-camera detection settings as one JSON document in the preferences store, with the
 * on/off switch also under a key of its own. Saving gathers the caller's separate lists into one
 * record per normalised camera id and rewrites the document. Each load parses the stored text
 * afresh, drops records that do not read and combines those of the same camera. Readers log a
 * failure and return an empty or default result, while saveConfig logs it and throws it on. No
 * settings are cached between calls.
 */
#include "app/services/cameras/ai_config_storage.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <climits>

#include <functional>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/platform/preferences_store.h"
#include "app/shared/models/device_models.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

void aiConfigLog(const QString& text)
{
    debugPrint(QStringLiteral("[AIConfigStorage] ") + text);
}

// A missing key or a value of another type throws, which makes the enclosing record unreadable. An
// empty text is accepted.
QString aiConfigRequiredText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw JsonTypeError(std::string(key) + " is not a text");
    return QString::fromStdString(it->get<std::string>());
}

// Missing and null both mean false, but a wrong type throws: the text "true" is not taken as a
// yes.
bool aiConfigOptionalBool(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        throw JsonTypeError(std::string(key) + " is not a yes/no value");
    return it->get<bool>();
}

// Elements that are not texts are kept as their JSON form, so 7 becomes "7" and null becomes
// "null"; only a value that is no list throws.
QStringList aiConfigTexts(const Json& list, const char* what)
{
    if (!list.is_array())
        throw JsonTypeError(std::string(what) + " is not a list");
    QStringList out;
    for (const Json& v : list)
        out << (v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()));
    return out;
}

Json aiConfigTextArray(const QStringList& list)
{
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// A JSON integer as it is; anything else through its text as a decimal
// integer ("7" is 7, 7.5 and 7.0 are not); otherwise the fallback.
int aiConfigInteger(const Json& json, const char* key, int fallback)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return fallback;
    // An integer too large for int is pinned instead of being cut down: 3000000000 gives INT_MAX.
    // The same digits written as a text fail toInt below and give the fallback.
    if (it->is_number_integer()) {
        const auto v = it->get<long long>();
        return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    }
    const QString text =
        it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : fallback;
}

// Users are matched without regard to case or outer spaces, so " Ann@X " and "ann@x" are one user.
QString aiConfigUserKey(const UserNotificationConfig& u)
{
    return u.userId.trimmed().toLower();
}

// Keeps the order of the first list and appends what is new. The comparison is case-sensitive, so
// "Person" and "person" both stay.
QStringList aiConfigUnion(QStringList first, const QStringList& more)
{
    for (const QString& label : more) {
        if (!first.contains(label))
            first << label;
    }
    return first;
}

// A linear search keeps the lists in stored order. The pointer leads into the list itself and must
// not be used after the list grows; null means no such camera.
template <typename T>
QPair<QString, T>* aiConfigEntry(QList<QPair<QString, T>>& list, const QString& id)
{
    for (auto& entry : list) {
        if (entry.first == id)
            return &entry;
    }
    return nullptr;
}

// An empty stored text counts as nothing stored, so callers do not try to parse it and report an
// error.
std::optional<QString> aiConfigStoredText()
{
    const std::optional<QString> text =
        PreferencesStore::instance().getString(QString::fromLatin1(AIConfigStorage::kConfigKey));
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The parser reports a failure through why; turning it into an exception lets callers handle bad
// JSON and a wrong top-level type in one catch.
Json aiConfigParse(const QString& text)
{
    QString why;
    const Json doc = parseJsonBounded(text.toUtf8(), &why);
    if (!why.isEmpty())
        throw JsonTypeError(why.toStdString());
    if (!doc.is_object())
        throw JsonTypeError("the detection settings are not an object");
    return doc;
}

// Every readable record of the stored document with a usable camera id, in
// stored order. A record that does not read is left out and logged: one bad
// record must not switch off the alerts of every other camera. A document
// that does not read throws.
QList<CameraAIConfig> aiConfigRecords(const QString& text, const std::function<void(qsizetype)>& onCount = {})
{
    const Json doc = aiConfigParse(text);
    QList<CameraAIConfig> records;
    const auto cameras = doc.find("cameras");
    // A document without cameras is valid and yields no records, unlike one whose cameras value
    // has the wrong type, which throws below.
    if (cameras == doc.end() || cameras->is_null()) {
        if (onCount)
            onCount(0);
        return records;
    }
    if (!cameras->is_array())
        throw JsonTypeError("cameras is not a list");
    // The count covers all entries of the list, before unreadable ones and those without a usable
    // id are left out.
    if (onCount)
        onCount(qsizetype(cameras->size()));
    for (const Json& camera : *cameras) {
        if (!camera.is_object())
            continue;
        // The try stands inside the loop so that a throw costs one record and the remaining
        // cameras are still read.
        try {
            CameraAIConfig record = CameraAIConfig::fromJson(camera);
            // Ids are normalised on reading as well, so records stored under different spellings
            // meet in the loaders' comparisons.
            record.cameraId = AIConfigStorage::normalizeCameraId(record.cameraId);
            if (!record.cameraId.isEmpty())
                records.append(std::move(record));
        } catch (const std::exception& e) {
            aiConfigLog(QStringLiteral("Skipping a camera record that does not read: ") + QString::fromUtf8(e.what()));
        }
    }
    return records;
}

}  // namespace

// An argument left as nullopt keeps the current value, while an empty label list is a value and
// clears the labels. The user's id and name are carried over unchanged.
UserNotificationConfig UserNotificationConfig::copyWith(std::optional<QStringList> labels, std::optional<bool> byEmail,
                                                        std::optional<bool> bySms, std::optional<bool> byPush) const
{
    UserNotificationConfig u = *this;
    if (labels)
        u.watchLabels = *labels;
    if (byEmail)
        u.email = *byEmail;
    if (bySms)
        u.sms = *bySms;
    if (byPush)
        u.push = *byPush;
    return u;
}

// A throw from here passes through CameraAIConfig::fromJson, so one unreadable user makes the
// whole camera record unreadable.
UserNotificationConfig UserNotificationConfig::fromJson(const Json& json)
{
    if (!json.is_object())
        throw JsonTypeError("a notification user is not an object");
    UserNotificationConfig u;
    u.userId = aiConfigRequiredText(json, "userId");
    u.userName = aiConfigRequiredText(json, "userName");
    const auto labels = json.find("watchLabels");
    if (labels != json.end() && !labels->is_null())
        u.watchLabels = aiConfigTexts(*labels, "watchLabels");
    u.email = aiConfigOptionalBool(json, "email");
    u.sms = aiConfigOptionalBool(json, "sms");
    u.push = aiConfigOptionalBool(json, "push");
    return u;
}

// The key names must match those fromJson reads; a renamed required key would make stored records
// unreadable.
Json UserNotificationConfig::toJson() const
{
    return Json{{"userId", userId.toStdString()},
                {"userName", userName.toStdString()},
                {"watchLabels", aiConfigTextArray(watchLabels)},
                {"email", email},
                {"sms", sms},
                {"push", push}};
}

CameraAIConfig CameraAIConfig::fromJson(const Json& json)
{
    if (!json.is_object())
        throw JsonTypeError("a camera record is not an object");
    CameraAIConfig c;
    c.cameraId = aiConfigRequiredText(json, "cameraId");
    const auto labels = json.find("selectedLabels");
    // The labels are required, and null is refused too because it is no list. The users may be
    // missing or null.
    if (labels == json.end())
        throw JsonTypeError("selectedLabels is missing");
    c.selectedLabels = aiConfigTexts(*labels, "selectedLabels");
    const auto users = json.find("notificationUsers");
    if (users != json.end() && !users->is_null()) {
        if (!users->is_array())
            throw JsonTypeError("notificationUsers is not a list");
        for (const Json& u : *users)
            c.notificationUsers.append(UserNotificationConfig::fromJson(u));
    }
    const int cooldown = aiConfigInteger(json, "notificationCooldownMinutes", kDefaultCooldownMinutes);
    // A cooldown below 1 returns to the default instead of being raised to 1, so 0 and -5 both
    // give kDefaultCooldownMinutes. The threshold is pinned to its range instead: 0 becomes 1 and
    // 250 becomes 100.
    c.notificationCooldownMinutes = cooldown < 1 ? kDefaultCooldownMinutes : cooldown;
    const int threshold = aiConfigInteger(json, "notificationConfidenceThreshold", kDefaultConfidenceThreshold);
    c.notificationConfidenceThreshold = std::clamp(threshold, 1, 100);
    return c;
}

// Numbers are written as held, without a range check; fromJson brings them into range when they
// are read back.
Json CameraAIConfig::toJson() const
{
    Json users = Json::array();
    for (const UserNotificationConfig& u : notificationUsers)
        users.push_back(u.toJson());
    return Json{{"cameraId", cameraId.toStdString()},
                {"selectedLabels", aiConfigTextArray(selectedLabels)},
                {"notificationUsers", std::move(users)},
                {"notificationCooldownMinutes", notificationCooldownMinutes},
                {"notificationConfidenceThreshold", notificationConfidenceThreshold}};
}

QString AIConfigStorage::normalizeCameraId(const QString& id)
{
    QString n = id.trimmed().toLower();
    // " LOCAL_Cam1 " becomes "cam1". The size test keeps a bare "local_" from turning into an
    // empty id, which callers discard. One prefix is removed per call, so "local_local_a" gives
    // "local_a".
    if (n.startsWith(QLatin1String("local_")) && n.size() > 6)
        n = n.mid(6);
    return n;
}

QList<UserNotificationConfig> AIConfigStorage::mergeUsers(const QList<UserNotificationConfig>& existing,
                                                          const QList<UserNotificationConfig>& incoming)
{
    // With one side empty the other is returned as it is; duplicates are folded and users with a
    // blank id dropped only when both sides have entries.
    if (incoming.isEmpty())
        return existing;
    if (existing.isEmpty())
        return incoming;
    QList<UserNotificationConfig> merged;
    // Maps a user key to its index in merged. An index stays valid when append moves the list's
    // storage, where a pointer would not.
    QHash<QString, qsizetype> at;
    for (const UserNotificationConfig& u : existing) {
        const QString key = aiConfigUserKey(u);
        if (key.isEmpty())
            continue;
        if (const auto it = at.constFind(key); it != at.constEnd()) {
            // Within the existing list a later duplicate replaces the earlier entry whole but
            // keeps its position; nothing is combined here.
            merged[*it] = u;
        } else {
            at.insert(key, merged.size());
            merged.append(u);
        }
    }
    for (const UserNotificationConfig& u : incoming) {
        const QString key = aiConfigUserKey(u);
        if (key.isEmpty())
            continue;
        const auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, merged.size());
            merged.append(u);
            continue;
        }
        // Between the two lists settings only add up. A kept user with "person" and email, merged
        // with an incoming one with "car" and push, ends with both labels and both channels. The
        // kept spelling of id and name stays, and an incoming false cannot switch a channel off.
        UserNotificationConfig& kept = merged[*it];
        kept = kept.copyWith(aiConfigUnion(kept.watchLabels, u.watchLabels), kept.email || u.email, kept.sms || u.sms,
                             kept.push || u.push);
    }
    return merged;
}

// The stored document is replaced as a whole, so a camera found in none of the four lists is no
// longer stored afterwards. A camera found in only some of them gets the record's defaults for the
// rest.
void AIConfigStorage::saveConfig(const LabelsByCamera& labels, const PercentByCamera& thresholds,
                                 const MinutesByCamera& cooldowns, const NotificationUsersByCamera& users, bool enabled)
{
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        aiConfigLog(QStringLiteral("===== SAVING CONFIG ====="));
        // One record per normalised id. The values a caller keeps under two
        // spellings of one camera ("LOCAL_Cam1" and "local_cam1") all reach
        // it; the first spelling that gives a cooldown or threshold wins.
        struct Building {
            CameraAIConfig record;
            bool hasCooldown = false;
            bool hasThreshold = false;
        };
        QList<Building> building;
        // Finds or creates the record of a camera; a blank id gives null, which each loop below
        // skips. The pointer is valid only until the next call, since append may move the list, so
        // each loop finishes with it before asking again.
        auto recordFor = [&building](const QString& key) -> Building* {
            const QString id = normalizeCameraId(key);
            if (id.isEmpty())
                return nullptr;
            for (Building& b : building) {
                if (b.record.cameraId == id)
                    return &b;
            }
            Building b;
            b.record.cameraId = id;
            building.append(std::move(b));
            return &building.last();
        };
        // Records are created in the order their ids first appear, so the label list comes first
        // in deciding the stored order of cameras.
        for (const auto& [key, list] : labels) {
            if (Building* b = recordFor(key))
                b->record.selectedLabels = aiConfigUnion(b->record.selectedLabels, list);
        }
        for (const auto& [key, list] : users) {
            if (Building* b = recordFor(key))
                b->record.notificationUsers = mergeUsers(b->record.notificationUsers, list);
        }
        for (const auto& [key, minutes] : cooldowns) {
            Building* b = recordFor(key);
            // A flag is needed because the value alone cannot tell: a record starts with the
            // default cooldown, and a caller may supply that same number.
            if (b && !b->hasCooldown) {
                b->record.notificationCooldownMinutes = minutes;
                b->hasCooldown = true;
            }
        }
        for (const auto& [key, percent] : thresholds) {
            Building* b = recordFor(key);
            if (b && !b->hasThreshold) {
                b->record.notificationConfidenceThreshold = percent;
                b->hasThreshold = true;
            }
        }

        aiConfigLog(QStringLiteral("Number of cameras: %1").arg(building.size()));
        Json cameras = Json::array();
        for (const Building& b : building) {
            const CameraAIConfig& r = b.record;
            aiConfigLog(QStringLiteral("  Camera: ") + r.cameraId);
            aiConfigLog(QStringLiteral("    Labels: ") + r.selectedLabels.join(QStringLiteral(", ")));
            aiConfigLog(QStringLiteral("    Users: %1").arg(r.notificationUsers.size()));
            aiConfigLog(QStringLiteral("    Cooldown: %1 min").arg(r.notificationCooldownMinutes));
            aiConfigLog(QStringLiteral("    Confidence: %1%").arg(r.notificationConfidenceThreshold));
            cameras.push_back(r.toJson());
        }
        // lastUpdated is local time without a zone offset. The switch is written into the document
        // as well as under its own key, and loadEnabled reads the document only when that key has
        // no value.
        const Json doc{{"cameras", std::move(cameras)},
                       {"lastUpdated",
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString()},
                       {"enabled", enabled}};
        const QString text = QString::fromStdString(doc.dump());
        aiConfigLog(QStringLiteral("JSON to save (first 300 chars): ") + text.left(300) + QStringLiteral("..."));
        // The document goes first: if storing it throws, the separate switch key keeps its former
        // value.
        prefs.setString(QString::fromLatin1(kConfigKey), text);
        aiConfigLog(QStringLiteral("setString result: true"));
        prefs.setBool(QString::fromLatin1(kEnabledKey), enabled);
        aiConfigLog(QStringLiteral("setBool result: true"));
        // The read-back only feeds the log; a missing value does not make the save fail.
        const std::optional<QString> back = prefs.getString(QString::fromLatin1(kConfigKey));
        aiConfigLog(QStringLiteral("Verification read: ") +
                    (back ? QStringLiteral("SUCCESS (%1 chars)").arg(back->size()) : QStringLiteral("FAILED - NULL")));
        aiConfigLog(QStringLiteral("Saved config for %1 cameras").arg(building.size()));
        aiConfigLog(QStringLiteral("===== SAVE COMPLETE ====="));
    } catch (const std::exception& e) {
        aiConfigLog(QStringLiteral("Error saving config: ") + QString::fromUtf8(e.what()));
        // Rethrown so that the caller learns the settings were not saved.
        throw;
    }
}

LabelsByCamera AIConfigStorage::loadConfig()
{
    aiConfigLog(QStringLiteral("===== LOADING CONFIG ====="));
    LabelsByCamera byCamera;
    try {
        const std::optional<QString> text = aiConfigStoredText();
        aiConfigLog(QStringLiteral("Raw config from prefs: ") +
                    (text ? text->left(200) + QStringLiteral("...") : QStringLiteral("NULL")));
        if (!text) {
            aiConfigLog(QStringLiteral("No config found, returning empty map"));
            return byCamera;
        }
        const QList<CameraAIConfig> records = aiConfigRecords(
            *text, [](qsizetype n) { aiConfigLog(QStringLiteral("Parsed JSON, cameras count: %1").arg(n)); });
        for (const CameraAIConfig& r : records) {
            // Records that share a normalised id are joined: ["person"] and ["person", "car"] give
            // "person", "car". A camera without labels still gets an entry, so the result names
            // each camera that was read.
            if (auto* entry = aiConfigEntry(byCamera, r.cameraId)) {
                if (!r.selectedLabels.isEmpty())
                    entry->second = aiConfigUnion(entry->second, r.selectedLabels);
            } else {
                byCamera.append({r.cameraId, r.selectedLabels});
            }
        }
    } catch (const std::exception& e) {
        aiConfigLog(QStringLiteral("Error loading config: ") + QString::fromUtf8(e.what()));
        // Labels gathered so far are discarded. The caller sees the same empty result as when
        // nothing is stored; storedProblem tells the two apart.
        return {};
    }
    aiConfigLog(QStringLiteral("Loaded config for %1 cameras:").arg(byCamera.size()));
    for (const auto& [id, labels] : byCamera)
        aiConfigLog(QStringLiteral("  Camera: ") + id + QStringLiteral(" -> Labels: ") +
                    labels.join(QStringLiteral(", ")));
    return byCamera;
}

NotificationUsersByCamera AIConfigStorage::loadNotificationUsers()
{
    aiConfigLog(QStringLiteral("===== LOADING NOTIFICATION USERS ====="));
    NotificationUsersByCamera byCamera;
    try {
        const std::optional<QString> text = aiConfigStoredText();
        if (!text) {
            aiConfigLog(QStringLiteral("No config found for notification users"));
            return byCamera;
        }
        const QList<CameraAIConfig> records = aiConfigRecords(*text, [](qsizetype n) {
            aiConfigLog(QStringLiteral("Processing %1 cameras for notification users").arg(n));
        });
        for (const CameraAIConfig& r : records) {
            // Cameras without users are left out of the result, whereas loadConfig keeps cameras
            // without labels.
            if (r.notificationUsers.isEmpty())
                continue;
            // Later records of a camera add users, labels and channels to the earlier ones under
            // the rules of mergeUsers.
            if (auto* entry = aiConfigEntry(byCamera, r.cameraId))
                entry->second = mergeUsers(entry->second, r.notificationUsers);
            else
                byCamera.append({r.cameraId, r.notificationUsers});
        }
    } catch (const std::exception& e) {
        aiConfigLog(QStringLiteral("Error loading notification users: ") + QString::fromUtf8(e.what()));
        return {};
    }
    aiConfigLog(QStringLiteral("Loaded notification users for %1 cameras").arg(byCamera.size()));
    return byCamera;
}

namespace {

// The first record of each camera gives its number: the saves merge records
// of one camera, so a later one is an older spelling that lost.
QList<QPair<QString, int>> aiConfigFirstNumbers(int CameraAIConfig::*field, const QString& what)
{
    // The member pointer selects which number is read, so cooldowns and thresholds share one loop.
    QList<QPair<QString, int>> byCamera;
    try {
        const std::optional<QString> text = aiConfigStoredText();
        if (!text)
            return byCamera;
        for (const CameraAIConfig& r : aiConfigRecords(*text)) {
            // The first record counts even when its number is a default that fromJson filled in; a
            // later record of that camera is not consulted.
            if (!aiConfigEntry(byCamera, r.cameraId))
                byCamera.append({r.cameraId, r.*field});
        }
    } catch (const std::exception& e) {
        aiConfigLog(QStringLiteral("Error loading notification ") + what + QStringLiteral(": ") +
                    QString::fromUtf8(e.what()));
        return {};
    }
    aiConfigLog(QStringLiteral("Loaded notification %1 for %2 cameras").arg(what).arg(byCamera.size()));
    return byCamera;
}

}  // namespace

MinutesByCamera AIConfigStorage::loadNotificationCooldownMinutes()
{
    // The numbers have passed through fromJson, so each is at least 1 unless the default itself is
    // lower.
    return aiConfigFirstNumbers(&CameraAIConfig::notificationCooldownMinutes, QStringLiteral("cooldowns"));
}

PercentByCamera AIConfigStorage::loadNotificationConfidenceThresholds()
{
    // Values arrive already pinned to 1 to 100 by fromJson.
    return aiConfigFirstNumbers(&CameraAIConfig::notificationConfidenceThreshold,
                                QStringLiteral("confidence thresholds"));
}

// The separate key decides first, then the document's own "enabled", and otherwise detection
// counts as on. Any failure also ends in true, so unreadable settings do not switch detection off.
bool AIConfigStorage::loadEnabled()
{
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        if (const std::optional<bool> on = prefs.getBool(QString::fromLatin1(kEnabledKey)))
            return *on;
        const std::optional<QString> text = aiConfigStoredText();
        if (!text)
            return true;
        const Json doc = aiConfigParse(*text);
        const auto enabled = doc.find("enabled");
        // A value of another type, such as the text "false", is ignored and the default of true
        // applies.
        if (enabled != doc.end() && enabled->is_boolean())
            return enabled->get<bool>();
    } catch (...) {
    }
    return true;
}

// Reads the document only to see whether it throws. Skipped camera records are logged but not
// reported here, and an empty result means the document reads or nothing is stored.
QString AIConfigStorage::storedProblem()
{
    try {
        const std::optional<QString> text = aiConfigStoredText();
        if (text)
            aiConfigRecords(*text);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        // An exception with an empty message still has to give a non-empty text, since empty
        // stands for no problem.
        return why.isEmpty() ? QStringLiteral("unreadable") : why;
    }
    return {};
}

void AIConfigStorage::saveEnabled(bool enabled)
{
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        // Written before the document is touched, so loadEnabled returns the new value even if the
        // parsing below throws.
        prefs.setBool(QString::fromLatin1(kEnabledKey), enabled);
        const std::optional<QString> text = aiConfigStoredText();
        // With no document stored the separate key is enough, and no document is created for the
        // switch alone.
        if (!text)
            return;
        Json doc = aiConfigParse(*text);
        // Only this entry changes; the cameras, including records that the loaders would skip, and
        // lastUpdated are written back as parsed.
        doc["enabled"] = enabled;
        prefs.setString(QString::fromLatin1(kConfigKey), QString::fromStdString(doc.dump()));
    } catch (const std::exception& e) {
        // Unlike saveConfig this does not rethrow, so a caller gets no sign of a failure beyond
        // the log.
        aiConfigLog(QStringLiteral("Error saving the detection switch: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace casoru
