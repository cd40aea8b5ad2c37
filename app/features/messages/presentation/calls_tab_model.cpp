/*
 * Keeps a call history for display that outlives gaps in the store's own list. Each change of the
 * store is merged by id into callLogs_, from which rebuildRows derives the rows: duplicates
 * folded, newest first, filtered by the search. The same merge feeds each peer's newest call to
 * the conversation list. Deletes must take ids out of both callLogs_ and the store's cache,
 * because a record left in either one stays or comes back. Coroutines that use the model after a
 * wait hold a QPointer to it, while the store, the conversation list and the call source are plain
 * references that must outlive it.
 */
#include "app/features/messages/presentation/calls_tab_model.h"

#include <QHash>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/call_source.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/observability/message_service.h"
#include "app/services/call_history_store.h"
#include "app/services/calls/call_api.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru::messages {
namespace {

using CallsTabJson = nlohmann::ordered_json;

// Comparing by peer and time needs both values; without this test, records that lack a peer or a
// start could be taken for one call.
bool callsTabPlaceable(const CallHistoryLog& log)
{
    return !log.peerId.isEmpty() && log.startedAt.isValid();
}

void callsTabSortNewestFirst(QList<CallHistoryLog>& logs)
{
    // The sort is stable, so records with the same start keep their order and rows do not swap
    // places between rebuilds.
    std::stable_sort(logs.begin(), logs.end(),
                     [](const CallHistoryLog& a, const CallHistoryLog& b) { return a.startedAt > b.startedAt; });
}

// A null person, a value that is not an object, a missing key and a value that is not a string all
// give an empty string, so callers can pass the result of personOf unchecked.
QString callsTabPersonText(const CallsTabJson* person, const char* key)
{
    if (!person || !person->is_object())
        return {};
    const auto it = person->find(key);
    if (it == person->end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

// As a coroutine, it stores anything refresh() throws, even before its first wait, in the returned
// task, where ignoreFailure can deal with it.
QCoro::Task<> callsTabRefreshOrThrow(CallHistoryStore& store)
{
    co_await store.refresh();
}

QCoro::Task<> callsTabStartOrThrow(CallSource& calls, QString peerId, bool video)
{
    co_await calls.startCall(std::move(peerId), video);
}

// Why the call could not start; empty when it did (or the engine refused
// it with a notice of its own).
struct CallsTabStart {
    QString failure;
};

// Turns an exception into text, so placeCall can branch on a plain value. The peer id is taken by
// value because the coroutine's frame must own it across the wait.
QCoro::Task<CallsTabStart> callsTabStart(CallSource& calls, QString peerId, bool video)
{
    CallsTabStart out;
    try {
        co_await callsTabStartOrThrow(calls, std::move(peerId), video);
    } catch (...) {
        out.failure = describeException(std::current_exception());
    }
    co_return out;
}

}  // namespace

CallsTabModel::CallsTabModel(CallHistoryStore& store, ConversationListModel& people, CallSource& calls, QObject* parent)
    : QAbstractListModel(parent), store_(store), people_(people), calls_(calls)
{
    // Only later changes are heard: nothing is read from the store here, so the model stays empty
    // until the store's first signal or a direct call of handleHistoryUpdate.
    connect(&store_, &CallHistoryStore::changed, this, &CallsTabModel::handleHistoryUpdate);
}

bool CallsTabModel::areDuplicates(const CallHistoryLog& a, const CallHistoryLog& b)
{
    if (!callsTabPlaceable(a) || !callsTabPlaceable(b))
        return false;
    // The distance is absolute, so the order of the arguments does not matter: starts 4000 ms
    // apart match, 4001 ms do not. The call kind is not compared, so a voice and a video record
    // can be one call.
    return a.peerId == b.peerId && a.outgoing == b.outgoing &&
        std::llabs(a.startedAt.msecsTo(b.startedAt)) <= kDuplicateWindowMs;
}

// The tests run from most to least important and the first difference decides. The result refers
// to one of the two arguments, so it must be used or copied while both still exist.
const CallHistoryLog& CallsTabModel::prefer(const CallHistoryLog& kept, const CallHistoryLog& candidate)
{
    const bool keptPeer = !kept.peerId.isEmpty(), candidatePeer = !candidate.peerId.isEmpty();
    if (keptPeer != candidatePeer)
        return keptPeer ? kept : candidate;
    const bool keptMail = !kept.peerEmail.trimmed().isEmpty(), candidateMail = !candidate.peerEmail.trimmed().isEmpty();
    if (keptMail != candidateMail)
        return keptMail ? kept : candidate;
    if (kept.isVideo != candidate.isVideo)
        return kept.isVideo ? kept : candidate;
    // A missing duration counts as 0, so it ties with a recorded zero and the start time decides.
    const qint64 keptLength = kept.duration.value_or(0), candidateLength = candidate.duration.value_or(0);
    if (keptLength != candidateLength)
        return keptLength > candidateLength ? kept : candidate;
    // A full tie goes to the candidate. In handleHistoryUpdate that is the store's copy, which is
    // how a changed outcome or label replaces the one held here.
    return kept.startedAt > candidate.startedAt ? kept : candidate;
}

QList<CallHistoryLog> CallsTabModel::removeDuplicates(const QList<CallHistoryLog>& logs)
{
    QList<CallHistoryLog> result;
    // Maps an id to its index in result. The indexes hold because result only grows inside the
    // loop; the sort has to wait until the end, since it would make them wrong.
    QHash<QString, qsizetype> slotOfId;
    for (const CallHistoryLog& log : logs) {
        if (!log.id.isEmpty()) {
            const auto known = slotOfId.constFind(log.id);
            if (known != slotOfId.cend()) {
                // The same record again: its row shows the preferred copy.
                result[*known] = prefer(result[*known], log);
                continue;
            }
        }
        qsizetype slot = -1;
        // Each record is compared with what a row shows now, not with everything merged into it.
        // Otherwise equal records at 8 s, 4 s and 0 s give two rows: 4 s joins 8 s, which stays as
        // the later start, and 0 s is then 8000 ms away.
        for (qsizetype i = 0; i < result.size(); ++i) {
            if (areDuplicates(result[i], log)) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            result.push_back(log);
            slot = result.size() - 1;
        } else {
            result[slot] = prefer(result[slot], log);
        }
        // The id is noted even when its record lost to the one shown, so another copy of it goes
        // to the same row instead of starting a new one.
        if (!log.id.isEmpty())
            slotOfId.insert(log.id, slot);
        if (!result[slot].id.isEmpty())
            slotOfId.insert(result[slot].id, slot);
    }
    callsTabSortNewestFirst(result);
    return result;
}

QString CallsTabModel::previewText(const CallHistoryLog& log)
{
    const QString kind = log.isVideo ? QStringLiteral("Video call") : QStringLiteral("Voice call");
    // The direction wins over the outcome: an outgoing call reads "Outgoing" even when it was
    // missed. The outcome is compared as written, unlike in isAnswered.
    if (log.outgoing || log.outcome != QLatin1String("missed"))
        return (log.outgoing ? QStringLiteral("Outgoing") : QStringLiteral("Incoming")) + QLatin1Char(' ') + kind;
    return QStringLiteral("Missed ") + kind;
}

QString CallsTabModel::subtitle(const CallHistoryLog& log)
{
    const QDateTime local = log.startedAt.toLocalTime();
    QString out = QLocale().toString(local.date(), QStringLiteral("MMM d")) + QStringLiteral(" • ") +
        local.time().toString(QStringLiteral("HH:mm"));
    const qint64 seconds = log.duration.value_or(0);
    if (seconds < 1)
        return out;
    if (seconds < 60)
        return out + QStringLiteral(" • %1s").arg(seconds);
    // Minutes are not split into hours: 3725 seconds give 3725 / 60 = 62 and 3725 % 60 = 5, so
    // "62m 5s".
    return out + QStringLiteral(" • %1m %2s").arg(seconds / 60).arg(seconds % 60);
}

bool CallsTabModel::isAnswered(const CallHistoryLog& log)
{
    const QString o = log.outcome.toLower();
    return o == QLatin1String("connected") || o == QLatin1String("ended");
}

QList<CallHistoryLog> CallsTabModel::collectGroup(const CallHistoryLog& row) const
{
    // The store's list stands in only while the screen's copy is empty.
    const QList<CallHistoryLog>& source = callLogs_.isEmpty() ? store_.logs() : callLogs_;
    QList<CallHistoryLog> group;
    QSet<QString> seen;
    for (const CallHistoryLog& log : source) {
        // Records without an id are left out because deleteGroup can only delete by id.
        if (log.id.isEmpty() || seen.contains(log.id))
            continue;
        if (log.id == row.id || areDuplicates(log, row)) {
            seen.insert(log.id);
            group.push_back(log);
        }
    }
    // The row may have left the source since it was shown; adding it keeps its own id among those
    // to delete.
    if (!row.id.isEmpty() && !seen.contains(row.id))
        group.push_back(row);
    return group;
}

void CallsTabModel::setSearchQuery(const QString& query)
{
    if (query == searchQuery_)
        return;
    searchQuery_ = query;
    rebuildRows();
}

void CallsTabModel::rebuildRows()
{
    // The count must be set before searchAvailable() is asked, since that reads it. The stored
    // query is ignored, not cleared, below 10 merged rows: a delete that leaves 9 shows them all,
    // and the filter returns with the tenth.
    const QList<CallHistoryLog> merged = removeDuplicates(callLogs_);
    mergedCount_ = static_cast<int>(merged.size());
    const QString query = searchAvailable() ? searchQuery_.trimmed().toLower() : QString();
    beginResetModel();
    rows_.clear();
    for (const CallHistoryLog& log : merged) {
        if (query.isEmpty() || log.peerLabel.toLower().contains(query) || log.peerEmail.toLower().contains(query))
            rows_.push_back(log);
    }
    endResetModel();
    // Sent after the reset is complete, so bindings that read count or searchVisible see the new
    // rows.
    emit changed();
}

void CallsTabModel::handleHistoryUpdate()
{
    const QList<CallHistoryLog>& incoming = store_.logs();
    // An empty update never clears what is shown.
    if (incoming.isEmpty() && !callLogs_.isEmpty())
        return;
    QList<CallHistoryLog> merged;
    QHash<QString, qsizetype> slotOfId;
    // Records without an id are not carried over from the old copy. Nothing identifies them, so
    // they would pile up with each update; the store's current ones are appended further down
    // instead.
    for (const CallHistoryLog& log : std::as_const(callLogs_)) {
        if (log.id.isEmpty() || slotOfId.contains(log.id))
            continue;
        slotOfId.insert(log.id, merged.size());
        merged.push_back(log);
    }
    QList<CallHistoryLog> withoutId;
    for (const CallHistoryLog& log : incoming) {
        if (log.id.isEmpty()) {
            withoutId.push_back(log);
            continue;
        }
        const auto known = slotOfId.constFind(log.id);
        if (known != slotOfId.cend()) {
            // The store's record is passed as the candidate, so it wins when the two are otherwise
            // equal.
            merged[*known] = prefer(merged[*known], log);
        } else {
            slotOfId.insert(log.id, merged.size());
            merged.push_back(log);
        }
    }
    merged.append(withoutId);
    if (merged.isEmpty() && !callLogs_.isEmpty())
        return;
    callsTabSortNewestFirst(merged);
    callLogs_ = std::move(merged);
    rebuildRows();
    emit historyChanged();
    // Merged from the full copy and not taken from rows_, so a search in progress does not keep
    // peers from getting their preview.
    updatePreviews(removeDuplicates(callLogs_));
}

void CallsTabModel::updatePreviews(const QList<CallHistoryLog>& merged)
{
    QSet<QString> done;
    for (const CallHistoryLog& log : merged) {
        // The list is newest first, so the first record met for a peer is its latest call and the
        // later ones are skipped.
        if (log.peerId.isEmpty() || done.contains(log.peerId))
            continue;
        done.insert(log.peerId);
        const CallsTabJson* person = people_.personOf(log.peerId);
        std::optional<CallsTabJson> summary;
        if (person && person->is_object() && !person->empty())
            summary = ConversationListModel::connectionToConversation(*person);
        // A peer who is unknown, or whose entry yields no conversation, still gets one, built from
        // the id and label in the call record.
        if (!summary)
            summary = CallsTabJson{{"userId", log.peerId.toStdString()}, {"displayName", log.peerLabel.toStdString()}};
        // A call changes the preview, never the peer's unread count.
        people_.ensureConversationEntry(*summary, log.startedAt, previewText(log), log.outgoing,
                                        ConversationListModel::Unread::keep);
    }
}

QCoro::Task<> CallsTabModel::loadStoredCallHistory()
{
    co_await ignoreFailure(callsTabRefreshOrThrow(store_));
}

void CallsTabModel::scheduleRefresh()
{
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    // The first request starts the timer and later ones do not push it back: requests at 0, 300
    // and 600 ms give one reload at 700 ms. The flag falls before the reload begins, so a request
    // during it schedules another.
    Clock::singleShot(kRefreshCoalesceMs, this, [this] {
        refreshScheduled_ = false;
        spawnGuarded(ignoreFailure(callsTabRefreshOrThrow(store_)), QStringLiteral("calls.refresh"));
    });
}

void CallsTabModel::handleOverscroll(double overscrollPx)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // distances.
    if (!(overscrollPx > 0))
        return;
    // Once armed, the search stays armed, as nothing here resets pullArmed_. The rebuild sends
    // changed(), which makes searchVisible be read again.
    if (searchAvailable() && overscrollPx >= kArmSearchPx && !pullArmed_) {
        pullArmed_ = true;
        rebuildRows();
    }
    // Checked after arming, so a single report of 95 px both shows the search and reloads. A list
    // that is not armed does not reload, however far it is pulled.
    if (pullArmed_ && overscrollPx >= kReloadPx)
        spawnGuarded(refreshViaPull(), QStringLiteral("calls.pull"));
}

QCoro::Task<> CallsTabModel::refreshViaPull()
{
    // One pull reports many distances, each of which may call this; the flag lets only one reload
    // run at a time.
    if (refreshing_)
        co_return;
    QPointer<CallsTabModel> self(this);
    refreshing_ = true;
    co_await loadStoredCallHistory();
    if (self)
        self->refreshing_ = false;
}

void CallsTabModel::deleteRow(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    // The record is copied into the coroutine, because rows_ can be rebuilt while the deletes are
    // under way.
    spawnGuarded(deleteGroup(rows_[row]), QStringLiteral("calls.delete"));
}

QCoro::Task<> CallsTabModel::deleteGroup(CallHistoryLog log)
{
    QPointer<CallsTabModel> self(this);
    QStringList ids;
    // The ids are collected before the first wait, while the model surely exists and its lists
    // still match the row.
    for (const CallHistoryLog& member : collectGroup(log)) {
        if (!member.id.isEmpty() && !ids.contains(member.id))
            ids.push_back(member.id);
    }
    if (ids.isEmpty())
        co_return;
    // Taken out of the member so that the loop need not go through the model, which may be
    // destroyed between two deletes.
    CallHistoryStore& store = store_;
    QSet<QString> succeeded;
    int failed = 0;
    for (const QString& id : std::as_const(ids)) {
        // Deletes run one after another, and a refused one is counted without stopping the rest.
        const bool ok = co_await store.deleteCallLog(id);
        if (ok)
            succeeded.insert(id);
        else
            ++failed;
    }
    if (!succeeded.isEmpty()) {
        if (self) {
            self->removeFromState(succeeded);
            if (self->afterDeletion_)
                self->afterDeletion_(log.peerId);
        }
        // Runs even when the model is gone, as the server has already dropped these records and
        // the cache must follow.
        store.removeCallLogsFromCache(succeeded);
        if (failed == 0)
            MessageService::show(QStringLiteral("Call log deleted"));
        else
            MessageService::show(QStringLiteral("Deleted %1 of %2 call logs").arg(succeeded.size()).arg(ids.size()));
    } else if (failed > 0) {
        MessageService::show(QStringLiteral("Failed to delete call log"));
    }
}

QCoro::Task<CallsTabModel::Deletion> CallsTabModel::deleteForPeer(QString peerId)
{
    Deletion result;
    if (peerId.isEmpty())
        co_return result;
    // The ids come from both lists, because the screen's copy keeps records the store may no
    // longer list, and the store may hold some not merged yet.
    QSet<QString> ids;
    for (const CallHistoryLog& log : store_.logs()) {
        if (log.peerId == peerId && !log.id.isEmpty())
            ids.insert(log.id);
    }
    for (const CallHistoryLog& log : std::as_const(callLogs_)) {
        if (log.peerId == peerId && !log.id.isEmpty())
            ids.insert(log.id);
    }
    if (ids.isEmpty())
        co_return result;
    QPointer<CallsTabModel> self(this);
    CallHistoryStore& store = store_;
    // Off the screen first, so the rows go even when the server refuses.
    store.removeCallLogsFromCache(ids);
    removeFromState(ids);
    result.total = static_cast<int>(ids.size());
    QStringList ordered(ids.cbegin(), ids.cend());
    // A set has no fixed order; sorting makes the sequence of server requests repeatable.
    ordered.sort();
    for (const QString& id : std::as_const(ordered)) {
        const bool ok = co_await store.deleteCallLog(id);
        // A refusal shows only in the numbers: three ids with one refused give total 3 and deleted
        // 2.
        if (ok)
            ++result.deleted;
    }
    co_return result;
}

// Collects ids as deleteForPeer does but sends nothing to the server and does not wait, so both
// copies are updated by the time the call returns.
QCoro::Task<> CallsTabModel::removeLocallyForPeer(QString peerId)
{
    if (peerId.isEmpty())
        co_return;
    QSet<QString> ids;
    for (const CallHistoryLog& log : store_.logs()) {
        if (log.peerId == peerId && !log.id.isEmpty())
            ids.insert(log.id);
    }
    for (const CallHistoryLog& log : std::as_const(callLogs_)) {
        if (log.peerId == peerId && !log.id.isEmpty())
            ids.insert(log.id);
    }
    if (ids.isEmpty())
        co_return;
    store_.removeCallLogsFromCache(ids);
    removeFromState(ids);
}

void CallsTabModel::removeFromState(const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return;
    const qsizetype before = callLogs_.size();
    callLogs_.removeIf([&](const CallHistoryLog& log) { return ids.contains(log.id); });
    // Ids not held here cause no reset and no signals, so the view keeps its state.
    if (callLogs_.size() == before)
        return;
    rebuildRows();
    emit historyChanged();
}

QString CallsTabModel::displayNameFor(const QString& peerId, const QString& label) const
{
    return ConversationListModel::formatPersonName(people_.personOf(peerId), label);
}

void CallsTabModel::requestCallAt(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    showCallTypeDialog(rows_[row].peerId, rows_[row].peerLabel);
}

void CallsTabModel::showCallTypeDialog(const QString& peerId, const QString& label)
{
    emit callTypeRequested(peerId, displayNameFor(peerId, label));
}

void CallsTabModel::startCall(const QString& peerId, bool video)
{
    spawnGuarded(placeCall(peerId, video), QStringLiteral("calls.start"));
}

QCoro::Task<> CallsTabModel::placeCall(QString peerId, bool video)
{
    QPointer<CallsTabModel> self(this);
    // The pointer belongs to the conversation list, so all fields are copied into the request
    // before the first wait, during which the list may change.
    const CallsTabJson* person = people_.personOf(peerId);
    CallLogCreateRequest request;
    request.peerUserId = peerId;
    request.peerFirstName = callsTabPersonText(person, "firstName");
    request.peerLastName = callsTabPersonText(person, "lastName");
    request.peerEmail = callsTabPersonText(person, "email");
    request.peerPictureUrl = callsTabPersonText(person, "pictureUrl");
    request.callType = video ? QStringLiteral("video") : QStringLiteral("voice");
    request.startedAt = Clock::instance().now().toUTC();
    // The pending entry goes out before the call is placed and is not
    // waited for: the history keeps the attempt even when the engine refuses it.
    spawnGuarded(
        [request]() -> QCoro::Task<> {
            // The request is passed as a parameter rather than captured, so the inner coroutine's
            // own frame holds the copy while the call is in progress.
            co_await ignoreFailure([](CallLogCreateRequest r) -> QCoro::Task<> {
                co_await CallApi::createCallLog(std::move(r));
            }(request));
        },
        QStringLiteral("calls.log"));
    const CallsTabStart started = co_await callsTabStart(calls_, peerId, video);
    if (!started.failure.isEmpty()) {
        MessageService::show(QStringLiteral("Failed to start call: ") + started.failure);
        co_return;
    }
    // The log entry above is not waited for, so half a second passes before the history is read
    // again.
    co_await Clock::sleep(kRefreshAfterStartMs);
    if (!self)
        co_return;
    spawnGuarded(ignoreFailure(callsTabRefreshOrThrow(self->store_)), QStringLiteral("calls.refresh"));
}

void CallsTabModel::secondaryPressed(double x, double y)
{
    menuPosition_ = QPointF(x, y);
}

QPointF CallsTabModel::takeMenuPosition()
{
    // Reading also clears the position, so one press serves one menu; without a stored press the
    // answer is (0, 0).
    const QPointF at = menuPosition_.value_or(QPointF());
    menuPosition_.reset();
    return at;
}

void CallsTabModel::secondaryCancelled()
{
    menuPosition_.reset();
}

int CallsTabModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CallsTabModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const CallHistoryLog& log = rows_[index.row()];
    switch (role) {
    case LogIdRole: return log.id;
    case PeerIdRole: return log.peerId;
    case PeerLabelRole: return log.peerLabel;
    // The name and the picture are looked up at each read instead of being kept in the row, which
    // holds only the call record.
    case NameRole: return displayNameFor(log.peerId, log.peerLabel);
    case PictureUrlRole: return callsTabPersonText(people_.personOf(log.peerId), "pictureUrl");
    case OutgoingRole: return log.outgoing;
    case IsVideoRole: return log.isVideo;
    case AnsweredRole: return isAnswered(log);
    case SubtitleRole: return subtitle(log);
    case CallTipRole: return log.isVideo ? QStringLiteral("Video call") : QStringLiteral("Voice call");
    default: return {};
    }
}

QHash<int, QByteArray> CallsTabModel::roleNames() const
{
    return {{LogIdRole, "logId"},     {PeerIdRole, "peerId"},         {PeerLabelRole, "peerLabel"},
            {NameRole, "name"},       {PictureUrlRole, "pictureUrl"}, {OutgoingRole, "outgoing"},
            {IsVideoRole, "isVideo"}, {AnsweredRole, "answered"},     {SubtitleRole, "subtitle"},
            {CallTipRole, "callTip"}};
}

}  // namespace casoru::messages
