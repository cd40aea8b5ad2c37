#include "app/core/open_work.h"

#include <QHash>
#include <QList>
#include <QThread>

#include <mutex>
#include <utility>

#include "app/core/service_registry.h"

namespace casoru {
namespace {

struct Entry {
    const ServiceRegistry* registry = nullptr;
    QThread* thread = nullptr;
    // Tells a new object at a freed address from the one that was collected.
    quint64 serial = 0;
};

// Every live holder of open work. Holders may be made on other threads; only
// those of the calling thread are ever ended.
struct Live {
    std::mutex mutex;
    QHash<OpenWork*, Entry> entries;
    quint64 nextSerial = 0;
};

Live& live()
{
    static Live instance;
    return instance;
}

}  // namespace

OpenWork::OpenWork() : registry_(ServiceRegistry::currentOrNull())
{
    std::lock_guard lock(live().mutex);
    live().entries.insert(this, Entry{registry_, QThread::currentThread(), ++live().nextSerial});
}

OpenWork::~OpenWork()
{
    std::lock_guard lock(live().mutex);
    live().entries.remove(this);
}

int OpenWork::endAllOf(const ServiceRegistry* registry)
{
    QList<std::pair<OpenWork*, quint64>> mine;
    {
        std::lock_guard lock(live().mutex);
        for (auto it = live().entries.cbegin(); it != live().entries.cend(); ++it) {
            if (it.value().registry == registry && it.value().thread == QThread::currentThread())
                mine.append({it.key(), it.value().serial});
        }
    }
    int ended = 0;
    for (const auto& [work, serial] : mine) {
        {
            // Only this thread destroys its holders, so one found alive here
            // stays alive until its call below returns.
            std::lock_guard lock(live().mutex);
            const auto it = live().entries.constFind(work);
            if (it == live().entries.cend() || it.value().serial != serial)
                continue;
        }
        ended += work->endOpenWork();
    }
    return ended;
}

}  // namespace casoru
