#include "runner/remote_input_rules.h"

#include <algorithm>
#include <cmath>

#include <QString>

namespace runner {
namespace {

double readReal(const engine::Value& event, const char* key)
{
    const auto* v = event.find(key);
    if (!v || !v->isNumber())
        return 0.0;
    return v->asReal();
}

std::int64_t readInt(const engine::Value& event, const char* key)
{
    const auto* v = event.find(key);
    if (!v)
        return 0;
    if (v->isInt())
        return v->asInt();
    if (v->isReal()) {
        const double d = v->asReal();
        if (!std::isfinite(d))
            return 0;
        // Truncation toward zero, kept inside a range that cannot overflow.
        return std::int64_t(std::clamp(d, -9.0e18, 9.0e18));
    }
    return 0;
}

MouseButton readButton(const engine::Value& event)
{
    const auto* b = event.find("b");
    if (b && b->isString()) {
        if (b->asString() == "right")
            return MouseButton::Right;
        if (b->asString() == "middle")
            return MouseButton::Middle;
    }
    return MouseButton::Left;
}

InputStep moveStep(const engine::Value& event)
{
    InputStep s{InputStep::Kind::MoveAbsolute};
    s.x = toAbsoluteAxis(readReal(event, "x"));
    s.y = toAbsoluteAxis(readReal(event, "y"));
    return s;
}

}  // namespace

int roundHalfAway(double v)
{
    return int(std::round(v));  // std::round rounds halves away from zero
}

int toAbsoluteAxis(double fraction)
{
    if (std::isnan(fraction))
        fraction = 0.0;
    return roundHalfAway(std::clamp(fraction, 0.0, 1.0) * 65535.0);
}

std::vector<InputStep> planInjection(const engine::Value& event)
{
    std::vector<InputStep> steps;
    if (!event.isMap())
        return steps;
    const auto* k = event.find("k");
    if (!k || !k->isString())
        return steps;
    const std::string& kind = k->asString();

    if (kind == "pointerMove") {
        steps.push_back(moveStep(event));
    } else if (kind == "pointerDown" || kind == "pointerUp") {
        steps.push_back(moveStep(event));
        InputStep press{kind == "pointerDown" ? InputStep::Kind::ButtonDown : InputStep::Kind::ButtonUp};
        press.button = readButton(event);
        steps.push_back(press);
    } else if (kind == "pointerScroll") {
        const double dy = readReal(event, "dy");
        const double dx = readReal(event, "dx");
        if (dy != 0.0 && std::isfinite(dy)) {
            const int units = roundHalfAway(std::clamp(dy / -50.0 * 120.0, -1.0e9, 1.0e9));
            if (units != 0) {
                InputStep s{InputStep::Kind::WheelVertical};
                s.amount = units;
                steps.push_back(s);
            }
        }
        if (dx != 0.0 && std::isfinite(dx)) {
            const int units = roundHalfAway(std::clamp(dx / 50.0 * 120.0, -1.0e9, 1.0e9));
            if (units != 0) {
                InputStep s{InputStep::Kind::WheelHorizontal};
                s.amount = units;
                steps.push_back(s);
            }
        }
    } else if (kind == "keyDown" || kind == "keyUp") {
        const std::int64_t code = readInt(event, "kc");
        if (code >= 1 && code <= 0xFFFF) {
            InputStep s{kind == "keyDown" ? InputStep::Kind::KeyDown : InputStep::Kind::KeyUp};
            s.unit = char16_t(code);
            steps.push_back(s);
        }
    } else if (kind == "text") {
        const auto* t = event.find("t");
        if (t && t->isString()) {
            const QString text = QString::fromUtf8(t->asString().data(), qsizetype(t->asString().size()));
            for (QChar c : text) {
                InputStep s{InputStep::Kind::TypeUnit};
                s.unit = c.unicode();
                steps.push_back(s);
            }
        }
    }
    return steps;
}

}  // namespace runner
