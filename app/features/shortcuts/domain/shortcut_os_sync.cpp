/*
 * Copies the shortcut list out to the home-screen bridge as JSON text. initialize() hands the
 * bridge its group, hooks sync() into the store's change callback and publishes the loaded list
 * once; later changes reach sync() through that callback. setTileShortcut() stands apart and
 * writes two values of its own.
 */
#include "app/features/shortcuts/domain/shortcut_os_sync.h"

#include <nlohmann/json.hpp>

#include "app/core/service_registry.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/platform/home_shortcut_bridge.h"

namespace casoru {

ShortcutOsSync::ShortcutOsSync(ShortcutStore& store, HomeShortcutBridge& bridge, QObject* parent)
    : QObject(parent), store_(store), bridge_(bridge)
{}

ShortcutOsSync& ShortcutOsSync::instance()
{
    return ServiceRegistry::current().get<ShortcutOsSync>();
}

QString ShortcutOsSync::listJson(const QList<UserShortcut>& list)
{
    // Starting from an array makes an empty list come out as [] instead of null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const UserShortcut& s : list) {
        out.push_back({{"id", s.id.toStdString()},
                       {"name", s.name.toStdString()},
                       {"iconKey", s.iconKey.toStdString()},
                       {"colorKey", s.colorKey.toStdString()}});
    }
    return QString::fromStdString(out.dump());
}

QCoro::Task<> ShortcutOsSync::initialize()
{
    if (initialized_)
        co_return;
    // Set before the first await, so a call made while this one is suspended returns at once.
    initialized_ = true;
    try {
        co_await bridge_.setAppGroup(QString::fromLatin1(kAppGroup));
    } catch (...) {
    }
    store_.setOnChanged([this](QList<UserShortcut> list) { return sync(std::move(list)); });
    const QList<UserShortcut> current = co_await store_.load();
    co_await sync(current);
}

QCoro::Task<> ShortcutOsSync::sync(QList<UserShortcut> list)
{
    // The launcher's quick actions stay empty: the app publishes none.
    try {
        co_await bridge_.saveValue(QString::fromLatin1(kListKey), listJson(list));
    } catch (...) {
        // With the list not saved, the panels would have nothing new to draw.
        co_return;
    }
    QStringList panels;
    panels << QStringLiteral("CaSORUShortcutWidgetProvider") << QStringLiteral("CaSORUWidget");
    try {
        co_await bridge_.refresh(std::move(panels));
    } catch (...) {
    }
}

QCoro::Task<> ShortcutOsSync::setTileShortcut(UserShortcut shortcut)
{
    try {
        co_await bridge_.saveValue(QString::fromLatin1(kTileIdKey), shortcut.id);
        co_await bridge_.saveValue(QString::fromLatin1(kTileLabelKey), shortcut.name);
    } catch (...) {
    }
}

}  // namespace casoru
