/*
 * Reads the people to notify for each camera from one JSON text in the preferences.
 * loadNotificationUsers() fetches the text, storedUsers() checks and parses it, and records whose
 * camera ids normalize to the same value are joined through mergeUsers(). The parsing helpers
 * throw on a wrong shape, and the load catches that and answers with an empty list, so one
 * malformed record costs the whole result, not just its own camera.
 */
#include "app/features/cameras/data/ai_config_storage.h"

#include <QHash>

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/platform/preferences_store.h"
#include "app/shared/models/device_models.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

QString requiredText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw JsonTypeError(std::string(key) + " is not a text");
    return QString::fromStdString(it->get<std::string>());
}

// A missing or null key reads as false, but a value of another type, such as 1 or "true", throws.
bool optionalBool(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        throw JsonTypeError(std::string(key) + " is not a yes/no value");
    return it->get<bool>();
}

// Entries that are not strings are kept as their JSON text, so 5 becomes "5" and null becomes
// "null"; only a value that is no list throws.
QStringList texts(const Json& list)
{
    if (!list.is_array())
        throw JsonTypeError("not a list of texts");
    QStringList out;
    for (const Json& v : list)
        out << (v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()));
    return out;
}

// The identity used for merging: " U1 " and "u1" are the same user. A blank id gives an empty key,
// which mergeUsers() skips.
QString userKey(const UserNotificationConfig& u)
{
    return u.userId.trimmed().toLower();
}

// Keeps the order of the first list and adds new labels behind it. The comparison is
// case-sensitive, so "Car" and "car" both stay.
QStringList unionOf(QStringList first, const QStringList& more)
{
    for (const QString& label : more) {
        if (!first.contains(label))
            first << label;
    }
    return first;
}

// The stored document's records with a usable camera id, each as its id and
// its users; throws on a document that cannot be read.
QList<QPair<QString, QList<UserNotificationConfig>>> storedUsers(const QString& text)
{
    const std::string stored = text.toStdString();
    if (!jsonDepthWithin(stored))
        throw JsonTypeError(jsonTooDeepError().toStdString());
    const Json doc = Json::parse(stored);
    if (!doc.is_object())
        throw JsonTypeError("the detection settings are not an object");
    QList<QPair<QString, QList<UserNotificationConfig>>> records;
    const auto cameras = doc.find("cameras");
    if (cameras == doc.end() || cameras->is_null())
        return records;
    if (!cameras->is_array())
        throw JsonTypeError("cameras is not a list");
    debugPrint(QStringLiteral("[AIConfigStorage] Processing %1 cameras for notification users").arg(cameras->size()));
    // An entry that is no object is passed over, while an object without a text cameraId or a
    // selectedLabels list throws and ends the read.
    for (const Json& camera : *cameras) {
        if (!camera.is_object())
            continue;
        const QString id = AIConfigStorage::normalizeCameraId(requiredText(camera, "cameraId"));
        const auto labels = camera.find("selectedLabels");
        if (labels == camera.end())
            throw JsonTypeError("selectedLabels is missing");
        // Called only for its check: the labels are not returned, but selectedLabels must be a
        // list.
        texts(*labels);
        QList<UserNotificationConfig> users;
        const auto list = camera.find("notificationUsers");
        if (list != camera.end() && !list->is_null()) {
            if (!list->is_array())
                throw JsonTypeError("notificationUsers is not a list");
            for (const Json& u : *list) {
                if (!u.is_object())
                    throw JsonTypeError("a notification user is not an object");
                users.append(UserNotificationConfig::fromJson(u));
            }
        }
        // An id that is blank after trimming drops the record, but only after its users were
        // parsed, so a malformed user in it still throws.
        if (!id.isEmpty())
            records.append({id, users});
    }
    return records;
}

}  // namespace

UserNotificationConfig UserNotificationConfig::fromJson(const Json& json)
{
    if (!json.is_object())
        throw JsonTypeError("a notification user is not an object");
    UserNotificationConfig u;
    u.userId = requiredText(json, "userId");
    u.userName = requiredText(json, "userName");
    const auto labels = json.find("watchLabels");
    if (labels != json.end() && !labels->is_null())
        u.watchLabels = texts(*labels);
    u.email = optionalBool(json, "email");
    u.sms = optionalBool(json, "sms");
    u.push = optionalBool(json, "push");
    return u;
}

