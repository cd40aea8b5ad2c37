#include "app/features/messages/presentation/conversation_row_text.h"

#include <QLocale>
#include <QStringList>

#include "app/features/messages/data/conversation_sort.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/domain/shown_text.h"
#include "app/features/messages/presentation/conversation_list_model.h"

namespace casoru::messages {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

std::optional<QDateTime> conversationLastAt(const Json& summary)
{
    const Json* at = dmField(summary, "lastAt");
    if (!at || at->is_null())
        return std::nullopt;
    return normalizeConversationTimestamp(*at);
}

QString conversationTimeText(const QDateTime& at)
{
    // Stored times carry their zone (or are local already); the row shows
    // the user's own clock, as the thread does.
    return QLocale::c().toString(at.toLocalTime(), QStringLiteral("MMM d • HH:mm"));
}

QString avatarInitial(const QString& label)
{
    if (label.isEmpty())
        return {};
    const QString first = label.at(0).isHighSurrogate() && label.size() > 1 ? label.left(2) : label.left(1);
    return first.toUpper();
}

ConversationRowText conversationRowText(const Json& summary, int unread)
{
    ConversationRowText t;
    t.label = ConversationListModel::resolvePersonLabel(textOf(summary, "email"), textOf(summary, "displayName"));
    t.initial = avatarInitial(t.label);

    const std::optional<QDateTime> lastAt = conversationLastAt(summary);
    const bool voice = isTrue(summary, "lastVoice");
    // Only the start of a long text is ever shown on one line.
    t.preview = shownText(textOf(summary, "lastMessage").trimmed(), 500);
    const QString lower = t.preview.toLower();
    if (lower.contains(QLatin1String("voice call")) || lower.contains(QLatin1String("video call")))
        t.kind = QStringLiteral("Call");
    else if (voice)
        t.kind = QStringLiteral("Voice");
    else if (t.preview.startsWith(QString::fromUtf8("📷")))
        t.kind = QStringLiteral("Photo");
    else if (t.preview.startsWith(QString::fromUtf8("🎬")))
        t.kind = QStringLiteral("Video");
    else if (t.preview.startsWith(QString::fromUtf8("🎵")))
        t.kind = QStringLiteral("Audio");
    else if (t.preview.startsWith(QString::fromUtf8("📎")))
        t.kind = QStringLiteral("File");
    else
        t.kind = QStringLiteral("Text");
    if (t.preview.isEmpty()) {
        if (voice)
            t.preview = QStringLiteral("Voice message");
        else if (lastAt)
            t.preview = QStringLiteral("Message");
    }

    QStringList meta;
    if (lastAt)
        meta << conversationTimeText(*lastAt);
    meta << (isTrue(summary, "lastOutgoing") ? QStringLiteral("You") : QStringLiteral("Them"));
    if (!t.preview.isEmpty())
        meta << t.kind;
    t.meta = meta.join(QStringLiteral(" • "));
    t.badge = unread > 0 ? QString::number(unread) : QString();
    return t;
}

QString messagePreviewText(const Json& message)
{
    const QString body = textOf(message, "body").trimmed();
    if (!body.isEmpty())
        return body;
    const Json* attachment = dmField(message, "attachment");
    if (attachment && attachment->is_object()) {
        const QString name = textOf(*attachment, "fileName").trimmed();
        return name.isEmpty() ? QStringLiteral("Attachment") : name;
    }
    const Json* audio = dmField(message, "audio");
    if (textOf(message, "type") == QLatin1String("voice") || (audio && !audio->is_null()))
        return QStringLiteral("Voice message");
    return QStringLiteral("Message");
}

}  // namespace casoru::messages
