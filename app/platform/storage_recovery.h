#pragma once
// Local files found damaged. A damaged file is never deleted: it is renamed
// beside itself ("preferences.db" -> "preferences.db.damaged-20261215-103000"),
// the store starts afresh, and the user hears of it once through a notice.
//
//   const QString kept = StorageRecovery::moveAside(path);   // empty on failure
//   StorageRecovery::notify(QStringLiteral("…"));
//
// Start-up installs the sink that shows notices; notices given before that
// wait for it, in order. UI thread only.

#include <QString>
#include <QStringList>

#include <functional>

namespace casoru {

class StorageRecovery {
public:
    using Sink = std::function<void(const QString& notice)>;

    // Renames path (and the given companion suffixes, e.g. "-wal", that exist
    // beside it) to a name stamped with the current UTC time; a name already
    // taken gets a counter. Answers the new path of `path`, or empty when it
    // could not be moved.
    static QString moveAside(const QString& path, const QStringList& companionSuffixes = {});

    static void notify(const QString& notice);
    // Delivers the notices that waited, then every later one. An empty sink
    // makes notices wait again.
    static void setSink(Sink sink);
    // Notices not yet delivered (tests).
    static QStringList pending();
};

}  // namespace casoru
