/*
 * Turns the facts of one message into its menu, places that menu on the screen, and builds the
 * text that copying a selection yields. Menu data flows one way: fromMessage reduces the message
 * map to plain flags, and buildMessageMenuActions reads those flags alone, so the rules about who
 * may do what need no JSON. Copying takes another path: selectionTimestampMs gives each message a
 * sort key, selectionOrderOldestFirst turns the keys into positions, and buildCopyText walks those
 * positions. Nothing is kept between calls.
 */
#include "app/features/messages/data/message_menu.h"

#include <algorithm>
#include <utility>

#include "app/features/messages/data/dm_message_merge.h"

namespace casoru::messages {

namespace {}  // namespace

QString messageMenuActionLabel(MessageMenuAction action)
{
    // The switch has no default, so a compiler that checks enum switches can point out a newly
    // added action; the empty text after it answers a value outside the enumeration.
    switch (action) {
    case MessageMenuAction::Reply: return QStringLiteral("Reply");
    case MessageMenuAction::Forward: return QStringLiteral("Forward");
    case MessageMenuAction::Copy: return QStringLiteral("Copy");
    case MessageMenuAction::Star: return QStringLiteral("Star");
    case MessageMenuAction::Unstar: return QStringLiteral("Unstar");
    case MessageMenuAction::Pin: return QStringLiteral("Pin");
    case MessageMenuAction::Unpin: return QStringLiteral("Unpin");
    case MessageMenuAction::Edit: return QStringLiteral("Edit");
    case MessageMenuAction::Save: return QStringLiteral("Save");
    case MessageMenuAction::DeleteLocalCopy: return QStringLiteral("Delete downloaded copy");
    case MessageMenuAction::Info: return QStringLiteral("Message info");
    case MessageMenuAction::Select: return QStringLiteral("Select");
    case MessageMenuAction::Delete: return QStringLiteral("Delete");
    }
    return {};
}

QString messageMenuActionName(MessageMenuAction action)
{
    switch (action) {
    case MessageMenuAction::Reply: return QStringLiteral("reply");
    case MessageMenuAction::Forward: return QStringLiteral("forward");
    case MessageMenuAction::Copy: return QStringLiteral("copy");
    case MessageMenuAction::Star: return QStringLiteral("star");
    case MessageMenuAction::Unstar: return QStringLiteral("unstar");
    case MessageMenuAction::Pin: return QStringLiteral("pin");
    case MessageMenuAction::Unpin: return QStringLiteral("unpin");
    case MessageMenuAction::Edit: return QStringLiteral("edit");
    case MessageMenuAction::Save: return QStringLiteral("save");
    case MessageMenuAction::DeleteLocalCopy: return QStringLiteral("deleteLocalCopy");
    case MessageMenuAction::Info: return QStringLiteral("info");
    case MessageMenuAction::Select: return QStringLiteral("select");
    case MessageMenuAction::Delete: return QStringLiteral("delete");
    }
    return {};
}

bool isDestructiveMenuAction(MessageMenuAction action)
{
    return action == MessageMenuAction::Delete;
}

MessageMenuContext MessageMenuContext::fromMessage(const Json& message, const QString& myUserId, bool isStarred,
                                                   bool hasLocalCopy, bool hasServerId)
{
    MessageMenuContext c;
    // An unknown own id owns nothing: without the first test, an empty id would equal an empty
    // "from" and offer Edit and Info on a stranger's message.
    c.isMine = !myUserId.isEmpty() && dmValueText(dmField(message, "from")) == myUserId;
    // A message without "type" keeps the default "text", which leaves it open to Edit.
    if (const Json* type = dmField(message, "type"))
        c.type = dmValueText(type);
    c.hasText = !dmValueText(dmField(message, "body")).trimmed().isEmpty();
    const Json* attachment = dmField(message, "attachment");
    c.hasAttachment = attachment && attachment->is_object() && !attachment->empty();
    c.hasLocalCopy = hasLocalCopy;
    c.isPinned = isTrue(message, "isPinned");
    c.isStarred = isStarred;
    c.hasServerId = hasServerId;
    c.isDeleted = isTrue(message, "isDeleted");
    return c;
}

// The order of the pushes is the order on screen. An own text message with a server id, neither
// starred nor pinned, gives Reply, Forward, Copy, Star, Pin, Edit, Info, Select, Delete.
std::vector<MessageMenuAction> buildMessageMenuActions(const MessageMenuContext& c)
{
    using A = MessageMenuAction;
    if (c.isDeleted)
        return {};
    std::vector<A> actions{A::Reply, A::Forward};
    if (c.hasText)
        actions.push_back(A::Copy);
    actions.push_back(c.isStarred ? A::Unstar : A::Star);
    // Pin and Edit need an id the server knows, so a bubble that is still local gets neither.
    if (c.hasServerId)
        actions.push_back(c.isPinned ? A::Unpin : A::Pin);
    // The type is compared exactly, so voice notes and attachments cannot be edited even when they
    // carry a body.
    if (c.isMine && c.type == QLatin1String("text") && c.hasServerId)
        actions.push_back(A::Edit);
    // Save and deleting the downloaded copy exclude each other: one attachment offers just the one
    // that fits its state.
    if (c.hasAttachment)
        actions.push_back(c.hasLocalCopy ? A::DeleteLocalCopy : A::Save);
    if (c.isMine)
        actions.push_back(A::Info);
    actions.push_back(A::Select);
    actions.push_back(A::Delete);
    return actions;
}

QPointF clampMenuPosition(const QSizeF& menu, const QSizeF& screen, const QPointF& anchor)
{
    // On a 400 by 800 screen, a 260 by 300 menu anchored at (200, 600) would end at 468 and 908
    // with the margin. So x becomes 400 - 260 - 8 = 132, and y becomes 600 - 300 = 300, which puts
    // the menu's bottom edge at the anchor.
    qreal x = anchor.x();
    qreal y = anchor.y();
    if (x + menu.width() + kMessageMenuMargin > screen.width())
        x = screen.width() - menu.width() - kMessageMenuMargin;
    if (y + menu.height() + kMessageMenuMargin > screen.height())
        y -= menu.height();
    // The lower bounds come last so that they win: a menu larger than the room left of or above
    // the anchor starts at the margin and may run past the opposite edge instead of losing its
    // first entries.
    x = std::max(x, kMessageMenuMargin);
    y = std::max(y, kMessageMenuMargin);
    return {x, y};
}

qint64 selectionTimestampMs(const Json& value)
{
    // Unsigned values are tested first because is_number_integer is true for them as well, and
    // reading a huge one as signed would wrap it to a negative time.
    if (value.is_number_unsigned()) {
        const auto ms = value.get<std::uint64_t>();
        return ms > std::uint64_t(kMaxDateMs) ? 0 : qint64(ms);
    }
    if (value.is_number_integer()) {
        // Times beyond the date limit on either side become 0 and so sort as 1970.
        const auto ms = value.get<std::int64_t>();
        return ms > kMaxDateMs || ms < -kMaxDateMs ? 0 : qint64(ms);
    }
    const auto time = dmParseIsoDateTime(dmValueText(value));
    return time ? time->toMSecsSinceEpoch() : 0;
}

QDateTime selectionTimestamp(const Json& value)
{
    return QDateTime::fromMSecsSinceEpoch(selectionTimestampMs(value), Qt::LocalTime);
}

std::vector<std::size_t> selectionOrderOldestFirst(const std::vector<Json>& messages)
{
    // Each time is read once into a pair with its position, so sorting does not parse the same
    // text again at every comparison. Times 300, 100, 300 give the positions 1, 0, 2.
    std::vector<std::pair<qint64, std::size_t>> keyed;
    keyed.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json* time = dmField(messages[i], "timestamp");
        keyed.emplace_back(time ? selectionTimestampMs(*time) : 0, i);
    }
    // Only the times are compared; the stable sort is what keeps equal times, including several
    // unreadable ones, in the order of the selection.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [ms, i] : keyed)
        order.push_back(i);
    return order;
}

