#pragma once
// The account LAN keys the local backend hands out ("/account/lan-key").
//
//   const Json key = demoLanKey(dev, dev.store().demoUserId);  // {"pskId", "psk"}

#include <QString>

#include "tools/devserver/dev_store.h"

namespace casoru::devserver {

class DevServer;

// The user's pair, made when asked for the first time and kept in the store.
Json demoLanKey(DevServer& dev, const QString& userId);

}  // namespace casoru::devserver
