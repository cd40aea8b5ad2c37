/*
 * Converts shortcuts and their actions to and from JSON, and supplies the texts, icon names and
 * colour tokens that present them. Reading is lenient: wrong or missing values fall back to
 * defaults, so one odd field does not lose the shortcut. UserShortcut handles its own fields and
 * delegates each entry of its actions to ShortcutAction, which names its type through
 * shortcut_types. The look-up functions at the end accept any key and fall back to a default look.
 */
#include "app/features/shortcuts/data/user_shortcut.h"

#include <QHash>

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// The text form of a present value of any JSON kind; absent for a missing
// key and for null.
std::optional<QString> textOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Other kinds become their JSON text, so the number 12 reads as "12" and true as "true".
    return QString::fromStdString(it->dump());
}

// Only a JSON true counts; the string "true", the number 1 and a missing key all give false.
bool strictTrue(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

void putIfSet(Json& out, const char* key, const std::optional<QString>& value)
{
    // An absent value writes no key, which textOf reads back as absent. An empty string is written
    // and stays present.
    if (value)
        out[key] = value->toStdString();
}

QString trimmedOrEmpty(const std::optional<QString>& value)
{
    return value ? value->trimmed() : QString();
}

// The text trimmed, cut to 40 characters with an ellipsis after them.
QString shortText(const std::optional<QString>& value)
{
    const QString text = trimmedOrEmpty(value);
    // Measured after trimming, in UTF-16 units: 40 stay whole, while 41 become the first 40 plus
    // the ellipsis.
    return text.size() > 40 ? text.left(40) + QChar(0x2026) : text;
}

QString onOff(bool desired)
{
    return desired ? QStringLiteral("on") : QStringLiteral("off");
}

}  // namespace

namespace shortcut_types {

// fromWire searches this list, so a new type must be added here as well as in wireName; otherwise
// its stored name reads back as openScreen.
const QList<ShortcutActionType>& all()
{
    using T = ShortcutActionType;
    static const QList<T> list{T::toggleSocket, T::toggleDevice, T::allOnOff,  T::sendMessage,
                               T::askVekAi,     T::askLocalAi,   T::openScreen};
    return list;
}

// These strings are what toJson stores. Changing one makes actions saved under the old name load
// as openScreen.
QString wireName(ShortcutActionType type)
{
    switch (type) {
    case ShortcutActionType::toggleSocket: return QStringLiteral("toggleSocket");
    case ShortcutActionType::toggleDevice: return QStringLiteral("toggleDevice");
    case ShortcutActionType::allOnOff: return QStringLiteral("allOnOff");
    case ShortcutActionType::sendMessage: return QStringLiteral("sendMessage");
    case ShortcutActionType::askVekAi: return QStringLiteral("askVekAi");
    case ShortcutActionType::askLocalAi: return QStringLiteral("askLocalAi");
    case ShortcutActionType::openScreen: return QStringLiteral("openScreen");
    }
    return QStringLiteral("openScreen");
}

// The match is exact, including case. Unknown text, and the empty string fromJson passes for a
// missing type, give openScreen.
ShortcutActionType fromWire(const QString& text)
{
    for (ShortcutActionType type : all()) {
        if (wireName(type) == text)
            return type;
    }
    return ShortcutActionType::openScreen;
}

}  // namespace shortcut_types

// A field left unset in the changes keeps its present value, so a copy can replace an optional
// field but not make it absent again. The type is carried over as it is.
ShortcutAction ShortcutAction::copyWith(const Changes& c) const
{
    ShortcutAction out = *this;
    if (c.deviceId)
        out.deviceId = c.deviceId;
    if (c.deviceName)
        out.deviceName = c.deviceName;
    if (c.socketId)
        out.socketId = c.socketId;
    if (c.socketName)
        out.socketName = c.socketName;
    if (c.desired)
        out.desired = *c.desired;
    if (c.recipientUserId)
        out.recipientUserId = c.recipientUserId;
    if (c.text)
        out.text = c.text;
    if (c.route)
        out.route = c.route;
    return out;
}

// Absent and empty names are treated alike. A socket action with desired true, socket "Lamp" and
// device "Desk" reads "Turn on Lamp on Desk"; with desired false and no names it reads "Turn off
// socket".
QString ShortcutAction::summary() const
{
    const QString device = deviceName.value_or(QString());
    switch (type) {
    case ShortcutActionType::toggleSocket: {
        const QString socket = socketName.value_or(QString());
        QString line = QStringLiteral("Turn ") + onOff(desired) + QLatin1Char(' ') +
            (socket.isEmpty() ? QStringLiteral("socket") : socket);
        if (!device.isEmpty())
            line += QStringLiteral(" on ") + device;
        return line;
    }
    case ShortcutActionType::toggleDevice:
        return QStringLiteral("Turn ") + onOff(desired) + QLatin1Char(' ') +
            (device.isEmpty() ? QStringLiteral("device") : device);
    case ShortcutActionType::allOnOff: return QStringLiteral("Turn ") + onOff(desired) + QStringLiteral(" everything");
    case ShortcutActionType::sendMessage: return QStringLiteral("Send a message");
    case ShortcutActionType::askVekAi: return QStringLiteral("Ask CaSORU AI: \"") + shortText(text) + QLatin1Char('"');
    case ShortcutActionType::askLocalAi: {
        // shortText trims, so a prompt of nothing but spaces also gets the wording without a
        // quotation.
        const QString prompt = shortText(text);
        return prompt.isEmpty() ? QStringLiteral("Open on-device AI")
                                : QStringLiteral("On-device AI: \"") + prompt + QLatin1Char('"');
    }
    case ShortcutActionType::openScreen: {
        const QString where = route.value_or(QString());
        return QStringLiteral("Open ") + (where.isEmpty() ? QStringLiteral("a screen") : where);
    }
    }
    return {};
}