QString buildCopyText(const std::vector<Json>& messages)
{
    QStringList lines;
    for (std::size_t i : selectionOrderOldestFirst(messages)) {
        const Json& m = messages[i];
        if (isTrue(m, "isDeleted"))
            continue;
        // Text wins over everything else: an attachment with a caption contributes its caption and
        // not its file name.
        const QString text = dmValueText(dmFirstField(m, {"body", "text"})).trimmed();
        if (!text.isEmpty()) {
            lines << text;
            continue;
        }
        const Json* attachment = dmField(m, "attachment");
        if (attachment && attachment->is_object()) {
            const QString name = dmValueText(dmField(*attachment, "fileName")).trimmed();
            if (!name.isEmpty())
                lines << QStringLiteral("[Attachment: ") + name + QLatin1Char(']');
            // An attachment map without a file name adds no line, and the message is not then
            // tried as a voice note.
            continue;
        }
        const Json* audio = dmField(m, "audio");
        // The string test must come before get_ref, which throws when the value has another type.
        const bool hasAudio = audio && audio->is_string() && !audio->get_ref<const std::string&>().empty();
        if (dmValueText(dmField(m, "type")) == QLatin1String("voice") || hasAudio)
            lines << QStringLiteral("[Voice message]");
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace casoru::messages
