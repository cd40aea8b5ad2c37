/*
 * Turns the open thread's messages and the matching call logs into one newest-first list of rows
 * for the view. build() makes the full list, and refresh() compares it with the current rows so
 * that only real differences are signalled. Single inserts and updates from the thread take a
 * shorter path and fall back to refresh() whenever a row's place is in doubt. Both paths share a
 * memo of computed bubble values, an index from key to row, and a set of rows whose quotes show
 * another message's text; these must be kept in step with the rows.
 */
#include "app/features/messages/presentation/message_timeline_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <algorithm>

#include "app/core/clock.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/dm_reactions.h"
#include "app/features/messages/domain/direct_message_record.h"
#include "app/features/messages/domain/shown_text.h"
#include "app/features/messages/presentation/call_log_text.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/messages_session.h"

namespace casoru::messages {
namespace {

using Json = MessageTimelineModel::Json;

// Reads a field leniently: strings as they are, numbers as text, and anything else, including
// null, booleans and a missing key, as empty. Integers are tested before numbers in general
// because is_number() is true for them too, and a large id passed through double would lose
// digits.
QString text(const Json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<long long>());
    if (it->is_number())
        return QString::number(it->get<double>());
    return {};
}

// Only a JSON boolean true counts; a missing key, the number 1 or the string "true" gives false.
bool flag(const Json& map, const char* key)
{
    if (!map.is_object())
        return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

bool has(const Json& map, const char* key)
{
    if (!map.is_object())
        return false;
    const auto it = map.find(key);
    return it != map.end() && !it->is_null();
}

// A quote without its own text shows the quoted message's.
bool borrowsText(const Json& m)
{
    // Rows for which this is true depend on a record other than their own, so they are not
    // answered from the memo and are looked at again after inserts and updates.
    const auto reply = m.find("reply");
    return reply != m.end() && reply->is_object() && text(*reply, "body").trimmed().isEmpty();
}

QString previewText(const Json& message)
{
    // Falls through from the trimmed body to the attachment's file name, then the voice label,
    // then a general word, so the result is never empty. An attachment is tested before audio, so
    // a record with both is named by its file.
    const QString body = text(message, "body").trimmed();
    if (!body.isEmpty())
        return body;
    if (message.is_object() && message.contains("attachment") && message["attachment"].is_object()) {
        const QString name = text(message["attachment"], "fileName").trimmed();
        return name.isEmpty() ? QStringLiteral("Attachment") : name;
    }
    if (text(message, "type") == QLatin1String("voice") || has(message, "audio"))
        return QStringLiteral("Voice message");
    return QStringLiteral("Message");
}

std::optional<qint64> durationOf(const Json& call)
{
    // The first key holding a number wins, and fractions are cut off: 12.9 gives 12. nullopt means
    // no duration was recorded, which is kept apart from a duration of 0.
    for (const char* key : {"durationSeconds", "duration"}) {
        const auto it = call.find(key);
        if (it != call.end() && it->is_number())
            return static_cast<qint64>(it->get<double>());
    }
    return std::nullopt;
}

// What the call entry shows.
QVariant callValues(const Json& c, const QDateTime& startedAt)
{
    // A call without the "outgoing" flag is treated as incoming.
    const bool incoming = !flag(c, "outgoing");
    const bool video = flag(c, "isVideo");
    return QVariantMap{{QStringLiteral("incoming"), incoming},
                       {QStringLiteral("isVideo"), video},
                       {QStringLiteral("outcome"), text(c, "outcome")},
                       {QStringLiteral("title"), callLogTitle(video)},
                       {QStringLiteral("status"), callLogStatus(text(c, "outcome"), incoming)},
                       {QStringLiteral("when"), callLogWhen(startedAt, Clock::instance().now())},
                       {QStringLiteral("duration"), callLogDuration(durationOf(c))},
                       {QStringLiteral("answered"), callLogAnswered(text(c, "outcome"), durationOf(c))},
                       {QStringLiteral("titleMissed"), callLogTitleMissed(text(c, "outcome"))},
                       {QStringLiteral("peerId"), text(c, "peerId")},
                       {QStringLiteral("peerLabel"), text(c, "peerLabel")}};
}

// The attachment map as the bubble reads it; {} for none.
QVariantMap attachmentOf(const Json& message)
{
    if (!message.is_object() || !message.contains("attachment") || !message["attachment"].is_object())
        return {};
    // Dumping and parsing again converts the whole nested object to Qt's variant types, which a
    // view can read.
    return QJsonDocument::fromJson(QByteArray::fromStdString(message["attachment"].dump())).object().toVariantMap();
}

double uploadProgressOf(const Json& message)
{
    // -1 means no progress is recorded, so that 0 can still mean an upload at its start.
    if (!message.is_object() || !message.contains("uploadProgress") || !message["uploadProgress"].is_number())
        return -1;
    return message["uploadProgress"].get<double>();
}

}  // namespace

MessageTimelineModel::MessageTimelineModel(ChatThreadController& thread, ConversationListModel& people,
                                           MessagesSession& session, QObject* parent)
    : QAbstractListModel(parent), thread_(thread), people_(people), session_(session)
{
    connect(&thread_, &ChatThreadController::changed, this, &MessageTimelineModel::refresh);
    connect(&thread_, &ChatThreadController::messageInserted, this, &MessageTimelineModel::onMessageInserted);
    connect(&thread_, &ChatThreadController::messageUpdated, this, &MessageTimelineModel::onMessageUpdated);
    connect(&thread_, &ChatThreadController::messageRemoved, this, &MessageTimelineModel::refresh);
    // Fills the rows from whatever the thread already holds, as its signals only tell of later
    // changes.
    refresh();
}

int MessageTimelineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MessageTimelineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const Entry& e = rows_[static_cast<size_t>(index.row())];
    // These four live on the entry itself because they can change while the bubble's values stay
    // the same; the other roles are looked up by name in the value map.
    switch (role) {
    case KeyRole: return e.key;
    case DateHeaderRole: return e.dateHeader;
    case SelectedRole: return e.selected;
    case EnteringRole: return e.entering;
    default: break;
    }
    // The role table is turned into QString names once, so a lookup does not convert the name each
    // time. Call rows fill only kind, mine, time and call, so their other roles give an invalid
    // QVariant.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> out;
        for (auto it = roleTable().cbegin(); it != roleTable().cend(); ++it)
            out.insert(it.key(), QString::fromLatin1(it.value()));
        return out;
    }();
    const auto name = names.constFind(role);
    return name == names.constEnd() ? QVariant() : e.values.value(*name);
}

