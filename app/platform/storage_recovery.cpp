/*
 * Moves damaged files out of the way under a time-stamped name and passes notices about it to the
 * user. Notices go straight to the sink when one is set and otherwise queue in state held by the
 * current ServiceRegistry, until setSink() delivers them in order.
 */
#include "app/platform/storage_recovery.h"

#include <QFile>
#include <QFileInfo>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

namespace {

struct Notices {
    StorageRecovery::Sink sink;
    QStringList waiting;
};

Notices& notices()
{
    return ServiceRegistry::current().state<Notices>();
}

bool anyExists(const QString& base, const QStringList& suffixes)
{
    if (QFileInfo::exists(base))
        return true;
    for (const QString& s : suffixes) {
        if (QFileInfo::exists(base + s))
            return true;
    }
    return false;
}

}  // namespace

QString StorageRecovery::moveAside(const QString& path, const QStringList& companionSuffixes)
{
    const QString stamp = Clock::instance().now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // Companion names are checked too, so the whole set can share one target. A second damaged
    // file within the same second gets "-2" after the stamp, the next one "-3".
    for (int n = 2; anyExists(target, companionSuffixes); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // The main file moves first; if that fails, the companions stay beside it untouched.
    if (!QFile::rename(path, target)) {
        debugPrint(QStringLiteral("[Storage] cannot move the damaged file %1 aside").arg(path));
        return {};
    }
    for (const QString& suffix : companionSuffixes) {
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, target + suffix)) {
            // A journal left beside a fresh file would be replayed into it.
            QFile::remove(path + suffix);
        }
    }
    debugPrint(QStringLiteral("[Storage] damaged file kept as %1").arg(target));
    return target;
}

void StorageRecovery::notify(const QString& notice)
{
    Notices& n = notices();
    if (n.sink)
        n.sink(notice);
    else
        n.waiting << notice;
}

void StorageRecovery::setSink(Sink sink)
{
    Notices& n = notices();
    n.sink = std::move(sink);
    if (!n.sink)
        return;
    // The queue is emptied before delivery, so a sink that calls back into this class does not
    // disturb the loop.
    const QStringList waiting = std::exchange(n.waiting, {});
    for (const QString& notice : waiting)
        n.sink(notice);
}

QStringList StorageRecovery::pending()
{
    return notices().waiting;
}

}  // namespace casoru
