#pragma once
// What a smart plug ("extension") and its sockets are for the whole
// application, read from the rows the backend sends. Rows come with camelCase
// or PascalCase keys and with booleans, numbers or texts as values; every
// reader here takes all of those forms, and a row it cannot make sense of
// still gives a model (empty texts, defaults), never a failure.
//
//   ExtensionModel plug = ExtensionModel::fromMap(row);
//   cache.push_back(plug.toMap());                  // fromMap(toMap(x)) == x

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace casoru {

using Json = nlohmann::ordered_json;

// A value of the backend's answer does not have the JSON type the reader
// needs (a list key holding an object, a group id given as a number).
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const std::string& what) : std::runtime_error(what) {}
};

// The tolerant boolean of device rows: a boolean is itself; a number is true
// when it is not 0; a text, trimmed and lower-cased, is true for "true", "1",
// "on" and "yes"; anything else (null, other texts, lists, maps) is false.
bool coerceBool(const Json& value);
bool coerceBool(const Json* value);

// One socket (relay output) of a plug.
struct SocketModel {
    QString id;
    QString name;
    bool status = false;  // on; screens overwrite it from realtime events
    // The icon key the service stores; consumers show an absent or empty
    // key as "icon_default".
    std::optional<QString> icon;

    // A row without any id key gets the id "null", as the service itself
    // would print a missing id.
    static SocketModel fromMap(const Json& map);
    Json toMap() const;
    bool operator==(const SocketModel&) const = default;
};

// One smart plug.
struct ExtensionModel {
    QString deviceId;
    QString deviceName;
    bool isActive = false;
    bool isAlive = false;  // screens overwrite it from realtime alive events
    std::optional<QString> localIP;
    std::optional<QString> hubLocalIp;
    std::optional<QString> fingerprint;
    QList<SocketModel> sockets;
    bool autoUpdateEnabled = true;
    int autoUpdateHour = 2;  // 0..23
    std::optional<int> timeZoneOffsetMinutes;

    static ExtensionModel fromMap(const Json& map);
    Json toMap() const;
    bool operator==(const ExtensionModel&) const = default;

    // An integer as itself, another number truncated toward zero, a text
    // parsed as a decimal integer ("7.5" is none); anything else none.
    static std::optional<int> coerceInt(const Json* value);
    // coerceInt clamped to 0..23.
    static std::optional<int> coerceHour(const Json* value);
};

}  // namespace casoru
