/*
 * Failure texts and command arguments become short user-facing sentences here. Both notice
 * functions lower-case the text once and walk a fixed chain of substring tests in which the first
 * hit wins, so the order of the tests is part of the result. The confirmation reads its JSON
 * leniently and falls back to neutral words. Nothing is kept between calls.
 */
#include "app/features/ai_chat/domain/ai_chat_turn_texts.h"

#include <initializer_list>

namespace casoru {
namespace {

// The comparison is case-sensitive, so the words have to be written in lower case to match the
// lowered text.
bool holdsAny(const QString& lowered, std::initializer_list<const char*> words)
{
    for (const char* w : words) {
        if (lowered.contains(QLatin1String(w)))
            return true;
    }
    return false;
}

QString settingLabel(const QString& key)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"allowPush", "Notifications"},
        {"allowChatNotification", "Chat notifications"},
        {"trackUserLocation", "Location tracking"},
        {"showVoiceButton", "Voice button"},
        {"useAiHistory", "AI history"},
        {"saveLog", "Activity log"},
        {"allowSearch", "AI search"},
    };
    for (const auto& [k, label] : labels) {
        if (key == QLatin1String(k))
            return QString::fromLatin1(label);
    }
    // A key missing from the table, or an empty one, still gives a readable sentence: "Setting
    // turned off."
    return QStringLiteral("Setting");
}

}  // namespace

QString aiChatErrorNotice(const QString& failureText)
{
    const QString t = failureText.toLower();
    // Credits are tested before the key rule: "Unauthorized: token forbidden" holds words of both
    // and gets the credits notice.
    if (holdsAny(t, {"token forbidden", "credits", "subscription"}))
        return QStringLiteral("Your AI credits are used up. Top up in Settings \u2192 AI Provider.");
    if (holdsAny(t, {"api key", "apikey", "unauthorized", "401"}))
        return QStringLiteral(
            "AI assistant unavailable \u2014 please check your API key in Settings \u2192 AI Provider.");
    if (holdsAny(t, {"timeout", "timed out", "socket"}))
        return QStringLiteral("AI assistant timed out. Please try again later.");
    if (holdsAny(t, {"provider", "reaching", "no ai", "no provider"}))
        return QStringLiteral(
            "AI assistant unavailable. Please check your settings (Settings \u2192 AI Provider) or try again later.");
    return QStringLiteral("AI assistant unavailable. Please try again later.");
}

QString voiceChatErrorNotice(const QString& failureText)
{
    const QString t = failureText.toLower();
    if (t.contains(QLatin1String("token forbidden")))
        return QString::fromUtf8(aichat::kCreditFinished);
    if (t.contains(QLatin1String("failed to process audio")))
        return QStringLiteral("Voice processing failed. Please try again.");
    return QStringLiteral("Failed to send voice message.");
}

QString commandConfirmation(const QString& action, const nlohmann::ordered_json& args)
{
    if (action != QLatin1String("toggle_setting"))
        return QStringLiteral("Done.");
    QString key;
    bool on = false;
    if (args.is_object()) {
        const auto k = args.find("key");
        if (k != args.end() && k->is_string())
            key = QString::fromStdString(k->get<std::string>());
        const auto v = args.find("value");
        // A missing or non-boolean value counts as off, so {"key": "allowPush", "value": "true"}
        // reads "Notifications turned off."
        on = v != args.end() && v->is_boolean() && v->get<bool>();
    }
    return settingLabel(key) + QStringLiteral(" turned ") + (on ? QStringLiteral("on") : QStringLiteral("off")) +
        QLatin1Char('.');
}

}  // namespace casoru
