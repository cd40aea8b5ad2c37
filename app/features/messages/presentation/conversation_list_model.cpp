#include "app/features/messages/presentation/conversation_list_model.h"

#include "app/core/debug_print.h"
#include "app/features/messages/data/conversation_sort.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/services/chat_local_db.h"

namespace casoru::messages {
namespace {

using Json = ConversationListModel::Json;

QString textOf(const Json& map, const char* key)
{
    return dmValueText(dmField(map, key));
}

QString trimmedFirst(const Json& map, std::initializer_list<const char*> keys)
{
    return dmValueText(dmFirstField(map, keys)).trimmed();
}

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

ConversationListModel::ConversationListModel(MessagesSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session)
{}

void ConversationListModel::setConversations(std::vector<Json> conversations)
{
    const int before = count();
    beginResetModel();
    conversations_ = std::move(conversations);
    sortConversationsByLastAt();
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void ConversationListModel::sortConversationsByLastAt()
{
    ::casoru::messages::sortConversationsByLastAt(conversations_);
}

QStringList ConversationListModel::conversationUserIds() const
{
    QStringList ids;
    ids.reserve(count());
    for (const Json& row : conversations_)
        ids << textOf(row, "userId");
    return ids;
}

const Json* ConversationListModel::conversationOf(const QString& userId) const
{
    for (const Json& row : conversations_) {
        if (textOf(row, "userId") == userId)
            return &row;
    }
    return nullptr;
}

const Json* ConversationListModel::personOf(const QString& userId) const
{
    const auto it = peopleById_.constFind(userId);
    return it == peopleById_.constEnd() ? nullptr : &connections_[std::size_t(*it)];
}

void ConversationListModel::setConnections(std::vector<Json> people)
{
    connections_ = std::move(people);
    peopleById_.clear();
    for (std::size_t i = 0; i < connections_.size(); ++i)
        peopleById_.insert(textOf(connections_[i], "userId"), int(i));
}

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
    if (userId.isEmpty())
        return fallback.isEmpty() ? QStringLiteral("Unknown") : fallback;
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
    return doLoadCachedConnections(QPointer(this));
}

QCoro::Task<> ConversationListModel::doLoadCachedConnections(QPointer<ConversationListModel> self)
{
    if (!self)
        co_return;
    const QString owner = self->session_.currentUserId;
    ChatLocalDb& db = self->session_.db;
    std::vector<Json> cached;
    std::exception_ptr failure;
    try {
        cached = co_await db.getContacts(owner);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[UnifiedMessages] Failed to load cached connections: ") + describe(failure));
        co_return;
    }
    std::vector<Json> people;
    for (const Json& row : cached) {
        Json person = Json::object();
        for (const char* key : {"userId", "email", "firstName", "lastName", "pictureUrl", "status"})
            person[key] = textOf(row, key).toStdString();
        if (!person["userId"].get<std::string>().empty())
            people.push_back(std::move(person));
    }
    if (people.empty() || !self)
        co_return;
    self->setConnections(std::move(people));
}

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
        debugPrint(QStringLiteral("[UnifiedMessages] Failed to load cached conversations: ") + describe(failure));
        co_return std::vector<Json>();
    }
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
    default: return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {{UserIdRole, "userId"},
            {DisplayNameRole, "displayName"},
            {LabelRole, "label"},
            {LastMessageRole, "lastMessage"}};
}

}  // namespace casoru::messages
