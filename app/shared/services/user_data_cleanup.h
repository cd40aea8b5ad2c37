#pragma once
// What logout removes besides the session and accounts: the per-user data
// other parts keep in the preferences store (exact keys and key prefixes, for
// every user who ever signed in here, not only the one leaving), the per-user
// data cache (AppDataCache, every scope), and the offline page snapshot
// "offline_login.html" in the documents folder, and the local face data (the
// picture mirror, the trained face model, the enrolled faces; the face
// recogniser is ended). The secure store is not touched here.
//
//   co_await UserDataCleanup::purge();   // never throws

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

class UserDataCleanup {
public:
    static QCoro::Task<> purge();
    static QCoro::Task<std::optional<QString>> getOfflineHtmlPath();

    static const QStringList& exactKeys();
    static const QStringList& prefixes();
};

}  // namespace casoru
