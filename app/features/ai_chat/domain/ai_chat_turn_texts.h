#pragma once
// What the AI chat room tells the user about a turn: the notice for a
// failed text or voice turn, chosen from the failure's text, and the
// confirmation of a typed command that the application carried out itself.
//
//   MessageService::show(aiChatErrorNotice(error.text));
//   MessageService::show(commandConfirmation("toggle_setting", {{"key", "allowPush"}, {"value", false}}));

#include <QString>

#include <nlohmann/json.hpp>

namespace casoru {

// The first rule whose words the lower-cased text holds: credits, key,
// time-out, provider, else the general notice.
QString aiChatErrorNotice(const QString& failureText);
// Credit ("token forbidden"), processing, else the general voice notice.
QString voiceChatErrorNotice(const QString& failureText);
// "Done.", or for a switched setting "<label> turned on." / "... off.".
QString commandConfirmation(const QString& action, const nlohmann::ordered_json& args);

namespace aichat {
inline constexpr const char* kCreditFinished =
    "Your subscription credit is finished. Please top up to continue voice messages.";
inline constexpr const char* kLocalUnavailable = "Your local AI was unavailable \u2014 answering via cloud.";
inline constexpr const char* kLocalVia = "Local AI";
inline constexpr const char* kVoicePlaceholder = "\U0001F3A4 Voice message...";
}  // namespace aichat

}  // namespace casoru
