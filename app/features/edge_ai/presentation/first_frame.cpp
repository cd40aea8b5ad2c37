#include "app/features/edge_ai/presentation/first_frame.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <utility>

namespace casoru {

void runAfterFirstFrame(QObject* owner, QQuickItem* item, std::function<void()> work)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window || !window->isExposed()) {
        QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
        return;
    }
    // Frames swapped before the first call reaches the loop queue calls of
    // their own; only the first runs the work.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto done = std::make_shared<bool>(false);
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, owner,
        [connection, done, work = std::move(work)] {
            QObject::disconnect(*connection);
            if (std::exchange(*done, true))
                return;
            work();
        },
        Qt::QueuedConnection);
}

}  // namespace casoru
