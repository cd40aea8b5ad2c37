#pragma once
// The account's cameras in the local backend's store, for the areas that
// check what a user owns (sharing).

#include <QString>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {

// The user's camera rows as the list answers them (the demo account's are
// seeded on first use).
Json& camerasOf(DevServer& dev, const QString& userId);
// The id of a stored camera row, whatever key it is under.
QString cameraIdOf(const Json& row);

}  // namespace casoru::devserver
