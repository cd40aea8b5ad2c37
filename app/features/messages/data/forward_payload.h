#pragma once
// What forwarding sends for a selection of direct messages: one item per
// message, oldest first. The forward sheet sends a text item with
// "SendMessage", a voice item with "SendVoice" and an attachment item with
// "SendAttachment" (the attachment record as JSON text, the body as caption).
//
//   for (const ForwardPayload& item : buildForwardPayloads(selected)) ...

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace casoru::messages {

using Json = nlohmann::ordered_json;

enum class ForwardKind { Text, Voice, Attachment };
// "text", "voice", "attachment".
QString forwardKindName(ForwardKind kind);

struct ForwardPayload {
    ForwardKind kind = ForwardKind::Text;
    QString body;                    // the text, an attachment's caption, "" for voice
    std::optional<QString> audio;    // the Base64 audio of a voice item
    std::optional<Json> attachment;  // the attachment record without "localPath"

    bool operator==(const ForwardPayload&) const = default;
};

// None for a deleted message, for one with nothing to send (no text, no
// audio) and for a voice message whose audio is empty. The attachment never
// carries "localPath": that file is on this computer only.
std::optional<ForwardPayload> buildForwardPayload(const Json& message);

// Oldest first (by the same order as the copy text), nones left out.
std::vector<ForwardPayload> buildForwardPayloads(const std::vector<Json>& messages);

}  // namespace casoru::messages
