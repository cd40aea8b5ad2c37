#pragma once
// Measured memory use of on-device models, in megabytes, kept under
// "localai_runtime_ram_mb_<model id>". Only read here: a figure counts when
// its key holds a whole number.
//
//   const QHash<QString, qint64> measured = RuntimeRamStore::readAll(ids);

#include <QHash>
#include <QString>
#include <QStringList>

namespace casoru {

class RuntimeRamStore {
public:
    static constexpr const char* kKeyPrefix = "localai_runtime_ram_mb_";

    // The ids among ids with a figure, each with its megabytes.
    static QHash<QString, qint64> readAll(const QStringList& ids);
};

}  // namespace casoru
