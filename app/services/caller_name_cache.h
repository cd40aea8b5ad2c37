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
    // Loads the remembered names and fills in the connected contacts' names.
    // Every failure of the contacts step is swallowed.
    static QCoro::Task<> warmUp();
    static int warmUpCount();
    static int size();
};

}  // namespace casoru
