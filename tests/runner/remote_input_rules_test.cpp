// The numeric and typing rules of remote input, without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runner/remote_input_rules.h"

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using runner::InputStep;
using runner::MouseButton;
using Kind = InputStep::Kind;

namespace {

Value event(std::initializer_list<std::pair<const char*, Value>> entries)
{
    ValueMap m;
    for (const auto& [k, v] : entries)
        m.emplace_back(Value(k), v);
    return Value(std::move(m));
}

InputStep move(int x, int y)
{
    InputStep s{Kind::MoveAbsolute};
    s.x = x;
    s.y = y;
    return s;
}
InputStep button(Kind kind, MouseButton b)
{
    InputStep s{kind};
    s.button = b;
    return s;
}
InputStep wheel(Kind kind, int amount)
{
    InputStep s{kind};
    s.amount = amount;
    return s;
}
InputStep unit(Kind kind, char16_t u)
{
    InputStep s{kind};
    s.unit = u;
    return s;
}

std::string describe(const std::vector<InputStep>& steps)
{
    std::string out;
    for (const auto& s : steps)
        out += "[" + std::to_string(int(s.kind)) + " x" + std::to_string(s.x) + " y" + std::to_string(s.y) + " b" +
            std::to_string(int(s.button)) + " a" + std::to_string(s.amount) + " u" + std::to_string(int(s.unit)) + "]";
    return out;
}

struct Case {
    const char* name;
    Value event;
    std::vector<InputStep> steps;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const Case kCases[] = {
    // Positions: clamped into [0, 1], times 65535, halves away from zero.
    {"centre", event({{"k", "pointerMove"}, {"x", 0.5}, {"y", 0.25}}), {move(32768, 16384)}},
    {"corners", event({{"k", "pointerMove"}, {"x", 0.0}, {"y", 1.0}}), {move(0, 65535)}},
    {"clamped", event({{"k", "pointerMove"}, {"x", -0.5}, {"y", 7.0}}), {move(0, 65535)}},
    {"integers", event({{"k", "pointerMove"}, {"x", std::int32_t(1)}, {"y", std::int64_t(0)}}), {move(65535, 0)}},
    {"missing is 0", event({{"k", "pointerMove"}, {"y", 0.5}}), {move(0, 32768)}},
    {"wrong type is 0", event({{"k", "pointerMove"}, {"x", "0.5"}, {"y", true}}), {move(0, 0)}},
    // 0.1 * 65535 = 6553.5: the half goes up.
    {"half rounds up", event({{"k", "pointerMove"}, {"x", 0.1}, {"y", 0.3}}), {move(6554, 19661)}},
    {"just under a half", event({{"k", "pointerMove"}, {"x", 6553.49 / 65535.0}}), {move(6553, 0)}},
    {"not a number", event({{"k", "pointerMove"}, {"x", kNaN}, {"y", kInf}}), {move(0, 65535)}},
    // Buttons: move first, then the named button (left otherwise).
    {"right down",
     event({{"k", "pointerDown"}, {"x", 0.5}, {"y", 0.5}, {"b", "right"}}),
     {move(32768, 32768), button(Kind::ButtonDown, MouseButton::Right)}},
    {"middle up",
     event({{"k", "pointerUp"}, {"b", "middle"}}),
     {move(0, 0), button(Kind::ButtonUp, MouseButton::Middle)}},
    {"left by default",
     event({{"k", "pointerDown"}, {"x", 1.0}, {"y", 1.0}}),
     {move(65535, 65535), button(Kind::ButtonDown, MouseButton::Left)}},
    {"unknown button is left",
     event({{"k", "pointerUp"}, {"b", "Right"}}),
     {move(0, 0), button(Kind::ButtonUp, MouseButton::Left)}},
    {"non-text button is left",
     event({{"k", "pointerUp"}, {"b", std::int32_t(2)}}),
     {move(0, 0), button(Kind::ButtonUp, MouseButton::Left)}},
    // Wheel: dy / -50 * 120 then dx / 50 * 120, halves away from zero, zeros dropped.
    {"one notch up", event({{"k", "pointerScroll"}, {"dy", -50.0}}), {wheel(Kind::WheelVertical, 120)}},
    {"down and right",
     event({{"k", "pointerScroll"}, {"dx", 25.0}, {"dy", std::int32_t(100)}}),
     {wheel(Kind::WheelVertical, -240), wheel(Kind::WheelHorizontal, 60)}},
    {"left", event({{"k", "pointerScroll"}, {"dx", -50.0}}), {wheel(Kind::WheelHorizontal, -120)}},
    // 0.625 * 2.4 = 1.5 and -1.5: away from zero both ways.
    {"half units",
     event({{"k", "pointerScroll"}, {"dx", 0.625}, {"dy", 0.625}}),
     {wheel(Kind::WheelVertical, -2), wheel(Kind::WheelHorizontal, 2)}},
    {"movement that rounds to 0", event({{"k", "pointerScroll"}, {"dx", 0.1}, {"dy", -0.2}}), {}},
    {"no movement", event({{"k", "pointerScroll"}, {"dx", 0.0}, {"dy", 0.0}}), {}},
    {"wrong-typed movement", event({{"k", "pointerScroll"}, {"dx", "50"}, {"dy", Value()}}), {}},
    // Keys: "kc" as an integer, 1..0xFFFF.
    {"key a", event({{"k", "keyDown"}, {"kc", std::int32_t(97)}}), {unit(Kind::KeyDown, u'a')}},
    {"key up", event({{"k", "keyUp"}, {"kc", std::int64_t(0x20AC)}}), {unit(Kind::KeyUp, u'€')}},
    {"real code truncated", event({{"k", "keyDown"}, {"kc", 97.99}}), {unit(Kind::KeyDown, u'a')}},
    {"highest code", event({{"k", "keyDown"}, {"kc", std::int32_t(0xFFFF)}}), {unit(Kind::KeyDown, 0xFFFF)}},
    {"lowest code", event({{"k", "keyUp"}, {"kc", 1.5}}), {unit(Kind::KeyUp, 1)}},
    {"code 0", event({{"k", "keyDown"}, {"kc", std::int32_t(0)}}), {}},
    {"code truncated to 0", event({{"k", "keyDown"}, {"kc", 0.9}}), {}},
    {"code above 0xFFFF", event({{"k", "keyDown"}, {"kc", std::int32_t(0x10000)}}), {}},
    {"modifier code", event({{"k", "keyDown"}, {"kc", std::int64_t(0x100000001LL)}}), {}},
    {"negative code", event({{"k", "keyUp"}, {"kc", std::int32_t(-97)}}), {}},
    {"huge real code", event({{"k", "keyUp"}, {"kc", 1e300}}), {}},
    {"code not a number", event({{"k", "keyUp"}, {"kc", kNaN}}), {}},
    {"text code", event({{"k", "keyDown"}, {"kc", "97"}}), {}},
    {"missing code", event({{"k", "keyDown"}}), {}},
    // Text: UTF-8 to UTF-16, every unit typed.
    {"text",
     event({{"k", "text"}, {"t", "aé€"}}),
     {unit(Kind::TypeUnit, u'a'), unit(Kind::TypeUnit, u'é'), unit(Kind::TypeUnit, u'€')}},
    {"surrogate pair",
     event({{"k", "text"}, {"t", "😀"}}),
     {unit(Kind::TypeUnit, 0xD83D), unit(Kind::TypeUnit, 0xDE00)}},
    {"empty text", event({{"k", "text"}, {"t", ""}}), {}},
    {"missing text", event({{"k", "text"}}), {}},
    {"non-text text", event({{"k", "text"}, {"t", ValueList{Value("a")}}}), {}},
    // What the event is.
    {"unknown kind", event({{"k", "pointerWarp"}, {"x", 0.5}}), {}},
    {"kind in another case", event({{"k", "PointerMove"}, {"x", 0.5}}), {}},
    {"non-text kind", event({{"k", std::int32_t(1)}, {"x", 0.5}}), {}},
    {"missing kind", event({{"x", 0.5}, {"y", 0.5}}), {}},
    {"not a map", Value(ValueList{Value("k"), Value("pointerMove")}), {}},
    {"null", Value(), {}},
    {"text instead of a map", Value("pointerMove"), {}},
};

class PlanInjection : public ::testing::TestWithParam<Case> {};

TEST_P(PlanInjection, Steps)
{
    const auto& c = GetParam();
    const auto steps = runner::planInjection(c.event);
    EXPECT_EQ(steps, c.steps) << "got " << describe(steps) << " want " << describe(c.steps);
}

INSTANTIATE_TEST_SUITE_P(Events, PlanInjection, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(PlanInjection, MapKeysOtherThanTextAreIgnored)
{
    ValueMap m{{Value(std::int32_t(1)), Value("pointerMove")},
               {Value("k"), Value("keyDown")},
               {Value("kc"), Value(std::int32_t(98))}};
    EXPECT_EQ(runner::planInjection(Value(m)), std::vector<InputStep>{unit(Kind::KeyDown, u'b')});
}

TEST(RoundHalfAway, RoundsHalvesAwayFromZero)
{
    const std::pair<double, int> cases[] = {{0.5, 1},  {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3},
                                            {0.49, 0}, {-0.49, 0}, {2.4, 2}, {0.0, 0}, {-1e-9, 0}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(runner::roundHalfAway(in), out) << in;
}

}  // namespace
