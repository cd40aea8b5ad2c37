/*
 * Reduces Qt's application state, the window's visibility and a quitting flag to one lifecycle
 * state. The connected signals all lead to update(), which recomputes the state from scratch
 * through current() and emits only on a change, so repeated or reordered signals do no harm.
 */
#include "app/platform/app_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace casoru {

AppLifecycleObserver::AppLifecycleObserver(QWindow* window, QObject* parent) : QObject(parent), window_(window)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycleObserver::update);
        // The flag is set before update(), since current() tests it first; from then on the answer
        // stays detached.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            quitting_ = true;
            update();
        });
    }
    if (window_)
        connect(window_, &QWindow::visibilityChanged, this, &AppLifecycleObserver::update);
    // Assigned directly, not through update(), so construction emits nothing.
    state_ = current();
}

AppLifecycleState AppLifecycleObserver::current() const
{
    if (quitting_)
        return AppLifecycleState::detached;
    const Qt::ApplicationState app = QGuiApplication::applicationState();
    if (app == Qt::ApplicationSuspended)
        return AppLifecycleState::paused;
    if (app == Qt::ApplicationHidden)
        return AppLifecycleState::hidden;
    if (window_) {
        const QWindow::Visibility v = window_->visibility();
        if (v == QWindow::Minimized || v == QWindow::Hidden)
            return AppLifecycleState::hidden;
    }
    return app == Qt::ApplicationActive ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

void AppLifecycleObserver::update()
{
    const AppLifecycleState next = current();
    if (next == state_)
        return;
    // Stored before the signal, so a slot that reads state() sees the new value.
    state_ = next;
    emit stateChanged(next);
}

}  // namespace casoru
