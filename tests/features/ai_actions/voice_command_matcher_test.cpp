// Short commands in English and Persian: what each kind of text gives from
// the three matchers, that phrases only match as whole words, what the
// normalisation makes of a text, and the commands' equality and text forms.
#include <gtest/gtest.h>

#include <QHash>

#include <optional>

#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/voice_command_matcher.h"

using namespace casoru;
using Json = nlohmann::ordered_json;

namespace {

std::optional<VoiceCommand> voice(const char* action, Json args = Json::object())
{
    return VoiceCommand{QString::fromUtf8(action), std::move(args)};
}

std::optional<VoiceCommand> setting(const char* key, bool value)
{
    return voice("toggle_setting", Json{{"key", key}, {"value", value}});
}

QString describe(const std::optional<VoiceCommand>& c)
{
    return c ? c->toString() : QStringLiteral("none");
}

QString describe(const std::optional<DeviceCommand>& c)
{
    return c ? c->toString() : QStringLiteral("none");
}

TEST(VoiceCommandMatcher, EachTextGivesItsCommand)
{
    struct Case {
        const char* text;
        std::optional<VoiceCommand> command;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"?!", std::nullopt},
        {"Turn OFF notifications!", setting("allowPush", false)},
        {"turn on chat notifications", setting("allowChatNotification", true)},
        {"notifications", std::nullopt},
        {"enable location", setting("trackUserLocation", true)},
        {"stop logging", setting("saveLog", false)},
        // No negation handling: only the switching-off words count.
        {"don't allow location tracking", setting("trackUserLocation", true)},
        {"don't track my location", std::nullopt},
        {"no gps please, turn it", setting("trackUserLocation", false)},
        {"dark mode", voice("set_theme_mode", {{"mode", "dark"}})},
        {"night", voice("set_theme_mode", {{"mode", "dark"}})},
        {"نور روز", voice("set_design", {{"design", "daylight"}})},
        {"روز", voice("set_theme_mode", {{"mode", "light"}})},
        {"daylight", voice("set_design", {{"design", "daylight"}})},
        {"go back to devices", voice("go_back")},
        {"turn on the light", voice("set_theme_mode", {{"mode", "light"}})},
        {"title", voice("set_design", {{"design", "tidal"}})},
        {"سیستام", voice("set_theme_mode", {{"mode", "system"}})},
        {"open my cameras", voice("navigate", {{"route", "/dashboard/cameras"}})},
        {"call mom", voice("start_call", {{"target", "mom"}})},
        {"video call with john", voice("start_call", {{"target", "with"}, {"mode", "video"}})},
        {"به علی زنگ بزن", voice("start_call", {{"target", "علی"}})},
        // The kind of call is a word's part: "تصویری" is a video call.
        {"با مریم تماس تصویری", voice("start_call", {{"target", "مریم"}, {"mode", "video"}})},
        {"call", std::nullopt},
        // Whole words: a phrase inside a longer word is no match.
        {"امروز هوا چطوره؟", std::nullopt},
        {"تاریخچه", std::nullopt},
        {"شبکه", std::nullopt},
        {"قبلا گفتم", std::nullopt},
        {"turn on location offline", setting("trackUserLocation", true)},
        {"تاریخچه را خاموش کن", setting("useAiHistory", false)},
        {"lights", std::nullopt},
        {"turn the light off", voice("set_theme_mode", {{"mode", "light"}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(matchVoiceCommand(QString::fromUtf8(c.text))), describe(c.command)) << c.text;
        // What the matcher gives, the registry takes as it is.
        if (const auto got = matchVoiceCommand(QString::fromUtf8(c.text))) {
            EXPECT_NO_THROW(AppActionRegistry::validateArgs(got->action, got->args)) << c.text;
        }
    }
    EXPECT_FALSE(matchActionIntent(QStringLiteral("notifications")));
    EXPECT_FALSE(matchActionIntent(QStringLiteral("dark mode")));
    EXPECT_EQ(describe(matchActionIntent(QStringLiteral("mute alerts"))), describe(setting("allowPush", false)));
}

TEST(VoiceCommandMatcher, DeviceTextsGiveOnOffAndANameOrAll)
{
    struct Case {
        const char* text;
        std::optional<DeviceCommand> command;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"?!", std::nullopt},
        {"turn everything off", DeviceCommand{false, "", true}},
        {"turn on the living room", DeviceCommand{true, "living room", false}},
        {"is the kitchen plug on", std::nullopt},
        {"switch off", std::nullopt},
        {"shut off the heater", std::nullopt},
        {"lampe روشن کن", DeviceCommand{true, "lampe", false}},
        {"همه را خاموش کن", DeviceCommand{false, "همه", true}},
        {"please power the fan on", DeviceCommand{true, "fan", false}},
        // Whole words: "خاموشی" is not "خاموش", "همهمه" not "همه".
        {"چراغ خاموشی", std::nullopt},
        {"همهمه را روشن کن", DeviceCommand{true, "همهمه", false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(matchDeviceCommand(QString::fromUtf8(c.text))), describe(c.command)) << c.text;
}

TEST(VoiceCommandMatcher, NormalisationFoldsLettersMarksAndSpaces)
{
    struct Case {
        const char* text;
        const char* normal;
    };
    const Case cases[] = {
        {"علي", "علی"},
        {"كتاب", "کتاب"},
        {"می\u200Cخواهم", "می خواهم"},
        {"سَلامٌ", "سلام"},
        {"What's UP?", "what s up"},
        {"a\u00A0\u00A0b", "a b"},
        {"  /dashboard/devices\t!", "/dashboard/devices"},
        {"?!", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeTranscript(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal)) << c.text;
}

TEST(VoiceCommandMatcher, AnyTextGivesAnAnswerAndNoThrow)
{
    QString huge;
    for (int i = 0; i < 1000; ++i)
        huge += QStringLiteral("turn on روشن ");
    QString broken = QStringLiteral("call ");
    broken += QChar(0xD800);
    broken += QStringLiteral("mom ");
    broken += QChar(0xDC00);
    for (const QString& text : {huge, broken, QStringLiteral("هل call ماما video"), QString(10000, QChar(u'ي'))}) {
        EXPECT_NO_THROW(matchVoiceCommand(text));
        EXPECT_NO_THROW(matchDeviceCommand(text));
        EXPECT_EQ(normalizeTranscript(normalizeTranscript(text)), normalizeTranscript(text));
    }
}

TEST(VoiceCommandMatcher, CommandsCompareByContentAndPrintThemselves)
{
    const VoiceCommand a{QStringLiteral("start_call"), Json{{"target", "mom"}, {"mode", "video"}}};
    const VoiceCommand b{QStringLiteral("start_call"), Json{{"mode", "video"}, {"target", "mom"}}};
    const VoiceCommand c{QStringLiteral("start_call"), Json{{"target", "mom"}}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == (VoiceCommand{QStringLiteral("navigate"), a.args}));
    EXPECT_EQ(a.toString(), "VoiceCommand(start_call, {target: mom, mode: video})");
    EXPECT_EQ(VoiceCommand{QStringLiteral("go_back")}.toString(), "VoiceCommand(go_back, {})");
    EXPECT_EQ(setting("saveLog", false)->toString(), "VoiceCommand(toggle_setting, {key: saveLog, value: false})");
    const DeviceCommand d{true, QStringLiteral("living room"), false};
    EXPECT_EQ(d.toString(), "DeviceCommand(on: true, name: \"living room\", all: false)");
    EXPECT_EQ(d, (DeviceCommand{true, QStringLiteral("living room"), false}));
    EXPECT_FALSE(d == (DeviceCommand{true, QStringLiteral("living room"), true}));
    QSet<VoiceCommand> set{a, b, c};
    EXPECT_EQ(set.size(), 2);
}

}  // namespace
