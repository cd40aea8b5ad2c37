/*
 * Keeps a map from user id to display name in memory and mirrors it to the preferences under a key
 * for the active account. warmUp ties the parts together: it merges the stored names, lays the
 * connected contacts' names over them and writes the result back. Lookups read memory only, so a
 * name is found only after remember, loadPersisted or warmUp has put it there. Failures while
 * loading or storing are caught here, and callers see only a map that lacks some names.
 */
#include "app/services/caller_name_cache.h"

#include <nlohmann/json.hpp>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/connections_api.h"

namespace casoru {
namespace {

struct CacheState {
    QHash<QString, QString> names;
    int warmUps = 0;
    bool unreadableLogged = false;
};

CacheState& state()
{
    return ServiceRegistry::current().state<CacheState>();
}

// Said once per run: the names that read are used, the rest is dropped at
// the next store.
void logUnreadableNames(const QString& what)
{
    if (state().unreadableLogged)
        return;
    state().unreadableLogged = true;
    debugPrint(QStringLiteral("[CallerNameCache] ") + what);
}

}  // namespace

void CallerNameCache::remember(const QString& userId, const QString& displayName)
{
    // A blank name is ignored, so it can't overwrite a good one already remembered for that user.
    if (userId.isEmpty() || displayName.trimmed().isEmpty())
        return;
    state().names.insert(userId, displayName.trimmed());
}

QString CallerNameCache::nameFor(const QString& userId)
{
    return state().names.value(userId);
}

void CallerNameCache::clear()
{
    // The stored copy is untouched, so a later loadPersisted brings those names back.
    state().names.clear();
}

QCoro::Task<QString> CallerNameCache::storageKey()
{
    co_return QString::fromLatin1(kKeyPrefix) + co_await activeUserScope();
}

QCoro::Task<> CallerNameCache::loadPersisted()
{
    try {
        const QString key = co_await storageKey();
        const std::optional<QString> text = PreferencesStore::instance().getString(key);
        if (!text)
            co_return;
        // With exceptions turned off, broken text gives a discarded value instead of a throw. That
        // value is no object, so it takes the same path as a stored list or number.
        const auto stored = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
        if (!stored.is_object()) {
            logUnreadableNames(QStringLiteral("the stored caller names do not read; starting without them"));
            co_return;
        }
        int skipped = 0;
        // Stored names replace those in memory for the same id; ids found only in memory stay.
        for (const auto& [id, name] : stored.items()) {
            if (!id.empty() && name.is_string() && !name.get<std::string>().empty())
                state().names.insert(QString::fromStdString(id), QString::fromStdString(name.get<std::string>()));
            else
                ++skipped;
        }
        if (skipped > 0)
            logUnreadableNames(QStringLiteral("%1 stored caller name(s) do not read and are left out").arg(skipped));
    } catch (const std::exception&) {
        // The names in memory stay; the call paths have their own fallbacks.
    }
}

QCoro::Task<> CallerNameCache::persist()
{
    try {
        // The key is awaited before the map is built, so names remembered during that wait are
        // still written.
        const QString key = co_await storageKey();
        nlohmann::ordered_json map = nlohmann::ordered_json::object();
        for (auto it = state().names.constBegin(); it != state().names.constEnd(); ++it)
            map[it.key().toStdString()] = it.value().toStdString();
        // This replaces the stored text and merges nothing, so calling persist before
        // loadPersisted would lose names that exist only in the store.
        PreferencesStore::instance().setString(key, QString::fromStdString(map.dump()));
    } catch (const std::exception&) {
        // Kept in memory for this run.
    }
}

QCoro::Task<> CallerNameCache::warmUp()
{
    // Counted before the first wait, so runs that fail later are included.
    ++state().warmUps;
    // Loading comes first so that the contacts' current names win over the stored ones. If the
    // contact request throws, persist is skipped and the stored text stays as it was.
    co_await loadPersisted();
    try {
        const QList<ConnectionListItem> connected = co_await ConnectionsApi::list(QStringLiteral("connected"));
        for (const ConnectionListItem& c : connected) {
            const QString name = c.user.displayName();
            if (!c.user.userId.isEmpty() && !name.isEmpty())
                state().names.insert(c.user.userId, name);
        }
        co_await persist();
    } catch (const std::exception&) {
        // Offline or refused: the stored names carry the calls until next time.
    }
}

int CallerNameCache::warmUpCount()
{
    return state().warmUps;
}

int CallerNameCache::size()
{
    return static_cast<int>(state().names.size());
}

}  // namespace casoru
