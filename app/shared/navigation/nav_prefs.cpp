#include "app/shared/navigation/nav_prefs.h"

#include <QQmlEngine>

#include <algorithm>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"
#include "app/shared/navigation/nav_registry.h"

namespace casoru {

NavPrefs& NavPrefs::instance()
{
    return ServiceRegistry::current().get<NavPrefs>();
}

QStringList NavPrefs::defaultPins()
{
    return {QStringLiteral("/dashboard/devices"), QStringLiteral("/dashboard/cameras"),
            QStringLiteral("/dashboard/messages"), QStringLiteral("/dashboard/configuration")};
}

void NavPrefs::load()
{
    NavPrefs& p = instance();
    if (p.loaded_)
        return;
    // Set first: a failed read is not retried in this process.
    p.loaded_ = true;
    try {
        const std::optional<QStringList> stored = PreferencesStore::instance().getStringList(kKey);
        if (!stored)
            return;
        // A stored list may hold routes that are no longer pinnable or the
        // same route twice; the bar shows each destination once, and never
        // none at all.
        QStringList routes;
        for (const QString& r : *stored) {
            if (NavRegistry::isPinnable(r) && !routes.contains(r))
                routes << r;
            if (routes.size() == kMaxPins)
                break;
        }
        p.publish(routes.isEmpty() ? defaultPins() : routes);
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Nav] reading the bottom bar failed: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<QString> NavPrefs::setPinned(const QString& route, bool pinned)
{
    NavPrefs& p = instance();
    QStringList list = p.pinned_;
    if (pinned) {
        if (list.contains(route))
            return std::nullopt;
        if (!NavRegistry::isPinnable(route))
            return QStringLiteral("That item can't go on the bottom bar.");
        if (list.size() >= kMaxPins)
            return QStringLiteral("The bottom bar is full (4 max). Remove one first.");
        list << route;
    } else {
        if (!list.contains(route))
            return std::nullopt;
        if (list.size() <= 1)
            return QStringLiteral("Keep at least one shortcut on the bottom bar.");
        list.removeAll(route);
    }
    p.publish(list);
    save(list);
    return std::nullopt;
}

void NavPrefs::reorder(int from, int to)
{
    NavPrefs& p = instance();
    QStringList list = p.pinned_;
    if (from < 0 || from >= list.size())
        return;
    const QString route = list.takeAt(from);
    list.insert(std::clamp(to, 0, static_cast<int>(list.size())), route);
    p.publish(list);
    save(list);
}

QString NavPrefs::pin(const QString& route, bool pinned)
{
    return setPinned(route, pinned).value_or(QString());
}

void NavPrefs::resetForTest()
{
    NavPrefs& p = instance();
    p.loaded_ = false;
    p.publish(defaultPins());
}

void NavPrefs::publish(const QStringList& list)
{
    if (list == pinned_)
        return;
    pinned_ = list;
    emit pinnedChanged();
}

void NavPrefs::save(const QStringList& list)
{
    try {
        PreferencesStore::instance().setStringList(kKey, list);
    } catch (const std::exception& e) {
        debugPrint(QStringLiteral("[Nav] saving the bottom bar failed: ") + QString::fromUtf8(e.what()));
    }
}

NavPrefs* NavPrefs::create(QQmlEngine* engine, QJSEngine*)
{
    NavPrefs* prefs = &instance();
    engine->setObjectOwnership(prefs, QQmlEngine::CppOwnership);
    return prefs;
}

}  // namespace casoru
