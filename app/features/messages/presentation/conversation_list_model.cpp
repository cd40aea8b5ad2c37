/*
 * Holds the conversation list as JSON rows keyed by "userId" and turns changes into fine-grained
 * row signals, so a view keeps its place. Whole-list changes are diffed in applyConversations;
 * single rows go through placeConversation, whose binary search needs the rows already sorted by
 * "lastAt". Unread numbers live beside the rows in unreadCounts_, and rowOf finds a peer through
 * an index rebuilt when stale. Loading runs in static coroutines that hold a QPointer and test it
 * after a wait before touching the model again. Cache writes are started in the background and
 * their failures are just logged.
 */
#include "app/features/messages/presentation/conversation_list_model.h"

#include <QSet>

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/conversation_sort.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/domain/direct_message_record.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/observability/message_service.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/connections_api.h"
#include "app/shared/services/unread_service.h"

namespace casoru::messages {
namespace {

using Json = ConversationListModel::Json;

QString trimmedFirst(const Json& map, std::initializer_list<const char*> keys)
{
    return dmValueText(dmFirstField(map, keys)).trimmed();
}

// No time gives an empty string; milliseconds are kept, so two messages within one second still
// differ in the stored text.
QString isoOf(const std::optional<QDateTime>& at)
{
    return at ? at->toString(Qt::ISODateWithMs) : QString();
}

// A missing time becomes JSON null rather than an empty string, which keeps "lastAt" either a real
// time or plainly absent.
Json isoOrNull(const std::optional<QDateTime>& at)
{
    return at ? Json(isoOf(at).toStdString()) : Json(nullptr);
}

// Looks at the one field dmFirstField picks, not at all the keys. Only a JSON boolean counts: the
// number 1 or the string "true" gives false.
bool anyTrue(const Json& map, std::initializer_list<const char*> keys)
{
    const Json* v = dmFirstField(map, keys);
    return v && v->is_boolean() && v->get<bool>();
}

// The identity of a row throughout this model. It is not trimmed, so lookups match the exact
// stored id.
QString userIdOf(const Json& row)
{
    return textOf(row, "userId");
}

// "First Last" of a person record, trimmed.
QString fullName(const Json& person)
{
    return (textOf(person, "firstName") + QLatin1Char(' ') + textOf(person, "lastName")).trimmed();
}

// Rethrows the stored exception to get at its text. The pointer must hold an exception, since
// rethrowing a null one is undefined behaviour.
QString describeConversationListFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

ConversationListModel::ConversationListModel(MessagesSession& session, QObject* parent)
    : QAbstractListModel(parent),
      session_(session),
      // The list keeps the badge from now on, starting from what came
      // before it was built.
      unreadCounts_(UnreadService::instance().attachDmCounter(this))
{}

// Sorts before applying, which sets up the order placeConversation relies on. The sort is named
// with its full namespace because the member of the same name would hide the free function.
void ConversationListModel::setConversations(std::vector<Json> conversations)
{
    ::casoru::messages::sortConversationsByLastAt(conversations);
    applyConversations(std::move(conversations));
}

void ConversationListModel::sortConversationsByLastAt()
{
    // Works on a copy, because applyConversations needs the old order in conversations_ to work
    // out which rows moved.
    std::vector<Json> rows = conversations_;
    ::casoru::messages::sortConversationsByLastAt(rows);
    applyConversations(std::move(rows));
}

// Turns the shown rows into the given ones step by step: remove, then insert, move or update at
// each target place, then trim. It keeps the order it is given and does not sort. The search for a
// peer makes it quadratic in the worst case, which is why a single changed row goes through
// placeConversation instead.
void ConversationListModel::applyConversations(std::vector<Json> rows)
{
    // Places are about to shift, so the peer index is dropped as a whole; the next rowOf rebuilds
    // it.
    indexStale_ = true;
    const int before = count();
    // Rows whose peer is gone leave, from the end so the rows above keep
    // their places.
    QSet<QString> wanted;
    for (const Json& row : rows)
        wanted.insert(userIdOf(row));
    for (int i = count() - 1; i >= 0; --i) {
        if (!wanted.contains(userIdOf(conversations_[std::size_t(i)]))) {
            beginRemoveRows({}, i, i);
            conversations_.erase(conversations_.begin() + i);
            endRemoveRows();
        }
    }
    // Before each round the rows above target already match the new list. Showing A, B, C with C,
    // A, B wanted: C is found at 2 and moved to 0, then A and B are already in place, so a single
    // move is signalled.
    for (int target = 0; target < int(rows.size()); ++target) {
        const QString peer = userIdOf(rows[std::size_t(target)]);
        int found = -1;
        // The search starts at target because the rows above it are settled and must not be taken
        // again.
        for (int i = target; i < count(); ++i) {
            if (userIdOf(conversations_[std::size_t(i)]) == peer) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, target, target);
            conversations_.insert(conversations_.begin() + target, rows[std::size_t(target)]);
            endInsertRows();
            continue;
        }
        if (found != target) {
            // The row always moves up here (found is greater than target), so the destination is
            // target itself, without the extra one Qt wants for a move down.
            beginMoveRows({}, found, found, {}, target);
            Json moving = std::move(conversations_[std::size_t(found)]);
            conversations_.erase(conversations_.begin() + found);
            conversations_.insert(conversations_.begin() + target, std::move(moving));
            endMoveRows();
        }
        // The whole rows are compared, so a row that did not change causes no repaint. The order
        // matters too: the row is moved to its place first, then its content is replaced there.
        if (conversations_[std::size_t(target)] != rows[std::size_t(target)]) {
            conversations_[std::size_t(target)] = rows[std::size_t(target)];
            emit dataChanged(index(target), index(target));
        }
    }
    // Two rows of one peer (rows is meant to hold each once): what is left
    // beyond the new rows goes.
    if (count() > int(rows.size())) {
        beginRemoveRows({}, int(rows.size()), count() - 1);
        conversations_.resize(rows.size());
        endRemoveRows();
    }
    // Tells of the net change only: one row gone and another added in the same call leave the
    // count equal and no signal is sent.
    if (count() != before)
        emit countChanged();
}

QStringList ConversationListModel::conversationUserIds() const
{
    QStringList ids;
    ids.reserve(count());
    for (const Json& row : conversations_)
        ids << textOf(row, "userId");
    return ids;
}

// The pointer leads into conversations_, so it is good only until the list next changes; copy what
// is needed before placing or removing a row.
const Json* ConversationListModel::conversationOf(const QString& userId) const
{
    const int row = rowOf(userId);
    return row < 0 ? nullptr : &conversations_[std::size_t(row)];
}

// Gives the row of a peer, or -1. It is const yet may rebuild the index, so a run of whole-list
// changes pays for one rebuild at the next lookup.
int ConversationListModel::rowOf(const QString& userId) const
{
    if (indexStale_) {
        rowOfPeer_.clear();
        rowOfPeer_.reserve(count());
        // The first of two rows of one peer is the one found, as a search
        // from the top finds it.
        for (int i = count() - 1; i >= 0; --i)
            rowOfPeer_.insert(userIdOf(conversations_[std::size_t(i)]), i);
        indexStale_ = false;
    }
    return rowOfPeer_.value(userId, -1);
}

// Rewrites the index entries for the rows from first to last, both included and clamped to the
// list. A stale index is left alone, as rowOf will rebuild all of it anyway.
void ConversationListModel::reindex(int first, int last)
{
    if (indexStale_)
        return;
    for (int i = std::max(0, first); i <= std::min(last, count() - 1); ++i)
        rowOfPeer_.insert(userIdOf(conversations_[std::size_t(i)]), i);
}

// Puts one row where it belongs, adding it if its peer is not listed, without sorting or diffing
// the whole list. The other rows must already be in compareConversationsByLastAt order, or the
// binary search lands in the wrong place.
void ConversationListModel::placeConversation(Json row, bool lastAmongEqual)
{
    const QString peer = userIdOf(row);
    const int old = rowOf(peer);
    // Where stable sorting would put it, searched among the other rows:
    // after every row that comes first, and among rows of the same time
    // after those that stood above it (all of them for a row appended).
    const int from = old < 0 || lastAmongEqual ? count() : old;
    // Maps a place among the other rows to a place in the real list by stepping over the row being
    // moved. With old = 2 in a list of five, 0, 1, 2, 3 become 0, 1, 3, 4.
    const auto actual = [&](int j) { return old >= 0 && j >= old ? j + 1 : j; };
    int lo = 0;
    int hi = old < 0 ? count() : count() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int i = actual(mid);
        // A negative order means the listed row comes before the new one. On a tie, rows that
        // stood above stay above and those below stay below, so an update with an unchanged time
        // does not make the row jump.
        const int order = compareConversationsByLastAt(conversations_[std::size_t(i)], row);
        if (order < 0 || (order == 0 && i < from))
            lo = mid + 1;
        else
            hi = mid;
    }
    // This is the place counted without the old row, which is also its final place once the move
    // is done.
    const int target = lo;
    if (old < 0) {
        beginInsertRows({}, target, target);
        conversations_.insert(conversations_.begin() + target, std::move(row));
        endInsertRows();
        // An insert pushes down everything from target on, so the entries to the end of the list
        // need new numbers.
        reindex(target, count() - 1);
        emit countChanged();
        return;
    }
    if (target != old) {
        // Qt counts the destination in the list as it is before the move, hence the extra one when
        // going down: from row 1 to final row 3 the destination is 4. Without it the announced
        // move would not match the one made.
        beginMoveRows({}, old, old, {}, target > old ? target + 1 : target);
        // A rotation shifts just the rows between the two places by one. Moving 1 to 3 in A, B, C,
        // D gives A, C, D, B, with A untouched.
        if (target > old)
            std::rotate(conversations_.begin() + old, conversations_.begin() + old + 1,
                        conversations_.begin() + target + 1);
        else
            std::rotate(conversations_.begin() + target, conversations_.begin() + old,
                        conversations_.begin() + old + 1);
        endMoveRows();
        // Only the rows between the two places got new numbers, so only those are indexed again.
        reindex(std::min(old, target), std::max(old, target));
    }
    Json& placed = conversations_[std::size_t(target)];
    // Runs after a move as well as for a row that stayed. Content is compared with the old row,
    // and an identical one sends no dataChanged.
    if (placed != row) {
        placed = std::move(row);
        emit dataChanged(index(target), index(target));
    }
}