Json UserNotificationConfig::toJson() const
{
    // Starts as an array so that a user without labels is written as [] and not as null.
    Json labels = Json::array();
    for (const QString& l : watchLabels)
        labels.push_back(l.toStdString());
    return Json{{"userId", userId.toStdString()},
                {"userName", userName.toStdString()},
                {"watchLabels", std::move(labels)},
                {"email", email},
                {"sms", sms},
                {"push", push}};
}

// Makes ids comparable: " Local_AB " and "ab" both give "ab". One prefix is removed at most, and a
// bare "local_" stays whole so that the id does not become empty.
QString AIConfigStorage::normalizeCameraId(const QString& id)
{
    QString n = id.trimmed().toLower();
    if (n.startsWith(QLatin1String("local_")) && n.size() > 6)
        n = n.mid(6);
    return n;
}

// Joins two lists by userKey(), known users first and new ones behind them. If either list is
// empty the other comes back untouched, with its duplicates and blank ids; these are sorted out
// only when both have entries.
QList<UserNotificationConfig> AIConfigStorage::mergeUsers(const QList<UserNotificationConfig>& existing,
                                                          const QList<UserNotificationConfig>& incoming)
{
    if (incoming.isEmpty())
        return existing;
    if (existing.isEmpty())
        return incoming;
    QList<UserNotificationConfig> merged;
    // Maps each key to its index in merged. Entries are only appended, never removed, so the
    // indexes stay right.
    QHash<QString, qsizetype> at;
    for (const UserNotificationConfig& u : existing) {
        const QString key = userKey(u);
        if (key.isEmpty())
            continue;
        if (const auto it = at.constFind(key); it != at.constEnd()) {
            // Within the existing list a later duplicate replaces the earlier one completely but
            // keeps its place; nothing is combined here.
            merged[*it] = u;
        } else {
            at.insert(key, merged.size());
            merged.append(u);
        }
    }
    for (const UserNotificationConfig& u : incoming) {
        const QString key = userKey(u);
        if (key.isEmpty())
            continue;
        const auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, merged.size());
            merged.append(u);
            continue;
        }
        // An incoming match can only add. A user with "person" and push, met by the same id with
        // "car" and sms, ends with both labels and both channels; the existing name and id
        // spelling stay.
        UserNotificationConfig& kept = merged[*it];
        kept.watchLabels = unionOf(kept.watchLabels, u.watchLabels);
        kept.email = kept.email || u.email;
        kept.sms = kept.sms || u.sms;
        kept.push = kept.push || u.push;
    }
    return merged;
}

NotificationUsersByCamera AIConfigStorage::loadNotificationUsers()
{
    debugPrint(QStringLiteral("[AIConfigStorage] ===== LOADING NOTIFICATION USERS ====="));
    NotificationUsersByCamera byCamera;
    try {
        const std::optional<QString> text = PreferencesStore::instance().getString(QString::fromLatin1(kConfigKey));
        if (!text || text->isEmpty()) {
            debugPrint(QStringLiteral("[AIConfigStorage] No config found for notification users"));
            return byCamera;
        }
        // The records are complete before this loop starts, so a parse error never leaves a
        // half-filled result.
        for (auto& [id, users] : storedUsers(*text)) {
            if (users.isEmpty())
                continue;
            // Cameras keep the order in which they first appear. Records for "local_7" and "7"
            // meet here under "7" and their users are merged, the earlier record counting as the
            // existing one.
            auto it = std::find_if(byCamera.begin(), byCamera.end(), [&](const auto& e) { return e.first == id; });
            if (it == byCamera.end())
                byCamera.append({id, users});
            else
                it->second = mergeUsers(it->second, users);
        }
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[AIConfigStorage] Error loading notification users: ") +
                   QString::fromUtf8(e.what()));
        // The caller gets the same empty list for a missing, an empty and an unreadable text; only
        // the debug output tells them apart.
        return {};
    }
    debugPrint(QStringLiteral("[AIConfigStorage] Loaded notification users for %1 cameras").arg(byCamera.size()));
    return byCamera;
}

}  // namespace casoru
