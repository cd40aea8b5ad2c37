#pragma once
// Keeps the operating system's home-screen shortcut surfaces in step with
// the signed-in user's shortcuts: after set-up every write of the shortcut
// store publishes the new list ("casoru_shortcuts": id, name, icon and
// colour of each, in order) and asks the panels to redraw.
//
//   spawnGuarded(ShortcutOsSync::instance().initialize(), "shortcuts.sync");   // start-up
//   co_await sync.setTileShortcut(shortcut);    // the quick-settings tile
//
// No bridge failure is reported, logged or rethrown: on this desktop, where
// the bridge fails every call, everything completes with no effect.

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include "app/features/shortcuts/data/user_shortcut.h"

namespace casoru {

class HomeShortcutBridge;
class ShortcutStore;

class ShortcutOsSync : public QObject {
    Q_OBJECT
public:
    static constexpr auto kAppGroup = "group.com.casoru.shortcuts";
    static constexpr auto kListKey = "casoru_shortcuts";
    static constexpr auto kTileIdKey = "tile_shortcut_id";
    static constexpr auto kTileLabelKey = "tile_shortcut_label";

    ShortcutOsSync(ShortcutStore& store, HomeShortcutBridge& bridge, QObject* parent = nullptr);
    static ShortcutOsSync& instance();

    // Once per run; a second call does nothing.
    QCoro::Task<> initialize();
    bool isInitialized() const { return initialized_; }
    QCoro::Task<> sync(QList<UserShortcut> list);
    QCoro::Task<> setTileShortcut(UserShortcut shortcut);

    // The text saved under "casoru_shortcuts" for a list.
    static QString listJson(const QList<UserShortcut>& list);

private:
    ShortcutStore& store_;
    HomeShortcutBridge& bridge_;
    bool initialized_ = false;
};

}  // namespace casoru