// Null when the peer is not among the connections. The pointer is good until the next
// setConnections replaces the vector.
const Json* ConversationListModel::personOf(const QString& userId) const
{
    const auto it = peopleById_.constFind(userId);
    return it == peopleById_.constEnd() ? nullptr : &connections_[std::size_t(*it)];
}

// Replaces the people and their index together, since the index holds positions in this very
// vector. If an id occurs twice, the later person is the one found. Names already in the rows do
// not change until refreshConversationDisplayNames runs.
void ConversationListModel::setConnections(std::vector<Json> people)
{
    connections_ = std::move(people);
    peopleById_.clear();
    for (std::size_t i = 0; i < connections_.size(); ++i)
        peopleById_.insert(textOf(connections_[i], "userId"), int(i));
}

// Tries first and last name, then the display name, then the email, then the fallback. One name
// part is enough: a person with just a last name is shown by it, without a stray space.
QString ConversationListModel::formatPersonName(const Json* person, const QString& fallback)
{
    if (person) {
        QStringList names;
        for (const QString& part :
             {trimmedFirst(*person, {"firstName", "firstname"}), trimmedFirst(*person, {"lastName", "lastname"})}) {
            if (!part.isEmpty())
                names << part;
        }
        if (!names.isEmpty())
            return names.join(QLatin1Char(' '));
        const QString display = trimmedFirst(*person, {"displayName", "DisplayName"});
        if (!display.isEmpty())
            return display;
        const QString email = trimmedFirst(*person, {"email", "Email"});
        if (!email.isEmpty())
            return email;
    }
    return fallback.trimmed();
}

