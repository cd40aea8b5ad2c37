/*
 * Turns the starred-message entries of the chat cache into list rows for QML. Each reload() takes
 * a new generation number, reads the store as a coroutine and replaces the rows in one model
 * reset, unless a newer read has begun or the model is gone. Titles and subtitles are worked out
 * from the entry when data() asks for them, with names taken from the conversation list. unstar()
 * changes the store alone, so its caller has to call reload() to make the row go.
 */
#include "app/features/messages/presentation/starred_message_model.h"

#include <QStringList>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/conversation_row_text.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/services/chat_local_db.h"

namespace casoru::messages {
namespace {

using Json = StarredMessageModel::Json;

QString describe(const std::exception_ptr& failure)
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

StarredMessageModel::StarredMessageModel(MessagesSession& session, ConversationListModel& names, QObject* parent)
    : QAbstractListModel(parent), session_(session), names_(names)
{}

QString StarredMessageModel::titleOf(const Json& entry) const
{
    const Json* snapshot = dmField(entry, "snapshot");
    // An entry whose snapshot is absent, not an object or empty still gets a row, under the plain
    // title "Message".
    if (!snapshot || !snapshot->is_object() || snapshot->empty())
        return QStringLiteral("Message");
    return messagePreviewText(*snapshot);
}

QString StarredMessageModel::subtitleOf(const Json& entry) const
{
    const QString other = textOf(entry, "otherUserId");
    QStringList parts{names_.resolveConversationDisplayName(other, other)};
    const Json* at = dmField(entry, "starredAt");
    // Without an integer starredAt, in milliseconds since the epoch, the subtitle is the name
    // alone, with no separator after it.
    if (at && at->is_number_integer())
        parts << conversationTimeText(QDateTime::fromMSecsSinceEpoch(at->get<qint64>()));
    return parts.join(QStringLiteral(" • "));
}

void StarredMessageModel::reload()
{
    spawnGuarded(load(), QStringLiteral("messages.starred"));
}

QCoro::Task<> StarredMessageModel::load()
{
    // With two quick reloads on a fresh model the first read carries generation 1 and the second
    // 2; if the first ends later, it finds 1 != 2 and leaves the rows alone.
    return doLoad(QPointer(this), ++generation_);
}

QCoro::Task<> StarredMessageModel::doLoad(QPointer<StarredMessageModel> self, quint64 generation)
{
    if (!self)
        co_return;
    const QString owner = self->session_.currentUserId;
    ChatLocalDb& db = self->session_.db;
    std::vector<Json> rows;
    std::exception_ptr failure;
    if (!owner.isEmpty()) {
        try {
            rows = co_await db.getStarredMessages(owner);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self || generation != self->generation_)
        co_return;
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to read starred messages: ") + describe(failure));
        rows.clear();
    }
    // The old count is kept because the reset replaces entries_: three rows giving way to three
    // others reset the model but emit no countChanged.
    const int before = self->count();
    self->beginResetModel();
    self->entries_ = std::move(rows);
    self->endResetModel();
    if (self->count() != before)
        emit self->countChanged();
    if (!self->loaded_) {
        self->loaded_ = true;
        emit self->loadedChanged();
    }
}

QCoro::Task<bool> StarredMessageModel::unstar(int row)
{
    if (row < 0 || row >= count())
        return []() -> QCoro::Task<bool> { co_return false; }();
    // The id is read from the row before any waiting, so a reload that reorders entries_ meanwhile
    // cannot redirect the removal to another message.
    return doUnstar(QPointer(this), textOf(entries_[std::size_t(row)], "messageId"));
}

QCoro::Task<bool> StarredMessageModel::doUnstar(QPointer<StarredMessageModel> self, QString messageId)
{
    if (!self || messageId.isEmpty())
        co_return false;
    const QString owner = self->session_.currentUserId;
    ChatLocalDb& db = self->session_.db;
    std::exception_ptr failure;
    try {
        co_await db.unstarMessage(owner, messageId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to unstar: ") + describe(failure));
        co_return false;
    }
    // False here means the model went away during the wait; the star's removal from the store has
    // gone through all the same.
    co_return self != nullptr;
}

int StarredMessageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant StarredMessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Json& entry = entries_[std::size_t(index.row())];
    switch (role) {
    case MessageIdRole: return textOf(entry, "messageId");
    case OtherUserIdRole: return textOf(entry, "otherUserId");
    case TitleRole: return titleOf(entry);
    case SubtitleRole: return subtitleOf(entry);
    default: return {};
    }
}

QHash<int, QByteArray> StarredMessageModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {OtherUserIdRole, "otherUserId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"}};
}

}  // namespace casoru::messages
