#include "app/features/shortcuts/presentation/shortcuts_screen_state.h"

#include <QPointer>

#include "app/core/spawn.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/features/shortcuts/domain/shortcut_runner.h"

namespace casoru {

ShortcutsScreenState::ShortcutsScreenState(QObject* parent) : QObject(parent), store_(ShortcutStore::instance())
{
    connect(&store_, &ShortcutStore::shortcutsChanged, this, &ShortcutsScreenState::changed);
}

void ShortcutsScreenState::componentComplete()
{
    if (started_)
        return;
    started_ = true;
    spawnGuarded(load(), QStringLiteral("shortcuts.load"));
}

QCoro::Task<> ShortcutsScreenState::load()
{
    QPointer<ShortcutsScreenState> self(this);
    ShortcutStore& store = store_;
    try {
        co_await store.load(true);
    } catch (...) {
        if (self) {
            loading_ = false;
            emit changed();
        }
        throw;
    }
    if (!self)
        co_return;
    loading_ = false;
    emit changed();
}

QVariantList ShortcutsScreenState::rows() const
{
    QVariantList out;
    for (const UserShortcut& s : store_.shortcuts()) {
        const QString summary = s.summaries(QStringLiteral(" · "));
        out.append(QVariantMap{
            {"id", s.id},
            {"name", s.name},
            {"icon", shortcut_looks::iconFor(s.iconKey)},
            {"color", shortcut_looks::colorTokenFor(s.colorKey)},
            {"accessible", s.accessible},
            {"summary", summary},
            {"cardLabel", QStringLiteral("Shortcut ") + s.name + QStringLiteral(". ") + summary},
            {"runLabel", QStringLiteral("Run ") + s.name},
            {"bigLabel", QStringLiteral("Run ") + s.name + QStringLiteral(". ") + s.summaries(QStringLiteral(". "))},
        });
    }
    return out;
}

void ShortcutsScreenState::run(const QString& id)
{
    for (const UserShortcut& s : store_.shortcuts()) {
        if (s.id == id) {
            spawnGuarded(
                [](UserShortcut shortcut) -> QCoro::Task<> { co_await ShortcutRunner::instance().run(shortcut); }(s),
                QStringLiteral("shortcuts.run"));
            return;
        }
    }
}

void ShortcutsScreenState::move(int from, int to)
{
    QList<UserShortcut> list = store_.shortcuts();
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || from == to)
        return;
    const UserShortcut moved = list.takeAt(from);
    list.insert(to, moved);
    spawnGuarded(store_.reorder(std::move(list)), QStringLiteral("shortcuts.reorder"));
}

void ShortcutsScreenState::remove(const QString& id)
{
    spawnGuarded(store_.remove(id), QStringLiteral("shortcuts.delete"));
}

QString ShortcutsScreenState::deleteTitle(const QString& id) const
{
    for (const UserShortcut& s : store_.shortcuts()) {
        if (s.id == id)
            return QStringLiteral("Delete \"") + s.name + QStringLiteral("\"?");
    }
    return QStringLiteral("Delete shortcut?");
}

}  // namespace casoru