QString ConversationListModel::resolveConversationDisplayName(const QString& userId, const QString& fallback) const
{
    // Without an id there is nobody to look up, so the fallback is used as it is, or "Unknown".
    if (userId.isEmpty())
        return fallback.isEmpty() ? QStringLiteral("Unknown") : fallback;
    // The id stands in for a missing fallback, so a known peer gets at least its id as a name.
    const QString base = fallback.isEmpty() ? userId : fallback;
    const QString name = formatPersonName(personOf(userId), base);
    return name.isEmpty() ? base : name;
}

QString ConversationListModel::resolvePersonLabel(const QString& email, const QString& displayName)
{
    if (!displayName.trimmed().isEmpty())
        return displayName.trimmed();
    if (!email.trimmed().isEmpty())
        return email.trimmed();
    return QStringLiteral("Unknown");
}

QCoro::Task<> ConversationListModel::loadCachedConnections()
{
    // The static coroutine takes a QPointer because the model may be destroyed while it waits; a
    // member coroutine would go on with a dangling this.
    return doLoadCachedConnections(QPointer(this));
}

QCoro::Task<> ConversationListModel::doLoadCachedConnections(QPointer<ConversationListModel> self)
{
    if (!self)
        co_return;
    const QString owner = self->session_.currentUserId;
    // Taken as a reference before the wait, so the database can be used without going through
    // self. The session's database must therefore outlive the running tasks.
    ChatLocalDb& db = self->session_.db;
    std::vector<Json> cached;
    std::exception_ptr failure;
    try {
        cached = co_await db.getContacts(owner);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] Failed to load cached connections: ") +
                   describeConversationListFailure(failure));
        co_return;
    }
    std::vector<Json> people;
    for (const Json& row : cached) {
        Json person = Json::object();
        for (const char* key : {"userId", "email", "firstName", "lastName", "pictureUrl", "status"})
            person[key] = textOf(row, key).toStdString();
        // A contact without an id could not be looked up, so it is left out.
        if (!person["userId"].get<std::string>().empty())
            people.push_back(std::move(person));
    }
    // An empty cache leaves the connections already held in place instead of wiping them.
    if (people.empty() || !self)
        co_return;
    self->setConnections(std::move(people));
}