QHash<int, QByteArray> MessageTimelineModel::roleNames() const
{
    return roleTable();
}

const QHash<int, QByteArray>& MessageTimelineModel::roleTable()
{
    static const QHash<int, QByteArray> table{{KeyRole, "key"},
                                              {KindRole, "kind"},
                                              {MineRole, "mine"},
                                              {BodyRole, "body"},
                                              {TimeRole, "time"},
                                              {DateHeaderRole, "dateHeader"},
                                              {StatusMarkRole, "statusMark"},
                                              {FailedRetryRole, "failedRetry"},
                                              {EditedRole, "edited"},
                                              {PinnedRole, "pinned"},
                                              {ReplyRole, "reply"},
                                              {ReactionsRole, "reactions"},
                                              {LocalIdRole, "localId"},
                                              {MessageIdRole, "messageId"},
                                              {CallRole, "call"},
                                              {SelectedRole, "selected"},
                                              {EnteringRole, "entering"},
                                              {VoiceRole, "voice"},
                                              {HasAudioRole, "hasAudio"},
                                              {AttachmentRole, "attachment"},
                                              {SendStatusRole, "sendStatus"},
                                              {UploadProgressRole, "uploadProgress"}};
    return table;
}

void MessageTimelineModel::setCallLogs(const std::vector<Json>& rows)
{
    callLogs_ = rows;
    refresh();
}

