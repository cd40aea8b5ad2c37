#pragma once
// Short spoken or typed commands in English and Persian, answered without
// an AI: "dark mode", "go back", "turn off notifications", "call mom" give
// an app-action request for the action registry; "turn everything off" a
// device request for the device voice engine. Pure functions over one line
// of text: nothing here reads or changes state, and none of them fails.
//
//   if (const auto c = matchVoiceCommand(text))
//       co_await AppActionRegistry::instance().perform(c->action, c->args, ActionOrigin::user);
//   else if (const auto d = matchDeviceCommand(text))
//       ... IotCommandService::controlByName(d->all ? "all" : d->name, d->on) ...
//
// English phrases match where no letter a-z touches them; Persian phrases,
// and every switching word, match only as whole words (between spaces or the
// text's ends), so a phrase inside a longer word ("امروز" holding "روز",
// "offline" holding "off") is no match. Only the kind of a call ("video",
// "تصویری") is read from a part of a word.

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

struct VoiceCommand {
    QString action;  // a name of the action table
    nlohmann::ordered_json args = nlohmann::ordered_json::object();

    // Same action, and the same entries in any order.
    bool operator==(const VoiceCommand& other) const;
    // "VoiceCommand(set_theme_mode, {mode: dark})"
    QString toString() const;
};
size_t qHash(const VoiceCommand& command, size_t seed = 0);

struct DeviceCommand {
    bool on = false;
    QString name;  // the device words; may be empty when `all`
    bool all = false;

    bool operator==(const DeviceCommand&) const = default;
    // "DeviceCommand(on: true, name: \"lamp\", all: false)"
    QString toString() const;
};
size_t qHash(const DeviceCommand& command, size_t seed = 0);

// Arabic letter forms to their Persian ones, the zero-width non-joiner to a
// space, the short-vowel marks removed; lower case; everything but ASCII
// letters, digits, "_", Arabic-block letters, white space and "/" made a
// space; runs of white space one space, both ends trimmed.
QString normalizeTranscript(const QString& text);
// A setting switched on or off ("toggle_setting"), or none.
std::optional<VoiceCommand> matchActionIntent(const QString& raw);
std::optional<VoiceCommand> matchVoiceCommand(const QString& raw);
std::optional<DeviceCommand> matchDeviceCommand(const QString& raw);

namespace voicematch {

// Every pattern the matchers use, compiled from the constant tables.
struct Patterns;
// Built once for the process, from constants only.
const Patterns& compiledPatterns();
// Built afresh (what a call would pay to build its own).
std::shared_ptr<const Patterns> buildPatterns();

std::optional<VoiceCommand> matchActionIntent(const Patterns& patterns, const QString& raw);
std::optional<VoiceCommand> matchVoiceCommand(const Patterns& patterns, const QString& raw);
std::optional<DeviceCommand> matchDeviceCommand(const Patterns& patterns, const QString& raw);

}  // namespace voicematch

}  // namespace casoru