// Hands back the cached rows without putting them into the list; the caller decides whether to
// show them.
QCoro::Task<std::vector<Json>> ConversationListModel::loadCachedConversations(QString userId)
{
    return doLoadCachedConversations(QPointer(this), std::move(userId));
}

QCoro::Task<std::vector<Json>> ConversationListModel::doLoadCachedConversations(QPointer<ConversationListModel> self,
                                                                                QString userId)
{
    std::vector<Json> rows;
    if (userId.isEmpty() || !self)
        co_return rows;
    ChatLocalDb& db = self->session_.db;
    std::exception_ptr failure;
    std::vector<Json> cached;
    try {
        cached = co_await db.getConversations(userId);
        for (const Json& row : cached) {
            const QString peer = textOf(row, "userId").trimmed();
            if (peer.isEmpty())
                continue;
            // A row with neither text nor time may be a chat that was opened but never used. The
            // message count settles it: with 0 stored messages the row is deleted from the cache,
            // with at least one it is kept.
            if (textOf(row, "lastMessage").trimmed().isEmpty() && !dmField(row, "lastAt")) {
                const int stored = co_await db.getMessagesCount(userId, peer);
                if (stored == 0) {
                    co_await db.deleteConversation(userId, peer);
                    continue;
                }
            }
            rows.push_back(row);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] Failed to load cached conversations: ") +
                   describeConversationListFailure(failure));
        // A failure at any row discards the rows gathered so far, so the caller gets the whole
        // result or an empty one.
        co_return std::vector<Json>();
    }
    // The names below need the model's connections, so it must still exist after all the database
    // waits.
    if (!self)
        co_return std::vector<Json>();
    for (Json& row : rows) {
        const QString peer = textOf(row, "userId").trimmed();
        row["displayName"] = self->resolveConversationDisplayName(peer, textOf(row, "displayName")).toStdString();
    }
    co_return rows;
}

int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: Qt asks with a valid parent for the children of a row, and there are none.
    return parent.isValid() ? 0 : count();
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Json& row = conversations_[std::size_t(index.row())];
    switch (role) {
    case UserIdRole: return textOf(row, "userId");
    case DisplayNameRole: return textOf(row, "displayName");
    case LabelRole: return resolvePersonLabel(textOf(row, "email"), textOf(row, "displayName"));
    case LastMessageRole: return textOf(row, "lastMessage");
    // Comes from the model's own counts, not from the "unread" field of the row, which can lag
    // behind.
    case UnreadRole: return unreadCount(userIdOf(row));
    default: return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {{UserIdRole, "userId"},
            {DisplayNameRole, "displayName"},
            {LabelRole, "label"},
            {LastMessageRole, "lastMessage"},
            {UnreadRole, "unread"}};
}

// --- the server's pages -------------------------------------------------------

Json ConversationListModel::mapConversation(const Json& row)
{
    // The server's rows may spell their fields in several ways; here they are brought to the one
    // shape the rest of the model reads.
    const QString userId = dmValueText(dmFirstField(row, {"OtherUserId", "otherUserId", "_id", "userId"}));
    const QString email = dmValueText(dmFirstField(row, {"Email", "email"}));
    QString display = dmValueText(dmFirstField(row, {"DisplayName", "displayName", "name"}));
    if (display.isEmpty())
        display = email.isEmpty() ? userId : email;
    const Json* lastAt = dmFirstField(row, {"LastMessageAt", "lastMessageAt", "lastCreatedDate"});
    const Json* unread = dmFirstField(row, {"UnreadCount", "unreadCount", "unread"});
    Json summary = Json::object();
    summary["userId"] = userId.toStdString();
    summary["displayName"] = display.toStdString();
    summary["email"] = email.toStdString();
    summary["pictureUrl"] = dmValueText(dmFirstField(row, {"PictureUrl", "pictureUrl", "avatarUrl"})).toStdString();
    summary["lastMessage"] =
        dmValueText(dmFirstField(row, {"LastMessage", "lastMessage", "lastMessageText"})).toStdString();
    // A missing time and one that cannot be read both end as null.
    summary["lastAt"] = isoOrNull(lastAt ? normalizeConversationTimestamp(*lastAt) : std::nullopt);
    summary["lastOutgoing"] = anyTrue(row, {"LastMessageOutgoing", "lastMessageOutgoing", "lastOutgoing"});
    summary["lastVoice"] = anyTrue(row, {"LastMessageVoice", "lastMessageVoice", "lastVoice"});
    summary["unread"] = unread ? DirectMessageRecord::parseInt(*unread) : 0;
    return summary;
}