MessageTimelineModel::Json MessageTimelineModel::recordAt(int row) const
{
    // Call rows and rows out of range give a null Json. A message comes back as a copy, which
    // stays valid when the thread changes.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[static_cast<size_t>(row)].call)
        return nullptr;
    const Json* message = messageOf(rows_[static_cast<size_t>(row)]);
    return message ? *message : Json(nullptr);
}

const MessageTimelineModel::Json* MessageTimelineModel::messageOf(const Entry& e) const
{
    const auto& messages = thread_.messages();
    const int count = static_cast<int>(messages.size());
    if (e.call || e.source < 0 || e.source >= count)
        return nullptr;
    // `source` counts from the oldest end, so a message added at the newest end leaves the others'
    // values right. With 5 messages, the newest has source 4 and index 5 - 1 - 4 = 0; after one
    // more arrives it is still 4, now at index 1. The pointer leads into the thread's own list and
    // must not be kept across a change to it.
    return &messages[static_cast<size_t>(count - 1 - e.source)];
}

std::optional<int> MessageTimelineModel::rowOfKey(const QString& key) const
{
    const auto it = rankOfKey_.constFind(key);
    if (it == rankOfKey_.constEnd())
        return std::nullopt;
    // The stored rank also counts from the oldest row. In a list of 3, the top row has rank 2;
    // after one row is put in front, 4 - 1 - 2 gives row 1 without touching the index.
    return static_cast<int>(rows_.size()) - 1 - *it;
}

