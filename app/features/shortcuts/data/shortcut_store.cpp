/*
 * Keeps one list of shortcuts in memory and mirrors it to a JSON document for each user. Reads go
 * through load, which answers from memory while the held list belongs to the signed-in user. Each
 * change is passed as a function to write, which queues it by ticket, applies it to the current
 * list and hands the result to persist. Both paths end in publish, so the held list and its signal
 * change together.
 */
#include "app/features/shortcuts/data/shortcut_store.h"

#include <qcoro/qcorosignal.h>

#include "app/core/service_registry.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {

ShortcutStore::ShortcutStore(QObject* parent) : QObject(parent) {}

ShortcutStore::~ShortcutStore() = default;

ShortcutStore& ShortcutStore::instance()
{
    return ServiceRegistry::current().get<ShortcutStore>();
}

// Reads the session afresh on each call, so a change of user is noticed by the next load or write.
// A session without an id gives an empty string, which both treat as signed out.
QCoro::Task<QString> ShortcutStore::userId()
{
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
}

void ShortcutStore::publish(QList<UserShortcut> list)
{
    // Assigned before the signal, so a slot that reads shortcuts() sees the new list.
    shortcuts_ = std::move(list);
    emit shortcutsChanged();
}

namespace {

QList<UserShortcut> itemsOf(const std::optional<AppDataCache::Json>& stored)
{
    QList<UserShortcut> list;
    // A missing or misshapen document counts as an empty list, and entries that are not objects
    // are skipped.
    if (!stored || !stored->is_object())
        return list;
    const auto items = stored->find("items");
    if (items == stored->end() || !items->is_array())
        return list;
    for (const AppDataCache::Json& entry : *items) {
        if (entry.is_object())
            list.append(UserShortcut::fromJson(entry));
    }
    return list;
}

}  // namespace

// Answers copies: GCC 12 moves from a member named in co_return.
QCoro::Task<QList<UserShortcut>> ShortcutStore::load(bool force)
{
    const QString id = co_await userId();
    if (id.isEmpty()) {
        // Forgetting whose list this was too: a later sign-in as the same
        // user must read storage again, not answer (or write back) nothing.
        loadedUserId_.clear();
        publish({});
        co_return QList<UserShortcut>();
    }
    // Memory answers only for the same user; after a switch of account the ids differ and storage
    // is read.
    if (!force && loadedUserId_ == id) {
        QList<UserShortcut> held = shortcuts_;
        co_return held;
    }
    std::optional<AppDataCache::Json> stored = co_await AppDataCache::instance().readJson(cacheKey(id));
    QList<UserShortcut> list = itemsOf(stored);
    loadedUserId_ = id;
    publish(list);
    co_return list;
}

QCoro::Task<std::optional<UserShortcut>> ShortcutStore::byId(QString id)
{
    const QList<UserShortcut> list = co_await load();
    for (const UserShortcut& s : list) {
        if (s.id == id)
            co_return s;
    }
    co_return std::nullopt;
}

QCoro::Task<> ShortcutStore::write(std::function<QList<UserShortcut>(QList<UserShortcut>)> change, bool fromStored)
{
    // One write at a time, in the order asked: each waits for the ones
    // before it, so none works on a list another is about to replace.
    const quint64 ticket = nextTicket_++;
    // The signal wakes all waiters, so each compares its ticket again. With serving_ at 3, ticket
    // 5 sleeps through the end of 3 and goes on after 4.
    while (ticket != serving_)
        co_await qCoro(this, &ShortcutStore::turnEnded);
    std::exception_ptr failure;
    try {
        const QString id = co_await userId();
        if (!id.isEmpty()) {
            QList<UserShortcut> base;
            // load takes no ticket, so awaiting it while holding the turn cannot block. Without
            // fromStored the change receives an empty list.
            if (fromStored)
                base = co_await load();
            co_await persist(id, change(std::move(base)));
        }
    } catch (...) {
        // Held until the turn has been passed on; rethrowing here would leave serving_ behind and
        // every later write waiting.
        failure = std::current_exception();
    }
    ++serving_;
    emit turnEnded();
    if (failure)
        std::rethrow_exception(failure);
}

// Each change is a named local before it is awaited: GCC 12 destroys a
// temporary with captures in an awaited expression twice.
QCoro::Task<> ShortcutStore::upsert(UserShortcut shortcut)
{
    std::function<QList<UserShortcut>(QList<UserShortcut>)> change = [shortcut](QList<UserShortcut> list) {
        for (UserShortcut& s : list) {
            if (s.id == shortcut.id) {
                s = shortcut;
                return list;
            }
        }
        list.append(shortcut);
        return list;
    };
    co_await write(std::move(change), true);
}

QCoro::Task<> ShortcutStore::reorder(QList<UserShortcut> given)
{
    // Ignores its argument: the given list becomes the whole stored list, so an entry left out of
    // it is dropped.
    std::function<QList<UserShortcut>(QList<UserShortcut>)> change = [given](QList<UserShortcut>) { return given; };
    co_await write(std::move(change), false);
}

QCoro::Task<> ShortcutStore::remove(QString id)
{
    std::function<QList<UserShortcut>(QList<UserShortcut>)> change = [id](QList<UserShortcut> list) {
        list.removeIf([&](const UserShortcut& s) { return s.id == id; });
        return list;
    };
    co_await write(std::move(change), true);
}

QCoro::Task<> ShortcutStore::persist(QString userId, QList<UserShortcut> list)
{
    AppDataCache::Json items = AppDataCache::Json::array();
    for (const UserShortcut& s : list)
        items.push_back(s.toJson());
    AppDataCache::Json doc = AppDataCache::Json::object();
    doc["items"] = std::move(items);
    // Stored before memory changes, so if this throws, the held list and its owner stay as they
    // were.
    co_await AppDataCache::instance().writeJson(cacheKey(userId), std::move(doc));
    loadedUserId_ = userId;
    publish(list);
    if (onChanged_) {
        try {
            // The turn is still held here, so a listener must not await a write on this store:
            // that write would wait for this one to end.
            co_await onChanged_(list);
        } catch (...) {
        }
    }
}

QString ShortcutStore::newId() const
{
    QSet<QString> ids;
    for (const UserShortcut& s : shortcuts_)
        ids.insert(s.id);
    // With sc_1 and sc_3 held, n starts at 3, which is taken, so the answer is sc_4. The id is not
    // reserved: a second call before the shortcut is stored answers the same one.
    qsizetype n = ids.size() + 1;
    while (ids.contains(QStringLiteral("sc_") + QString::number(n)))
        ++n;
    return QStringLiteral("sc_") + QString::number(n);
}

}  // namespace casoru