// Takes the first of these keys that holds an array; one that is present but not an array is
// passed over. No array at all gives an empty list, which the caller treats as an empty page.
std::vector<Json> ConversationListModel::extractConversationPayloadList(const Json& data)
{
    const Json* list = nullptr;
    for (const char* key : {"conversations", "Conversations", "items", "Items", "value", "Value"}) {
        const Json* v = dmField(data, key);
        if (v && v->is_array()) {
            list = v;
            break;
        }
    }
    if (!list)
        return {};
    return std::vector<Json>(list->begin(), list->end());
}

void ConversationListModel::setLoading(bool first, bool more)
{
    // Signals only a real change, so both flags can be cleared freely at the end of a load.
    if (loadingFirst_ == first && loadingMore_ == more)
        return;
    loadingFirst_ = first;
    loadingMore_ = more;
    emit loadingChanged();
}

QCoro::Task<> ConversationListModel::loadPreviousChats(bool reset)
{
    return doLoadPage(QPointer(this), reset);
}

// Loads one page and merges it into the list. With reset the paging starts over and the page
// replaces the list; without it the page is added to what is shown.
QCoro::Task<> ConversationListModel::doLoadPage(QPointer<ConversationListModel> self, bool reset)
{
    if (!self || self->session_.currentUserId.isEmpty())
        co_return;
    if (reset) {
        self->offset_ = 0;
        self->hasMore_ = true;
        self->totalCount_ = 0;
        self->serverRows_ = 0;
    }
    // The loading flags double as a lock: a call that comes while a page is on its way returns
    // without asking again.
    if (!self->hasMore_ || self->loadingFirst_ || self->loadingMore_)
        co_return;
    // Set before the first wait, so no second call can slip in between the check and the request.
    self->setLoading(reset, !reset);
    const QString userId = self->session_.currentUserId;
    const int from = self->offset_;
    ApiRequestOptions options;
    // Both ends of the range count: with a page size of 20 and an offset of 40 this asks for 40 to
    // 59.
    options.query = {{QStringLiteral("userId"), userId},
                     {QStringLiteral("from"), QString::number(from)},
                     {QStringLiteral("to"), QString::number(from + kPageSize - 1)}};
    std::optional<Json> data;
    std::exception_ptr failure;
    try {
        const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/DirectMessage/conversations"), options);
        data = answer.dataOrEmpty();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The offset and the shown rows stay as they were, and the loading flags are cleared, so the
    // same page can be asked for again.
    if (failure || !data) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to load conversations: ") +
                   describeConversationListFailure(failure));
        MessageService::show(QString::fromLatin1(kRefreshFailed));
        if (reset && self->conversations_.empty())
            self->setConversations({});
        self->setLoading(false, false);
        co_return;
    }
    const Json* totalValue = dmFirstField(*data, {"total", "totalCount", "Total"});
    const int total = int(totalValue ? DirectMessageRecord::parseInt(*totalValue) : 0);
    // The page asked for and no more: a server that answers more rows
    // (thousands) must not cost their merge.
    std::vector<Json> page;
    // Entries that are not objects or have no peer are skipped and do not fill up the page.
    for (const Json& raw : extractConversationPayloadList(*data)) {
        if (int(page.size()) >= kPageSize)
            break;
        if (!raw.is_object())
            continue;
        Json row = mapConversation(raw);
        const QString peer = userIdOf(row).trimmed();
        if (peer.isEmpty())
            continue;
        row["displayName"] = self->resolveConversationDisplayName(peer, textOf(row, "displayName")).toStdString();
        page.push_back(std::move(row));
    }

    // A reset starts from nothing, so peers missing from the first page leave the list when the
    // result is applied.
    std::vector<Json> rows = reset ? std::vector<Json>() : self->conversations_;
    QHash<QString, std::size_t> listed;
    listed.reserve(qsizetype(rows.size() + page.size()));
    // Filled from the end so that the first row of a peer wins, as in rowOf.
    for (std::size_t i = rows.size(); i-- > 0;)
        listed.insert(userIdOf(rows[i]), i);
    for (const Json& row : page) {
        // A peer already listed (an earlier page, an interaction) is merged,
        // never listed twice.
        const QString peer = userIdOf(row);
        const auto same = listed.constFind(peer);
        if (same == listed.constEnd()) {
            // Indexed as it is added, so a peer that occurs twice within this page is merged as
            // well.
            listed.insert(peer, rows.size());
            rows.push_back(row);
        } else {
            rows[*same] = mergeConversationInteraction(rows[*same], row);
        }
        // The higher count wins, so an answer that is behind cannot lower what was counted here: 3
        // here and 1 from the server stays 3, 0 here and 2 from the server becomes 2.
        self->unreadCounts_.insert(peer,
                                   std::max(self->unreadCounts_.value(peer, 0),
                                            int(DirectMessageRecord::parseInt(row.value("unread", Json(0))))));
    }
    self->setConversations(std::move(rows));
    self->offset_ += int(page.size());
    self->serverRows_ += int(page.size());
    self->totalCount_ = total;
    // With a known total, more remains while fewer rows than that have come: 40 of 45 means yes.
    // Without one, a full page hints at more and a short page ends the paging.
    self->hasMore_ = total >= 1 ? self->serverRows_ < total : int(page.size()) >= kPageSize;
    self->updateGlobalUnreadCount();
    // Saves the rows of this page as the server gave them, apart from their resolved names, and
    // not the whole merged list.
    self->persistConversationList(page);
    self->setLoading(false, false);
}

