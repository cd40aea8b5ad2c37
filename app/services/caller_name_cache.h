#pragma once
// Display names of callers by user id, so incoming calls can name the caller
// before the contact list is loaded.

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

class CallerNameCache {
public:
    static void remember(const QString& userId, const QString& displayName);
    // The remembered name, or an empty text.
    static QString nameFor(const QString& userId);
    // Forgets every remembered pair in memory.
    static void clear();
    // Stored per account under "casoru:callerNameCache:v1:" + the account's scope.
    static constexpr const char* kKeyPrefix = "casoru:callerNameCache:v1:";
    // Loads the stored names, fills in the connected contacts' names and
    // stores the whole map. Every failure is swallowed; what is loaded stays.
    static QCoro::Task<> warmUp();
    // Adds the stored names to those in memory.
    static QCoro::Task<> loadPersisted();
    // Stores the names in memory.
    static QCoro::Task<> persist();
    static int warmUpCount();
    static int size();

private:
    static QCoro::Task<QString> storageKey();
};

}  // namespace casoru