ShortcutAction ShortcutAction::fromJson(const Json& map)
{
    ShortcutAction a;
    a.type = shortcut_types::fromWire(textOf(map, "type").value_or(QString()));
    a.deviceId = textOf(map, "deviceId");
    a.deviceName = textOf(map, "deviceName");
    a.socketId = textOf(map, "socketId");
    a.socketName = textOf(map, "socketName");
    a.desired = strictTrue(map, "desired");
    a.recipientUserId = textOf(map, "recipientUserId");
    a.text = textOf(map, "text");
    a.route = textOf(map, "route");
    return a;
}

// The type and desired are written for every kind of action, the optional fields only when
// present. The keys keep this order, because ordered_json preserves insertion order.
ShortcutAction::Json ShortcutAction::toJson() const
{
    Json out = Json::object();
    out["type"] = shortcut_types::wireName(type).toStdString();
    putIfSet(out, "deviceId", deviceId);
    putIfSet(out, "deviceName", deviceName);
    putIfSet(out, "socketId", socketId);
    putIfSet(out, "socketName", socketName);
    out["desired"] = desired;
    putIfSet(out, "recipientUserId", recipientUserId);
    putIfSet(out, "text", text);
    putIfSet(out, "route", route);
    return out;
}

// The action summaries in list order, with the separator only between them: two actions and ", "
// give "Turn on Lamp, Send a message". Without actions the result is empty.
QString UserShortcut::summaries(const QString& separator) const
{
    QStringList lines;
    for (const ShortcutAction& a : actions)
        lines << a.summary();
    return lines.join(separator);
}

UserShortcut UserShortcut::fromJson(const Json& map)
{
    UserShortcut s;
    s.id = textOf(map, "id").value_or(QString());
    s.name = textOf(map, "name").value_or(QString());
    // The default stands in only for a missing or null key. An unknown key is kept as read and
    // written back by toJson; iconFor and colorTokenFor choose the fallback when it is shown.
    s.iconKey = textOf(map, "iconKey").value_or(QStringLiteral("bolt"));
    s.colorKey = textOf(map, "colorKey").value_or(QStringLiteral("primary"));
    s.accessible = strictTrue(map, "accessible");
    const auto list = map.find("actions");
    // Anything but an array leaves the shortcut without actions. Entries that are not objects are
    // dropped, so the steps after them move up.
    if (list != map.end() && list->is_array()) {
        for (const Json& entry : *list) {
            if (entry.is_object())
                s.actions.append(ShortcutAction::fromJson(entry));
        }
    }
    return s;
}

UserShortcut::Json UserShortcut::toJson() const
{
    // Written even when empty, so a shortcut without actions stores an empty array.
    Json steps = Json::array();
    for (const ShortcutAction& a : actions)
        steps.push_back(a.toJson());
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["iconKey"] = iconKey.toStdString();
    out["colorKey"] = colorKey.toStdString();
    out["accessible"] = accessible;
    out["actions"] = std::move(steps);
    return out;
}

namespace shortcut_looks {

// Each key here has an entry in the table of iconFor. A key added without one would show the bolt
// icon.
const QStringList& iconKeys()
{
    static const QStringList keys{"bolt",   "power", "lightbulb", "home", "bed", "sun",
                                  "shield", "ai",    "message",   "star", "fan", "plug"};
    return keys;
}

QString iconFor(const QString& iconKey)
{
    static const QHash<QString, QString> icons{
        {"bolt", "bolt"},
        {"power", "power_settings_new"},
        {"lightbulb", "lightbulb_outline"},
        {"home", "home"},
        {"bed", "bedtime"},
        {"sun", "wb_sunny"},
        {"shield", "shield"},
        {"ai", "auto_awesome"},
        {"message", "chat_bubble_outline"},
        {"star", "star_border"},
        {"fan", "mode_fan_off"},
        {"plug", "electrical_services"},
    };
    return icons.value(iconKey, QStringLiteral("bolt"));
}

const QStringList& colorKeys()
{
    static const QStringList keys{"primary", "success", "warning", "alert", "info", "accent"};
    return keys;
}

// "alert" is the one key whose token has another name. Four keys are their own tokens, and
// "primary" shares the last return with unknown and empty keys, so a new colour key needs its own
// case here.
QString colorTokenFor(const QString& colorKey)
{
    if (colorKey == QLatin1String("alert"))
        return QStringLiteral("danger");
    if (colorKey == QLatin1String("success") || colorKey == QLatin1String("warning") ||
        colorKey == QLatin1String("info") || colorKey == QLatin1String("accent"))
        return colorKey;
    return QStringLiteral("primary");
}

}  // namespace shortcut_looks

}  // namespace casoru
