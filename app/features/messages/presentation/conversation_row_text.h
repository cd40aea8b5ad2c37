#pragma once
// What one conversation row says: the label, the preview with its kind
// ("Call", "Voice", "Text"), the meta line ("May 1 • 10:05 • You • Text"),
// the unread badge and the avatar's initial; and the one-line preview of a
// direct message that the starred list shows.
//
//   const ConversationRowText t = conversationRowText(summary, unreadCount);
//   row.title = t.label;  row.meta = t.meta;  row.badge = t.badge;

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace casoru::messages {

struct ConversationRowText {
    QString label;
    QString initial;  // "" for an empty label (the avatar shows a person)
    QString preview;
    QString kind;
    QString meta;
    QString badge;  // "" without unread messages
};

// A summary as ConversationListModel holds it.
ConversationRowText conversationRowText(const nlohmann::ordered_json& summary, int unread);

// "MMM d • HH:mm" in English month names, in local time.
QString conversationTimeText(const QDateTime& at);
// The time of a summary's lastAt; none when it is missing or unreadable.
std::optional<QDateTime> conversationLastAt(const nlohmann::ordered_json& summary);

// A direct-message record's one-line preview: its body, an attachment's file
// name ("Attachment" without one), "Voice message", or "Message".
QString messagePreviewText(const nlohmann::ordered_json& message);

// The label's first character in upper case; "" for an empty label.
QString avatarInitial(const QString& label);

}  // namespace casoru::messages
