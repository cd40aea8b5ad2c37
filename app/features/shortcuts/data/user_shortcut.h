#pragma once
// A user's shortcut: a named list of steps run in order with one tap, from a
// link or from a car. Kept per user on this computer only.
//
//   UserShortcut s = UserShortcut::fromJson(stored);   // lenient
//   Json back = s.toJson();                             // fixed key order
//   s.actions[0].summary();                             // "Turn off Lamp on Desk"
//
// Reading forgives what older or hand-edited documents hold (numbers for
// ids, a missing type); writing always gives the same key order, so a
// document read and written again changes only where a value changed.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru {

enum class ShortcutActionType { toggleSocket, toggleDevice, allOnOff, sendMessage, askVekAi, askLocalAi, openScreen };

namespace shortcut_types {
// Every type, in the order the editor lists them.
const QList<ShortcutActionType>& all();
QString wireName(ShortcutActionType type);
// Any other text, and none, is openScreen.
ShortcutActionType fromWire(const QString& text);
}  // namespace shortcut_types

struct ShortcutAction {
    using Json = nlohmann::ordered_json;

    ShortcutActionType type = ShortcutActionType::openScreen;
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    std::optional<QString> socketId;
    std::optional<QString> socketName;
    bool desired = false;
    std::optional<QString> recipientUserId;
    std::optional<QString> text;
    std::optional<QString> route;

    // The fields a copy changes; an unset field keeps the current value.
    struct Changes {
        std::optional<QString> deviceId;
        std::optional<QString> deviceName;
        std::optional<QString> socketId;
        std::optional<QString> socketName;
        std::optional<bool> desired;
        std::optional<QString> recipientUserId;
        std::optional<QString> text;
        std::optional<QString> route;
    };
    ShortcutAction copyWith(const Changes& changes) const;

    // The one line shown on tiles, read to screen readers and in the editor.
    QString summary() const;

    static ShortcutAction fromJson(const Json& map);
    Json toJson() const;

    bool operator==(const ShortcutAction&) const = default;
};

struct UserShortcut {
    using Json = nlohmann::ordered_json;

    QString id;
    QString name;
    QString iconKey = QStringLiteral("bolt");
    QString colorKey = QStringLiteral("primary");
    bool accessible = false;
    QList<ShortcutAction> actions;

    // The summaries of every step joined by `separator`.
    QString summaries(const QString& separator) const;

    static UserShortcut fromJson(const Json& map);
    Json toJson() const;

    bool operator==(const UserShortcut&) const = default;
};

namespace shortcut_looks {
// The icon keys in the order the editor offers them.
const QStringList& iconKeys();
// The Material icon of a key; any other key, and none, gives the bolt.
QString iconFor(const QString& iconKey);
// The colour keys in the order the editor offers them.
const QStringList& colorKeys();
// The design token a colour key stands for ("primary" for any other key).
QString colorTokenFor(const QString& colorKey);
}  // namespace shortcut_looks

}  // namespace casoru
