#pragma once
// The account's cameras in the local backend's store, for the areas that
// check what a user owns (sharing).

#include <QString>
#include <QStringList>

#include "tools/devserver/dev_server.h"

namespace casoru::devserver {

// The user's camera rows as the list answers them (the demo account's are
// seeded on first use).
Json& camerasOf(DevServer& dev, const QString& userId);
// The id of a stored camera row, whatever key it is under.
QString cameraIdOf(const Json& row);

// The demo account's webcams that the application registers from this
// computer are shared with Mia Chen, so her viewer may ask for them
// (sharing_routes.cpp). Nothing for other accounts.
void shareWebcamsWithDemoPeer(DevServer& dev, const QString& ownerId, const QStringList& cameraIds);
// Whether owner shares the device with user.
bool sharesDeviceWith(DevServer& dev, const QString& ownerId, const QString& userId, const QString& deviceId);
// The owner of a camera shared with user, or "" when none shares it.
QString ownerSharingCamera(DevServer& dev, const QString& userId, const QString& cameraId);

}  // namespace casoru::devserver
