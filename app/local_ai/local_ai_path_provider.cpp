#include "app/local_ai/local_ai_path_provider.h"

#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"

namespace casoru {
namespace {

struct LocalAiPathState {
    bool installed = false;
};

LocalAiPathState& pathState()
{
    return ServiceRegistry::current().state<LocalAiPathState>();
}

}  // namespace

void LocalAiPathProvider::install()
{
    pathState().installed = true;
}

bool LocalAiPathProvider::isInstalled()
{
    return pathState().installed;
}

QString LocalAiPathProvider::modelFilesDir()
{
    if (isInstalled()) {
        const QString cache = AppPaths::cacheDir();
        if (!cache.isEmpty())
            return cache;
    }
    return AppPaths::documentsDir();
}

std::optional<QString> LocalAiPathProvider::realDocumentsPath()
{
    const QString documents = AppPaths::documentsDir();
    if (documents.isEmpty())
        return std::nullopt;
    return documents;
}

}  // namespace casoru
