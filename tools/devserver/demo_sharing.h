#pragma once
// What the local backend's areas share about the demo account's people and
// its shared devices.

#include <QString>
#include <QStringList>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {

// Mia Chen, the demo account's connected person, made when she is not there
// yet (call_log_routes.cpp); none only when the store refuses her.
const DevUser* demoPeer(DevServer& dev);

// The ids of the devices other owners share with the user, in the order the
// shares were made (sharing_routes.cpp).
QStringList devicesSharedWith(DevServer& dev, const QString& userId);

}  // namespace casoru::devserver
