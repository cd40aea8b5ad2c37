#pragma once
// What a "casoru://shortcut/run?id=…" link does once the user agreed: the
// link service names the shortcut in its question from the list loaded now,
// then runs it with the spoken outcome and the notice.

namespace casoru {

struct AppLinkHooks;

void addShortcutLinkHooks(AppLinkHooks& hooks);

}  // namespace casoru
