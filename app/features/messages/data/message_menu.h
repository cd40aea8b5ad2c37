#pragma once
// What the context menu of a direct message offers, where the menu may sit,
// and what "Copy" puts on the clipboard for a selection.
//
//   const auto context = MessageMenuContext::fromMessage(message, me, starred, hasLocalCopy, hasServerId);
//   for (MessageMenuAction a : buildMessageMenuActions(context))
//       addEntry(messageMenuActionLabel(a), isDestructiveMenuAction(a));
//   const QPointF at = clampMenuPosition({kMessageMenuWidth, height}, screen, tap);
//   clipboard->setText(buildCopyText(selected));

#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace casoru::messages {

using Json = nlohmann::ordered_json;

enum class MessageMenuAction {
    Reply,
    Forward,
    Copy,
    Star,
    Unstar,
    Pin,
    Unpin,
    Edit,
    Save,
    DeleteLocalCopy,
    Info,
    Select,
    Delete,
};

// "Reply", "Forward", … "Delete downloaded copy", "Message info", … "Delete".
QString messageMenuActionLabel(MessageMenuAction action);
// "reply", "forward", … "deleteLocalCopy", … "delete" (for the view and logs).
QString messageMenuActionName(MessageMenuAction action);
// Only "Delete" is drawn as destructive.
bool isDestructiveMenuAction(MessageMenuAction action);

// The facts about one message that decide its menu.
struct MessageMenuContext {
    bool isMine = false;  // "from" is the signed-in user
    QString type = QStringLiteral("text");
    bool hasText = false;        // the trimmed "body" is not empty
    bool hasAttachment = false;  // "attachment" is a non-empty map
    bool hasLocalCopy = false;   // a downloaded copy exists and may be deleted
    bool isPinned = false;
    bool isStarred = false;
    bool hasServerId = false;  // not only a local, unconfirmed bubble
    bool isDeleted = false;

    // The facts a message map holds; the others come from the screen, which
    // knows the stars, the downloads and which ids the server gave.
    static MessageMenuContext fromMessage(const Json& message, const QString& myUserId, bool isStarred,
                                          bool hasLocalCopy, bool hasServerId);
};

// In menu order; empty for a deleted message (no menu).
std::vector<MessageMenuAction> buildMessageMenuActions(const MessageMenuContext& context);

inline constexpr qreal kMessageMenuWidth = 260;
inline constexpr qreal kMessageMenuMargin = 8;

// The top-left corner for a menu anchored at the tap or click: pushed left to
// stay 8 px inside the right edge, opened upwards when it would run past the
// bottom, and at least 8 px from the top and left. Logical pixels.
QPointF clampMenuPosition(const QSizeF& menu, const QSizeF& screen, const QPointF& anchor);

// The time by which a selection is put in order: a number is milliseconds
// since 1970, anything else ISO-8601 text; digits as text and unreadable
// values are 1 January 1970.
QDateTime selectionTimestamp(const Json& value);
qint64 selectionTimestampMs(const Json& value);
// Positions of the messages, oldest "timestamp" first by selectionTimestamp;
// equal times keep the selection's order.
std::vector<std::size_t> selectionOrderOldestFirst(const std::vector<Json>& messages);

// One line per message that is not deleted, oldest first: its text, else
// "[Attachment: <file name>]", else "[Voice message]"; lines joined by "\n".
QString buildCopyText(const std::vector<Json>& messages);

}  // namespace casoru::messages
