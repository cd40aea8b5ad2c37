#include "app/features/messages/data/forward_payload.h"

#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/message_menu.h"

namespace casoru::messages {

QString forwardKindName(ForwardKind kind)
{
    switch (kind) {
    case ForwardKind::Text: return QStringLiteral("text");
    case ForwardKind::Voice: return QStringLiteral("voice");
    case ForwardKind::Attachment: return QStringLiteral("attachment");
    }
    return {};
}

std::optional<ForwardPayload> buildForwardPayload(const Json& message)
{
    const Json* deleted = dmField(message, "isDeleted");
    if (deleted && deleted->is_boolean() && deleted->get<bool>())
        return std::nullopt;

    const Json* attachment = dmField(message, "attachment");
    if (attachment && attachment->is_object() && !attachment->empty()) {
        Json record = *attachment;
        record.erase("localPath");
        return ForwardPayload{ForwardKind::Attachment, dmValueText(dmField(message, "body")).trimmed(), std::nullopt,
                              std::move(record)};
    }

    const QString audio = dmValueText(dmField(message, "audio"));
    const bool isVoice = dmValueText(dmField(message, "type")) == QLatin1String("voice");
    if (!isVoice && audio.isEmpty()) {
        const QString text = dmValueText(dmFirstField(message, {"body", "text"})).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return ForwardPayload{ForwardKind::Text, text, std::nullopt, std::nullopt};
    }
    if (!audio.isEmpty())
        return ForwardPayload{ForwardKind::Voice, QString(), audio, std::nullopt};
    return std::nullopt;
}

std::vector<ForwardPayload> buildForwardPayloads(const std::vector<Json>& messages)
{
    std::vector<ForwardPayload> payloads;
    for (std::size_t i : selectionOrderOldestFirst(messages)) {
        if (auto payload = buildForwardPayload(messages[i]))
            payloads.push_back(std::move(*payload));
    }
    return payloads;
}

}  // namespace casoru::messages