std::optional<int> MessageTimelineModel::rowOfMessage(const QString& id) const
{
    if (id.isEmpty())
        return std::nullopt;
    // The key lookup is quick and settles the case where the id is the row's key. Otherwise each
    // message is compared by its other ids, newest first, because a reply or pin may name an id
    // that is not the key.
    if (const std::optional<int> byKey = rowOfKey(id))
        return byKey;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Json* m = messageOf(rows_[i]);
        if (m && (DirectMessageRecord::extractMessageId(*m) == id || text(*m, "id") == id || text(*m, "localId") == id))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// --- rules --------------------------------------------------------------------------

QString MessageTimelineModel::formatDateHeader(const QDateTime& when, const QDateTime& now, const QTimeZone& zone)
{
    // Calendar days in local time: a day of 23 or 25 hours still has one
    // "Yesterday".
    const QDate day = when.toTimeZone(zone).date();
    // Today and yesterday are tested before the year, so December 31 seen on January 1 reads
    // "Yesterday". Otherwise March 5 reads "March 5" within the same year and "March 5, 2023" from
    // another one. The names of months are English whatever the system locale.
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (day.year() == today.year())
        return english.toString(day, QStringLiteral("MMMM d"));
    return english.toString(day, QStringLiteral("MMMM d, yyyy"));
}

QString MessageTimelineModel::statusMark(const Json& message, bool mine)
{
    if (!mine)
        return {};
    // The local send state goes before the receipts: a record marked failed shows "failed" even if
    // it also has isDelivered. Read is tested before delivered, as the further of the two, and an
    // unknown or empty status without receipts ends as "sent".
    const QString status = text(message, "sendStatus");
    if (status == QLatin1String("failed"))
        return QStringLiteral("failed");
    if (status == QLatin1String("queued") || status == QLatin1String("pending"))
        return QStringLiteral("queued");
    if (flag(message, "isRead"))
        return QStringLiteral("read");
    if (flag(message, "isDelivered"))
        return QStringLiteral("delivered");
    return QStringLiteral("sent");
}

bool MessageTimelineModel::callBelongsTo(const Json& call, const Json& chat, const QString& chatName)
{
    // One match between any of the chat's ids and any of the call's is enough, ignoring case and
    // outer spaces. Blank values are left out on both sides, otherwise a chat and a call that both
    // lack an email would match.
    QSet<QString> ids;
    for (const QString& v : {text(chat, "userId"), text(chat, "email"), chatName})
        if (!v.trimmed().isEmpty())
            ids.insert(v.trimmed().toLower());
    if (ids.isEmpty())
        return false;
    for (const char* key : {"peerId", "peerEmail", "peerLabel"}) {
        const QString v = text(call, key).trimmed().toLower();
        if (!v.isEmpty() && ids.contains(v))
            return true;
    }
    return false;
}

QString MessageTimelineModel::editBannerText(const QString& s)
{
    // Exactly 50 characters stay whole; 51 become the first 50 plus three dots.
    return s.size() > 50 ? s.left(50) + QStringLiteral("...") : s;
}

// --- rows ---------------------------------------------------------------------------

QVariantMap MessageTimelineModel::replyOf(const Json& reply, bool mine) const
{
    if (!reply.is_object())
        return {};
    const QString from = text(reply, "from");
    QString sender;
    // A quote that does not say who wrote it is labelled from the replying message: "You" on one's
    // own bubble, a neutral word on the peer's.
    if (from.isEmpty())
        sender = mine ? QStringLiteral("You") : QStringLiteral("Message");
    else if (from == session_.currentUserId)
        sender = QStringLiteral("You");
    else
        sender = ConversationListModel::formatPersonName(people_.personOf(from), from);
    QString preview = shownText(text(reply, "body").trimmed(), 500);
    // A quote without text borrows it from the quoted message in the thread. If that gives nothing
    // either, for instance because the message is not loaded, the quote's type picks a fixed
    // label.
    if (preview.isEmpty()) {
        QString id = text(reply, "id");
        if (id.isEmpty())
            id = text(reply, "replyToMessageId");
        preview = shownText(DirectMessageRecord::findMessageTextById(thread_.messages(), id), 500);
    }
    if (preview.isEmpty())
        preview = text(reply, "type").toLower() == QLatin1String("voice") ? QStringLiteral("Voice message")
                                                                          : QStringLiteral("Replied message");
    return {{QStringLiteral("sender"), sender},
            {QStringLiteral("preview"), preview},
            {QStringLiteral("targetId"), DirectMessageRecord::extractReplyTargetId(reply)}};
}

QVariantMap MessageTimelineModel::valuesOf(const Json& m) const
{
    // The user id must not be empty, or with nobody signed in a message without a sender would
    // count as one's own.
    const bool mine = !session_.currentUserId.isEmpty() && text(m, "from") == session_.currentUserId;
    const QString body = shownText(text(m, "body"));
    QVariantList reactions;
    if (m.is_object() && m.contains("reactions"))
        for (const DmReactionGroup& g : dmGroupReactions(m["reactions"], session_.currentUserId))
            reactions.append(QVariantMap{{QStringLiteral("emoji"), g.emoji},
                                         {QStringLiteral("count"), g.count},
                                         {QStringLiteral("mine"), g.mine}});
    const QString status = text(m, "sendStatus");
    // These keys must match the names in roleTable(), by which data() finds them. Retry is offered
    // only for one's own failed messages that are neither voice nor attachment, and an attachment
    // keeps a record from being shown as voice even when it has audio.
    return {{QStringLiteral("kind"), QStringLiteral("message")},
            {QStringLiteral("mine"), mine},
            {QStringLiteral("body"), body},
            {QStringLiteral("time"),
             dmMessageTimestamp(m.value("timestamp", Json())).toLocalTime().toString(QStringLiteral("HH:mm"))},
            {QStringLiteral("statusMark"), statusMark(m, mine)},
            {QStringLiteral("failedRetry"),
             mine && status == QLatin1String("failed") && text(m, "type").toLower() != QLatin1String("voice") &&
                 !has(m, "attachment")},
            {QStringLiteral("edited"), mine && flag(m, "isEdited")},
            {QStringLiteral("pinned"), flag(m, "isPinned")},
            {QStringLiteral("reply"), replyOf(m.value("reply", Json()), mine)},
            {QStringLiteral("reactions"), reactions},
            {QStringLiteral("localId"), text(m, "localId")},
            {QStringLiteral("messageId"), DirectMessageRecord::extractMessageId(m)},
            {QStringLiteral("voice"),
             !has(m, "attachment") && (text(m, "type").toLower() == QLatin1String("voice") || has(m, "audio"))},
            {QStringLiteral("hasAudio"), !text(m, "audio").isEmpty()},
            {QStringLiteral("attachment"), attachmentOf(m)},
            {QStringLiteral("sendStatus"), status},
            {QStringLiteral("uploadProgress"), uploadProgressOf(m)}};
}

MessageTimelineModel::Entry MessageTimelineModel::entryOf(const Json& m, const QString& key, int source) const
{
    Entry e;
    e.key = key;
    e.source = source;
    auto memo = memo_.find(key);
    // The values are reused only while the whole record is equal to the remembered one, so any
    // changed field recomputes the bubble. The entry shares the memo's map instead of copying it,
    // which lets sameLook() recognise an unchanged row without comparing its contents.
    if (memo == memo_.end() || memo->record != m) {
        Memo fresh;
        fresh.values = valuesOf(m);
        fresh.when = dmMessageTimestamp(m.value("timestamp", Json()));
        fresh.day = fresh.when.toLocalTime().date();
        // A quote without its own text shows another message's, which
        // may change without this record changing.
        if (!borrowsText(m))
            fresh.record = m;
        memo = memo_.insert(key, std::move(fresh));
    }
    e.values = memo->values;
    e.when = memo->when;
    e.day = memo->day;
    return e;
}

void MessageTimelineModel::forgetMemoOfOtherChats() const
{
    // The values depend on the user as well as the record, through `mine`, the reply sender and
    // the reactions, so a change of user empties the memo just as a change of chat does. This has
    // to run before entryOf() reads the memo.
    if (memoEpoch_ != thread_.chatEpoch() || memoUser_ != session_.currentUserId) {
        memo_.clear();
        memoEpoch_ = thread_.chatEpoch();
        memoUser_ = session_.currentUserId;
    }
}

std::vector<MessageTimelineModel::Entry> MessageTimelineModel::build() const
{
    std::vector<Entry> out;
    if (!thread_.chatOpen())
        return out;
    // With a closed chat the result is empty, and refresh() then removes every row. Otherwise
    // messages are taken newest first, so of two records with the same key the newer is kept;
    // deleted ones and those without a key get no row.
    const auto& messages = thread_.messages();
    forgetMemoOfOtherChats();
    out.reserve(messages.size() + callLogs_.size());
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(messages.size()));
    const int count = static_cast<int>(messages.size());
    for (int i = 0; i < count; ++i) {
        const Json& m = messages[static_cast<size_t>(i)];
        if (flag(m, "isDeleted"))
            continue;
        const QString key = dmMessageKey(m);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back(entryOf(m, key, count - 1 - i));
    }
    // Forget bubbles that have left the thread.
    if (memo_.size() > 2 * static_cast<qsizetype>(out.size()) + 64) {
        // The slack in the limit avoids a sweep on every build: with 100 message rows it runs only
        // once the memo holds more than 264 entries. Keys in `seen` are kept, and erase() returns
        // the iterator to go on from.
        for (auto it = memo_.begin(); it != memo_.end();)
            it = seen.contains(it.key()) ? std::next(it) : memo_.erase(it);
    }
    const Json& chat = *thread_.activeChat();
    QString name = ConversationListModel::formatPersonName(&chat, QString());
    if (name.isEmpty())
        name = text(chat, "email");
    for (size_t i = 0; i < callLogs_.size(); ++i) {
        const Json& c = callLogs_[i];
        if (!callBelongsTo(c, chat, name))
            continue;
        Entry e;
        // The position is part of the key, so two logs with the same or a missing id still get
        // different keys.
        e.key = QStringLiteral("call:") + text(c, "id") + QLatin1Char(':') + QString::number(i);
        e.call = true;
        e.source = static_cast<int>(i);
        e.when = dmMessageTimestamp(c.value("startedAt", Json()));
        e.day = e.when.toLocalTime().date();
        e.values = {{QStringLiteral("kind"), QStringLiteral("call")},
                    {QStringLiteral("mine"), flag(c, "outgoing")},
                    {QStringLiteral("time"), e.when.toLocalTime().toString(QStringLiteral("HH:mm"))},
                    {QStringLiteral("call"), callValues(c, e.when)}};
        out.push_back(std::move(e));
    }
    // Newest first; equal times keep their order.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.when > b.when; });
    const QDateTime now = Clock::instance().now();
    // Headers need the sorted list, calls included: a row has one when the next older row falls on
    // another day, and the oldest row always has one. Calls can be neither selected nor entering,
    // and without an installed callback no message is either.
    for (size_t i = 0; i < out.size(); ++i) {
        const bool oldest = i + 1 == out.size();
        const bool newDay = oldest || out[i].day != out[i + 1].day;
        const bool message = !out[i].call;
        out[i].selected = message && selected_ && selected_(out[i].key);
        out[i].entering = message && entering_ && entering_(out[i].key);
        if (newDay)
            out[i].dateHeader = formatDateHeader(out[i].when, now);
    }
    return out;
}

