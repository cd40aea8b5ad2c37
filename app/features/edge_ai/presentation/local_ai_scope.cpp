/*
 * Ties a container's life to a QML item and finds the nearest one by walking up the visual
 * parents, starting with the item itself; a null item gives null.
 */
#include "app/features/edge_ai/presentation/local_ai_scope.h"

#include "app/features/edge_ai/domain/local_ai_container.h"

namespace casoru {

LocalAiScope::LocalAiScope(QQuickItem* parent) : QQuickItem(parent), container_(new LocalAiContainer(this)) {}

LocalAiScope::~LocalAiScope()
{
    container_->end();
}

LocalAiContainer* LocalAiScope::of(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (const auto* scope = qobject_cast<const LocalAiScope*>(at))
            return scope->container();
    return nullptr;
}

}  // namespace casoru
