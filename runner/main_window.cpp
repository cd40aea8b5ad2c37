#include "runner/main_window.h"

namespace runner {

QQuickWindow* createMainWindow()
{
    auto* window = new QQuickWindow();
    window->setTitle(QStringLiteral("casoru"));
    window->setGeometry(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    window->setColor(Qt::black);
    return window;
}

}  // namespace runner
