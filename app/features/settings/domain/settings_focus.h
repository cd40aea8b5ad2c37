#pragma once
// The rows of the settings hub that another screen may ask it to bring into
// view and flash when it opens. They travel as a route argument by name
// ({"focus": "push"}), so a screen opening the hub needs no C++ of its own.
//
//   Navigator.pushScreen("SettingsScreen", {focus: "push"})

#include <QString>

#include <optional>

namespace casoru {

enum class SettingsFocus { push, location };

inline QString settingsFocusName(SettingsFocus focus)
{
    return focus == SettingsFocus::push ? QStringLiteral("push") : QStringLiteral("location");
}

// Unknown names (and the empty text of a plain open) are no focus.
inline std::optional<SettingsFocus> settingsFocusFromName(const QString& name)
{
    if (name == QLatin1String("push"))
        return SettingsFocus::push;
    if (name == QLatin1String("location"))
        return SettingsFocus::location;
    return std::nullopt;
}

}  // namespace casoru