// --- connections and contacts ----------------------------------------------------

Json ConversationListModel::mapConnection(const ConnectionListItem& item)
{
    const auto text = [](const std::optional<QString>& v) { return v.value_or(QString()).toStdString(); };
    // Builds the same six fields that the cached contacts carry, so setConnections can take either
    // source. Missing optional values become empty strings.
    return Json{{"userId", item.user.userId.toStdString()}, {"email", text(item.user.email)},
                {"firstName", text(item.user.firstName)},   {"lastName", text(item.user.lastName)},
                {"pictureUrl", text(item.user.pictureUrl)}, {"status", item.status.toStdString()}};
}

QCoro::Task<> ConversationListModel::loadAllConnections()
{
    return doLoadConnections(QPointer(this));
}

QCoro::Task<> ConversationListModel::doLoadConnections(QPointer<ConversationListModel> self)
{
    if (!self)
        co_return;
    QList<ConnectionListItem> items;
    bool failed = false;
    try {
        items = co_await ConnectionsApi::list(QStringLiteral("connected"));
    } catch (...) {
        failed = true;
    }
    // A failed request is dropped silently and leaves the present connections as they are.
    if (failed || !self)
        co_return;
    std::vector<Json> people;
    for (const ConnectionListItem& item : items) {
        Json person = mapConnection(item);
        if (!userIdOf(person).isEmpty())
            people.push_back(std::move(person));
    }
    // Passed as a copy, because the same people are moved into the cache further down.
    self->setConnections(people);
    // Must come after setConnections, since the names are looked up in the new people.
    self->refreshConversationDisplayNames();
    const QString owner = self->session_.currentUserId;
    if (owner.isEmpty())
        co_return;
    ChatLocalDb& db = self->session_.db;
    std::exception_ptr failure;
    try {
        co_await db.saveContacts(owner, std::move(people));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] Failed to cache connections: ") +
                   describeConversationListFailure(failure));
}

QCoro::Task<> ConversationListModel::loadUserContacts()
{
    return doLoadContacts(QPointer(this));
}

QCoro::Task<> ConversationListModel::doLoadContacts(QPointer<ConversationListModel> self)
{
    if (!self || self->session_.currentUserId.isEmpty())
        co_return;
    std::optional<ContactsPage> page;
    try {
        page = co_await ContactsService::getContacts(self->session_.currentUserId);
    } catch (...) {
        page.reset();
    }
    // On failure the contacts loaded earlier stay.
    if (self && page)
        self->userContacts_ = std::move(page->contacts);
}

std::optional<Json> ConversationListModel::connectionToConversation(const Json& person)
{
    // A person without an id cannot become a row, and the callers must handle the empty result.
    const QString userId = userIdOf(person);
    if (userId.isEmpty())
        return std::nullopt;
    // The last resort is the id, which is known not to be empty here, so the row always has a
    // display name.
    QString display = textOf(person, "displayName");
    if (display.isEmpty())
        display = fullName(person);
    if (display.isEmpty())
        display = textOf(person, "email");
    if (display.isEmpty())
        display = userId;
    return Json{{"userId", userId.toStdString()},
                {"displayName", display.toStdString()},
                {"email", textOf(person, "email").toStdString()},
                {"pictureUrl", textOf(person, "pictureUrl").toStdString()},
                {"lastMessage", ""},
                {"lastAt", nullptr},
                {"lastOutgoing", false},
                {"lastVoice", false}};
}

