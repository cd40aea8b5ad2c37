#pragma once
// The application's connection mode, as the connectivity controller
// publishes it: the backend is reachable, only the local network is, or
// nothing is.

#include <QString>

namespace casoru {

enum class ConnMode { online, localOnly, offline };

// "online", "localOnly" or "offline".
inline QString connModeName(ConnMode mode)
{
    switch (mode) {
    case ConnMode::online: return QStringLiteral("online");
    case ConnMode::localOnly: return QStringLiteral("localOnly");
    case ConnMode::offline: return QStringLiteral("offline");
    }
    return QStringLiteral("offline");
}

}  // namespace casoru
