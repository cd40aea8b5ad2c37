/*
 * Fills two link hooks with lambdas that capture nothing and look the store and runner up on each
 * call.
 */
#include "app/features/shortcuts/domain/shortcut_links.h"

#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/features/shortcuts/domain/shortcut_runner.h"
#include "app/shared/services/app_link_service.h"

namespace casoru {

void addShortcutLinkHooks(AppLinkHooks& hooks)
{
    hooks.shortcutName = [](QString id) {
        for (const UserShortcut& s : ShortcutStore::instance().shortcuts()) {
            if (s.id == id)
                return s.name;
        }
        // An id not in the loaded list gives a null name.
        return QString();
    };
    hooks.runShortcut = [](QString id) -> QCoro::Task<> { co_await ShortcutRunner::instance().runById(id); };
}

}  // namespace casoru