std::optional<Json> ConversationListModel::buildConversationEntry(const Json& person, std::optional<QDateTime> lastAt,
                                                                  const QString& lastMessage, bool lastOutgoing)
{
    // Starts from the plain connection row and lays the last interaction over it. Arguments go
    // before the person's own fields, which fill in when no text or time is given.
    std::optional<Json> row = connectionToConversation(person);
    if (!row)
        return std::nullopt;
    (*row)["pictureUrl"] = dmValueText(dmFirstField(person, {"pictureUrl", "avatarUrl"})).toStdString();
    (*row)["lastMessage"] = (lastMessage.isEmpty() ? textOf(person, "lastMessage") : lastMessage).toStdString();
    // The key is tested before person["lastAt"] is read, because indexing a const JSON object with
    // a missing key is undefined behaviour.
    const std::optional<QDateTime> at =
        lastAt ? lastAt : (dmField(person, "lastAt") ? normalizeConversationTimestamp(person["lastAt"]) : std::nullopt);
    (*row)["lastAt"] = isoOrNull(at);
    (*row)["lastOutgoing"] = lastOutgoing || anyTrue(person, {"lastOutgoing"});
    (*row)["lastVoice"] = anyTrue(person, {"lastVoice"});
    return row;
}

// --- changes from the chat ---------------------------------------------------------

void ConversationListModel::ensureConversationEntry(const Json& person, std::optional<QDateTime> lastAt,
                                                    const QString& lastMessage, bool lastOutgoing, Unread unread)
{
    // Adds or updates the row of a person, for instance when a chat is opened: the entry is built,
    // merged with the listed row, placed and saved.
    const std::optional<Json> entry = buildConversationEntry(person, lastAt, lastMessage, lastOutgoing);
    if (!entry)
        return;
    const QString peer = userIdOf(*entry);
    const Json* existing = conversationOf(peer);
    // The merge makes its own copy, so it does not matter that placing the row invalidates the
    // existing pointer. A new peer is merged with null.
    const Json merged = mergeConversationInteraction(existing ? *existing : Json(nullptr), *entry);
    // Done before the row is placed, so a view that reads the row on its signal already sees 0.
    if (unread == Unread::reset)
        unreadCounts_.insert(peer, 0);
    // Last among rows of its time, as when it was appended and sorted.
    placeConversation(merged, true);
    persistConversationEntry(merged);
}

void ConversationListModel::upsertConversationFromMessage(const QString& peerId, const Json& message)
{
    if (peerId.isEmpty())
        return;
    const Json* existing = conversationOf(peerId);
    const Json* person = personOf(peerId);
    // Empty for a peer who is not a connection; the row then lives on what it knew before.
    const std::optional<Json> connection = person ? connectionToConversation(*person) : std::nullopt;
    // Names come from the connection; without one the row keeps what it knew.
    const auto kept = [&](const char* key, const QString& fallback) {
        // The order is connection, then the listed row, then the fallback, so a renamed connection
        // shows its new name with the next message.
        if (connection && !textOf(*connection, key).isEmpty())
            return textOf(*connection, key);
        if (existing && !textOf(*existing, key).isEmpty())
            return textOf(*existing, key);
        return fallback;
    };
    const std::optional<QDateTime> at = dmParseIsoDateTime(textOf(message, "timestamp"));
    Json row = Json::object();
    row["userId"] = peerId.toStdString();
    row["displayName"] = kept("displayName", peerId).toStdString();
    row["email"] = kept("email", {}).toStdString();
    row["pictureUrl"] = kept("pictureUrl", {}).toStdString();
    row["lastMessage"] = textOf(message, "body").toStdString();
    // A message whose timestamp cannot be read is dated now by the app clock, so the row still
    // sorts by a real time.
    row["lastAt"] = isoOf(at ? *at : Clock::instance().now().toLocalTime()).toStdString();
    // The check for a signed-in user matters: without it, an empty user id would equal an empty
    // sender and the message would pass as our own.
    row["lastOutgoing"] = !session_.currentUserId.isEmpty() && textOf(message, "from") == session_.currentUserId;
    row["lastVoice"] = textOf(message, "type") == QLatin1String("voice");
    // Carried over as it was; a new message does not raise the count here. That is done through
    // setUnreadCount.
    row["unread"] = existing && dmField(*existing, "unread") ? (*existing)["unread"] : Json(0);
    placeConversation(row);
    persistConversationEntry(row);
}

