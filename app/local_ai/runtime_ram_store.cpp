#include "app/local_ai/runtime_ram_store.h"

#include "app/platform/preferences_store.h"

namespace casoru {

QHash<QString, qint64> RuntimeRamStore::readAll(const QStringList& ids)
{
    const auto& prefs = PreferencesStore::instance();
    QHash<QString, qint64> out;
    for (const QString& id : ids) {
        if (const std::optional<qint64> mb = prefs.getInt(QString::fromLatin1(kKeyPrefix) + id))
            out.insert(id, *mb);
    }
    return out;
}

}  // namespace casoru