bool MessageTimelineModel::Entry::sameLook(const Entry& other) const
{
    // Comparing the shared pointers first is a shortcut; maps that were built separately are still
    // compared by content. `source` is left out because it is not shown.
    return dateHeader == other.dateHeader && selected == other.selected && entering == other.entering &&
        (values.isSharedWith(other.values) || values == other.values);
}

void MessageTimelineModel::refresh()
{
    std::vector<Entry> next = build();
    const int oldCount = static_cast<int>(rows_.size());
    const int newCount = static_cast<int>(next.size());
    // The rows both lists share at their ends stay; what lies between is
    // inserted, removed or updated, so a live message or an older page moves
    // only its own rows.
    int head = 0;
    while (head < oldCount && head < newCount && rows_[head].key == next[head].key)
        ++head;
    int tail = 0;
    // The limits subtract `head` so that no row is counted at both ends: for two equal lists of 2,
    // head is 2 and tail stays 0.
    while (tail < oldCount - head && tail < newCount - head &&
           rows_[oldCount - 1 - tail].key == next[newCount - 1 - tail].key)
        ++tail;
    // For rows C, B, A becoming D, C, B, A, head is 0 and tail is 3, so oldMid is 0 and newMid is
    // 1: a single insert at row 0. An older page added after A gives head 3 and one insert at the
    // end.
    const int oldMid = oldCount - head - tail;
    const int newMid = newCount - head - tail;

    // Only what a bubble shows counts as a change: a message inserted at the
    // newest end moves every older one's place in the thread, not its row.
    std::vector<int> changedRows;  // rows of `next`
    // All comparisons must be done before `rows_` or `next` is altered below, since they read
    // both. The rows noted here are announced only once the new content is in place.
    auto noteChanges = [&](int oldRow, int newRow) {
        if (!rows_[oldRow].sameLook(next[newRow]))
            changedRows.push_back(newRow);
    };
    for (int i = 0; i < head; ++i)
        noteChanges(i, i);
    for (int i = 0; i < tail; ++i)
        noteChanges(oldCount - 1 - i, newCount - 1 - i);

    // Equal middles are replaced in place and announced as data changes. C, B, A becoming C, X, A
    // gives one row on each side, so the view sees row 1 change instead of a removal and an
    // insert.
    if (oldMid == newMid) {
        for (int i = 0; i < oldMid; ++i)
            noteChanges(head + i, head + i);
        rows_.assign(std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    } else {
        // The removal comes first, so the insert can use the same starting row. Each change to
        // `rows_` stays between its begin and end calls, as Qt's models require. Inserted entries
        // are copied, not moved, because `next` is read again afterwards.
        if (oldMid > 0) {
            beginRemoveRows({}, head, head + oldMid - 1);
            rows_.erase(rows_.begin() + head, rows_.begin() + head + oldMid);
            endRemoveRows();
        }
        if (newMid > 0) {
            beginInsertRows({}, head, head + newMid - 1);
            rows_.insert(rows_.begin() + head, next.begin() + head, next.begin() + head + newMid);
            endInsertRows();
        }
        // Every row's place in the thread, and the values of those that changed.
        for (size_t r = 0; r < rows_.size(); ++r)
            rows_[r].source = next[r].source;
        for (int r : changedRows)
            rows_[r] = next[r];
    }
    std::sort(changedRows.begin(), changedRows.end());
    for (int r : changedRows)
        emit dataChanged(index(r), index(r));
    if (oldCount != newCount)
        emit countChanged();

    // The index is rebuilt once rows and sources are final, as messageOf() relies on them. The
    // pinned strip is worked out from the thread itself, since a change there need not alter any
    // row count.
    reindex();
    refreshPinned();
}

void MessageTimelineModel::reindex()
{
    rankOfKey_.clear();
    borrowers_.clear();
    const int count = static_cast<int>(rows_.size());
    rankOfKey_.reserve(count);
    for (int r = 0; r < count; ++r) {
        const Entry& e = rows_[static_cast<size_t>(r)];
        // Calls are kept out of the index, so rowOfKey() finds messages only, but they still count
        // in the ranks because they take up rows.
        if (e.call)
            continue;
        rankOfKey_.insert(e.key, count - 1 - r);
        const Json* m = messageOf(e);
        if (m && borrowsText(*m))
            borrowers_.insert(e.key);
    }
}

QString MessageTimelineModel::headerAt(std::size_t row, const QDateTime& now) const
{
    const bool oldest = row + 1 == rows_.size();
    // The same rule as in build(), for one row of the current list; the row must exist.
    return oldest || rows_[row].day != rows_[row + 1].day ? formatDateHeader(rows_[row].when, now) : QString();
}

void MessageTimelineModel::onMessageInserted(int row)
{
    const auto& messages = thread_.messages();
    // Only a message at the newest end is placed alone; anything else (a
    // key seen twice, an older message) rebuilds the rows.
    if (!thread_.chatOpen() || row != 0 || messages.empty()) {
        refresh();
        return;
    }
    const Json& m = messages.front();
    // A deleted message would get no row, and since sources count from the oldest end, the
    // existing rows need no correction.
    if (flag(m, "isDeleted"))
        return;
    const QString key = dmMessageKey(m);
    if (key.isEmpty() || rankOfKey_.contains(key)) {
        refresh();
        return;
    }
    forgetMemoOfOtherChats();
    Entry e = entryOf(m, key, static_cast<int>(messages.size()) - 1);
    // Before every row that is not newer: it is the first message of the
    // thread, and messages come before calls of the same time.
    if (!rows_.empty() && rows_.front().when > e.when) {
        refresh();
        return;
    }
    e.selected = selected_ && selected_(key);
    e.entering = entering_ && entering_(key);
    const QDateTime now = Clock::instance().now();
    beginInsertRows({}, 0, 0);
    // The row goes in before its header is worked out, because headerAt() compares it with the row
    // below. Its rank is the new size minus 1, and the older rows keep theirs.
    rows_.push_front(std::move(e));
    rankOfKey_.insert(key, static_cast<int>(rows_.size()) - 1);
    rows_.front().dateHeader = headerAt(0, now);
    endInsertRows();
    // The row below lost its header when the new one opens the same day.
    if (rows_.size() > 1) {
        const QString below = headerAt(1, now);
        if (below != rows_[1].dateHeader) {
            rows_[1].dateHeader = below;
            emit dataChanged(index(1), index(1));
        }
    }
    if (borrowsText(m))
        borrowers_.insert(key);
    emit countChanged();
    // The new message may be the one an existing quote was waiting for, so borrowed previews are
    // worked out again.
    refreshBorrowers();
    if (flag(m, "isPinned"))
        refreshPinned();
}

void MessageTimelineModel::onMessageUpdated(int row)
{
    const auto& messages = thread_.messages();
    if (!thread_.chatOpen() || row < 0 || row >= static_cast<int>(messages.size())) {
        refresh();
        return;
    }
    // `row` is a place in the thread, while `at` is a place among the shown rows; they differ when
    // calls are mixed in or deleted messages are skipped. A source that no longer fits means the
    // key now belongs to another position.
    const Json& m = messages[static_cast<size_t>(row)];
    const QString key = dmMessageKey(m);
    const int source = static_cast<int>(messages.size()) - 1 - row;
    const auto rank = rankOfKey_.constFind(key);
    const int at = rank == rankOfKey_.constEnd() ? -1 : static_cast<int>(rows_.size()) - 1 - *rank;
    // A deleted message leaves, a new key or time may move its row: those
    // rebuild the rows.
    if (flag(m, "isDeleted") || at < 0 || rows_[static_cast<size_t>(at)].source != source) {
        refresh();
        return;
    }
    forgetMemoOfOtherChats();
    Entry& current = rows_[static_cast<size_t>(at)];
    // Read before the values are replaced: a message that has just lost its pin must also lead to
    // a new pinned strip, and its new record no longer shows that.
    const bool wasPinned = current.values.value(QStringLiteral("pinned")).toBool();
    Entry fresh = entryOf(m, key, source);
    // An equal time keeps both the row's place and its day, so neither the order nor any date
    // header needs work below. `current` refers into `rows_`, so it must not be used after a
    // refresh(), hence the return.
    if (fresh.when != current.when) {
        refresh();
        return;
    }
    const bool selected = selected_ && selected_(key);
    const bool entering = entering_ && entering_(key);
    if (!(fresh.values.isSharedWith(current.values) || fresh.values == current.values) ||
        selected != current.selected || entering != current.entering) {
        current.values = std::move(fresh.values);
        current.selected = selected;
        current.entering = entering;
        emit dataChanged(index(at), index(at));
    }
    // An edit can give a quote its own text or take it away, so membership is set again each time.
    if (borrowsText(m))
        borrowers_.insert(key);
    else
        borrowers_.remove(key);
    refreshBorrowers();
    const bool pinnedNow = flag(m, "isPinned");
    if (pinnedNow || wasPinned)
        refreshPinned();
}

void MessageTimelineModel::refreshBorrowers()
{
    for (const QString& key : std::as_const(borrowers_)) {
        const std::optional<int> row = rowOfKey(key);
        if (!row)
            continue;
        Entry& e = rows_[static_cast<size_t>(*row)];
        const Json* m = messageOf(e);
        if (!m)
            continue;
        // The values are computed directly, not through the memo, as the text they borrow may have
        // changed while the record itself did not. Only a visible difference is signalled.
        QVariantMap values = valuesOf(*m);
        if (values != e.values) {
            e.values = std::move(values);
            emit dataChanged(index(*row), index(*row));
        }
    }
}

void MessageTimelineModel::refreshPinned()
{
    // The pinned strip: the latest pin among messages that are not deleted.
    QVariantMap pinned;
    QDateTime best;
    // Read in place: the thread is never copied for it.
    const DirectMessageRecord::List noMessages;
    // Both branches name an existing list, so the reference binds to one of them; a closed chat
    // reads the empty list and clears the strip.
    const DirectMessageRecord::List& messages = thread_.chatOpen() ? thread_.messages() : noMessages;
    for (const Json& m : messages) {
        if (!flag(m, "isPinned") || flag(m, "isDeleted"))
            continue;
        // A missing or unreadable pin time falls back to the message's own time.
        QDateTime at = QDateTime::fromString(text(m, "pinnedAt"), Qt::ISODateWithMs);
        if (!at.isValid())
            at = dmMessageTimestamp(m.value("timestamp", Json()));
        // The first pin is taken whatever its time, and later ones must be strictly newer. On
        // equal times the message met first stays, which is the newer one in the thread.
        if (pinned.isEmpty() || at > best) {
            best = at;
            pinned = {{QStringLiteral("text"), shownText(previewText(m), 500)},
                      {QStringLiteral("id"), DirectMessageRecord::extractMessageId(m)}};
        }
    }
    // The signal is sent only when the text or id differs, so the frequent calls from refresh() do
    // not disturb the strip.
    if (pinned != pinned_) {
        pinned_ = pinned;
        emit pinnedChanged();
    }
}

}  // namespace casoru::messages