// Resolves the names again and applies them, so just the rows whose name changed are repainted. A
// peer without a connection keeps its name, because the current one is the fallback.
void ConversationListModel::refreshConversationDisplayNames()
{
    if (conversations_.empty())
        return;
    std::vector<Json> rows = conversations_;
    for (Json& row : rows)
        row["displayName"] = resolveConversationDisplayName(userIdOf(row), textOf(row, "displayName")).toStdString();
    // Given a copy, because the rows are moved into the cache afterwards.
    applyConversations(rows);
    emit renamed();
    persistConversationList(std::move(rows));
}

void ConversationListModel::forgetServerRow()
{
    // One row fewer on the server moves the later ones up by one. After 20 rows, the one that
    // stood at 20 is now at 19, so the next page starts there and does not skip it. Neither number
    // goes below 0.
    totalCount_ = std::max(0, totalCount_ - 1);
    if (offset_ > 0)
        --offset_;
}

// Puts the given row in as it is, without merging it with the listed one, and leaves the cache
// alone. A peer not listed yet is added.
void ConversationListModel::replaceConversation(const Json& summary)
{
    const QString peer = userIdOf(summary);
    if (peer.isEmpty())
        return;
    placeConversation(summary);
}

// Takes out the peer's row and its unread count. The cache and the badge are not touched here, so
// the total follows with the next updateGlobalUnreadCount.
void ConversationListModel::removeConversation(const QString& peerId)
{
    std::vector<Json> rows;
    for (const Json& row : conversations_) {
        if (userIdOf(row) != peerId)
            rows.push_back(row);
    }
    unreadCounts_.remove(peerId);
    applyConversations(std::move(rows));
}

// --- unread counts -----------------------------------------------------------------

void ConversationListModel::setUnreadCount(const QString& userId, int count)
{
    // Clamped at 0, so a count taken down too often cannot pull the badge sum down. A peer without
    // a row is counted too, but has nothing to repaint. The badge itself waits for
    // updateGlobalUnreadCount.
    unreadCounts_.insert(userId, std::max(0, count));
    const int row = rowOf(userId);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {UnreadRole});
}

void ConversationListModel::updateGlobalUnreadCount()
{
    // Sums over all counted peers, including those whose row is not loaded.
    int sum = 0;
    for (int n : std::as_const(unreadCounts_))
        sum += n;
    UnreadService::instance().setDmCount(sum);
}

// --- search and the cache ------------------------------------------------------------

std::vector<Json> ConversationListModel::filteredConversations() const
{
    // A query of spaces alone counts as none and gives the whole list. Otherwise the text may
    // stand anywhere in the name, email or id, regardless of case.
    const QString query = searchQuery_.trimmed().toLower();
    if (query.isEmpty())
        return conversations_;
    std::vector<Json> hits;
    for (const Json& row : conversations_) {
        if (textOf(row, "displayName").toLower().contains(query) || textOf(row, "email").toLower().contains(query) ||
            userIdOf(row).toLower().contains(query))
            hits.push_back(row);
    }
    return hits;
}

namespace {

// A free function with its own copies of owner and rows, so the save can finish after the model is
// gone. It needs only the database to stay alive.
QCoro::Task<> saveRows(ChatLocalDb& db, QString owner, std::vector<Json> rows)
{
    std::exception_ptr failure;
    try {
        co_await db.saveConversations(owner, std::move(rows));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to cache conversations list: ") +
                   describeConversationListFailure(failure));
}

QCoro::Task<> saveRow(ChatLocalDb& db, QString owner, Json row)
{
    std::exception_ptr failure;
    try {
        co_await db.saveConversation(owner, std::move(row));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to cache conversation: ") +
                   describeConversationListFailure(failure));
}

}  // namespace

void ConversationListModel::persistConversationList(std::vector<Json> rows)
{
    // An empty list writes nothing, so this cannot be used to clear the cache.
    if (session_.currentUserId.isEmpty() || rows.empty())
        return;
    // Not awaited: the caller goes on at once, and the list on screen does not depend on the
    // write.
    spawnGuarded(saveRows(session_.db, session_.currentUserId, std::move(rows)), QStringLiteral("messages.cache"));
}

void ConversationListModel::persistConversationEntry(const Json& row)
{
    if (session_.currentUserId.isEmpty() || userIdOf(row).isEmpty())
        return;
    spawnGuarded(saveRow(session_.db, session_.currentUserId, row), QStringLiteral("messages.cache"));
}

}  // namespace casoru::messages
