#pragma once
// One remote-control message as it travels between the two sides of a call:
// the four control words that ask for, grant, refuse and end control, and
// the input the controller sends once control is granted.
//
//   auto e = RemoteControlEvent::pointerDown(PointerButton::right, 0.25, 0.5);
//   Json wire = e.toJson();   // {"type":"remoteControl","k":"pointerDown","x":0.25,"y":0.5,"b":"right"}
//   std::optional<RemoteControlEvent> back = RemoteControlEvent::fromJson(wire);

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace casoru {

enum class RemoteControlKind {
    requestControl,
    grantControl,
    denyControl,
    stopControl,
    pointerMove,
    pointerDown,
    pointerUp,
    pointerScroll,
    keyDown,
    keyUp,
    text,
};

enum class PointerButton { left, right, middle };

QString remoteControlKindName(RemoteControlKind kind);
QString pointerButtonName(PointerButton button);

class RemoteControlEvent {
public:
    using Json = nlohmann::ordered_json;

    static RemoteControlEvent control(RemoteControlKind kind);
    static RemoteControlEvent pointerMove(double x, double y);
    static RemoteControlEvent pointerDown(PointerButton button, double x, double y);
    static RemoteControlEvent pointerUp(PointerButton button, double x, double y);
    static RemoteControlEvent pointerScroll(double dx, double dy);
    static RemoteControlEvent keyDown(std::int64_t keyCode);
    static RemoteControlEvent keyUp(std::int64_t keyCode);
    static RemoteControlEvent textInput(QString text);

    // Nothing unless "type" is "remoteControl" and "k" names a kind exactly;
    // fields of the wrong type are left absent, positions clamped into [0, 1].
    static std::optional<RemoteControlEvent> fromJson(const Json& map);
    // "type", "k", then each present field in the order x, y, dx, dy, b, kc, t.
    Json toJson() const;
    // The kind and each present field, for the logs.
    QString toString() const;

    RemoteControlKind kind() const { return kind_; }
    bool isInputPlane() const;
    std::optional<double> x() const { return x_; }
    std::optional<double> y() const { return y_; }
    std::optional<double> dx() const { return dx_; }
    std::optional<double> dy() const { return dy_; }
    std::optional<PointerButton> button() const { return button_; }
    std::optional<std::int64_t> keyCode() const { return keyCode_; }
    std::optional<QString> text() const { return text_; }

    // The same event with its position replaced (clamped into [0, 1]).
    RemoteControlEvent withPosition(double x, double y) const;

    bool operator==(const RemoteControlEvent&) const = default;

private:
    explicit RemoteControlEvent(RemoteControlKind kind) : kind_(kind) {}

    RemoteControlKind kind_;
    std::optional<double> x_;
    std::optional<double> y_;
    std::optional<double> dx_;
    std::optional<double> dy_;
    std::optional<PointerButton> button_;
    std::optional<std::int64_t> keyCode_;
    std::optional<QString> text_;
};

}  // namespace casoru
