#pragma once
// Turns one remote-control event map into the input steps to perform. Pure
// functions, so every numeric rule can be checked without a display.

#include <cstdint>
#include <vector>

#include "engine/value.h"

namespace runner {

enum class MouseButton { Left, Right, Middle };

struct InputStep {
    enum class Kind {
        MoveAbsolute,  // x, y on the 0..65535 scale of the primary screen
        ButtonDown,
        ButtonUp,
        WheelVertical,    // amount in wheel units (120 = one notch; positive is away from the user)
        WheelHorizontal,  // amount in wheel units (positive is to the right)
        KeyDown,          // unit: the UTF-16 character whose key is pressed
        KeyUp,
        TypeUnit,  // unit: one UTF-16 unit typed as a character
    };
    Kind kind;
    int x = 0;
    int y = 0;
    MouseButton button = MouseButton::Left;
    int amount = 0;
    char16_t unit = 0;

    bool operator==(const InputStep&) const = default;
};

// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double v);
// Maps a fraction of the screen onto 0..65535, clamping into [0, 1] first.
int toAbsoluteAxis(double fraction);

std::vector<InputStep> planInjection(const engine::Value& event);

}  // namespace runner
