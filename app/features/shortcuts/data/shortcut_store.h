#pragma once
// The signed-in user's shortcuts, kept in the per-user app data cache under
// "shortcuts:<user id>" as {"items": [shortcut, ...]} in list order.
//
//   ShortcutStore& store = ShortcutStore::instance();
//   QList<UserShortcut> mine = co_await store.load(true);   // read again
//   co_await store.upsert(edited);                          // in place or last
//   connect(&store, &ShortcutStore::shortcutsChanged, ...); // screens follow it
//
// Writes run one after another in the order they were asked for, each on the
// list the previous one left, so a reorder that is not waited for and a
// delete right after it both survive. Signed out, loading answers an empty
// list and forgets whose list was loaded; writes do nothing.

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/features/shortcuts/data/user_shortcut.h"

namespace casoru {

class ShortcutStore : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<QCoro::Task<>(QList<UserShortcut>)>;

    explicit ShortcutStore(QObject* parent = nullptr);
    ~ShortcutStore() override;
    static ShortcutStore& instance();

    // The list of the user loaded last (empty at first).
    const QList<UserShortcut>& shortcuts() const { return shortcuts_; }
    QString loadedUserId() const { return loadedUserId_; }
    // Called with the new list after every write and waited for; its
    // failures are ignored. One listener; a new one replaces the old.
    void setOnChanged(Listener listener) { onChanged_ = std::move(listener); }
    bool hasOnChanged() const { return bool(onChanged_); }

    QCoro::Task<QList<UserShortcut>> load(bool force = false);
    QCoro::Task<std::optional<UserShortcut>> byId(QString id);
    QCoro::Task<> upsert(UserShortcut shortcut);
    QCoro::Task<> reorder(QList<UserShortcut> list);
    QCoro::Task<> remove(QString id);
    // "sc_" + the first free number from the count of distinct ids + 1, over
    // the list held now.
    QString newId() const;

    static QString cacheKey(const QString& userId) { return QStringLiteral("shortcuts:") + userId; }

signals:
    void shortcutsChanged();
    void turnEnded();

private:
    static QCoro::Task<QString> userId();
    QCoro::Task<> write(std::function<QList<UserShortcut>(QList<UserShortcut>)> change, bool fromStored);
    QCoro::Task<> persist(QString userId, QList<UserShortcut> list);
    void publish(QList<UserShortcut> list);

    QList<UserShortcut> shortcuts_;
    QString loadedUserId_;
    Listener onChanged_;
    quint64 nextTicket_ = 0;
    quint64 serving_ = 0;
};

}  // namespace casoru
