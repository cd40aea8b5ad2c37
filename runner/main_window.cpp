#include "runner/main_window.h"

#include <QQuickItem>
#include <QTimer>

namespace runner {

QQuickWindow* createMainWindow()
{
    auto* window = new QQuickWindow();
    window->setTitle(QStringLiteral("casoru"));
    window->setGeometry(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    window->setColor(Qt::black);
    return window;
}

void showWhenContentReady(QQuickWindow* window, int fallbackMs)
{
    QQuickItem* content = window->contentItem();
    if (!content->childItems().isEmpty()) {
        window->show();
        return;
    }
    // Lives until the window is shown, one way or the other.
    auto* waiter = new QObject(window);
    auto showOnce = [window, waiter] {
        if (!window->isVisible())
            window->show();
        waiter->deleteLater();
    };
    QObject::connect(content, &QQuickItem::childrenChanged, waiter, showOnce);
    QTimer::singleShot(fallbackMs, waiter, showOnce);
}

}  // namespace runner
