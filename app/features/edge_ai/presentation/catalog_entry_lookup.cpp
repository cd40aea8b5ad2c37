/*
 * Finds a catalog entry by id, at once in a loaded catalog or by a scan of the list it awaits.
 */
#include "app/features/edge_ai/presentation/catalog_entry_lookup.h"

#include "app/features/edge_ai/domain/local_ai_container.h"

namespace casoru {

QCoro::Task<std::optional<ModelEntry>> catalogEntryOf(QPointer<LocalAiContainer> container, QString modelId)
{
    if (!container)
        co_return std::nullopt;
    if (container->catalogReady()) {
        const std::optional<ModelEntry> loaded = container->entryOf(modelId);
        co_return loaded;
    }
    // The container may go during this wait; afterwards just the returned list is read, so no
    // second check is needed.
    const QList<ModelEntry> all = co_await container->catalog();
    for (const ModelEntry& e : all)
        if (e.id == modelId)
            co_return e;
    co_return std::nullopt;
}

QString pickedIdMissingText(const QString& modelId)
{
    return QStringLiteral("Picked id ") + modelId + QStringLiteral(" not in catalog");
}

}  // namespace casoru
