#include "runner/app_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace runner {

LoadedApp loadApplicationLibrary(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("libapp.so"));
    LoadedApp out;
    if (!QFileInfo::exists(path)) {
        out.error = QStringLiteral("The application library was not found: %1").arg(path);
        return out;
    }
    // The library stays loaded for the life of the process (a QLibrary
    // going away does not unload it); the object is kept with the program.
    static std::unique_ptr<QLibrary> kept;
    auto lib = std::make_unique<QLibrary>(path);
    if (!lib->load()) {
        out.error = QStringLiteral("The application library could not be loaded: %1").arg(lib->errorString());
        return out;
    }
    kept = std::move(lib);
    out.start = reinterpret_cast<CasoruAppStartFn>(kept->resolve(CASORU_APP_ENTRY_SYMBOL));
    if (!out.start)
        out.error = QStringLiteral("The application library has no entry point: %1").arg(path);
    return out;
}

}  // namespace runner
