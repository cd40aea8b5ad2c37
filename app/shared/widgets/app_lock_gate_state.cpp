/*
 * Connects one window to the shared AppLock and passes the lock's change signals on to QML. The
 * lock state is read from AppLock at each call, so no copy here can go stale. The cold-start check
 * has several triggers, and coldStartStarted_ lets only the first of them through.
 */
#include "app/shared/widgets/app_lock_gate_state.h"

#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/shared/services/app_lock.h"

namespace casoru {

AppLockGateState::AppLockGateState(QObject* parent) : QObject(parent)
{
    AppLock& lock = AppLock::instance();
    connect(&lock, &AppLock::lockedChanged, this, &AppLockGateState::changed);
    connect(&lock, &AppLock::bootingChanged, this, &AppLockGateState::changed);
    connect(&lock, &AppLock::coveredChanged, this, &AppLockGateState::changed);
    bootingTimer_ = new ClockTimer(this);
    bootingTimer_->setSingleShot(true);
    connect(bootingTimer_, &ClockTimer::timeout, this, [this] {
        // No frame yet (a window that never showed): run the check now
        // rather than let booting end without one.
        if (!coldStartStarted_)
            firstFrameShown();
        AppLock::instance().endBooting();
    });
    // The limit counts from construction, not from the moment a window is set.
    bootingTimer_->start(bootingLimitMs);
}

AppLockGateState::~AppLockGateState()
{
    QObject::disconnect(frameConnection_);
}

bool AppLockGateState::locked() const
{
    return AppLock::instance().locked();
}

bool AppLockGateState::booting() const
{
    return AppLock::instance().booting();
}

bool AppLockGateState::hidesWhileBooting() const
{
    return AppLock::instance().hidesWhileBooting();
}

bool AppLockGateState::covered() const
{
    return AppLock::instance().covered();
}

// Drops the old window's frame connection and observer before taking the new one, so the old
// window no longer reports here. A null window leaves no observer. After the cold-start check has
// begun, a new window gets only the lifecycle observer.
void AppLockGateState::setWindow(QQuickWindow* window)
{
    if (window_ == window)
        return;
    QObject::disconnect(frameConnection_);
    lifecycle_.reset();
    window_ = window;
    if (window_) {
        lifecycle_ = std::make_unique<AppLifecycleObserver>(window_);
        connect(lifecycle_.get(), &AppLifecycleObserver::stateChanged, this, &AppLockGateState::lifecycleChanged);
        if (!coldStartStarted_) {
            // With the threaded render loop frameSwapped comes from the render thread; the queued
            // connection brings the handler to this object's thread.
            frameConnection_ = connect(
                window_, &QQuickWindow::frameSwapped, this,
                [this] {
                    QObject::disconnect(frameConnection_);
                    firstFrameShown();
                },
                Qt::QueuedConnection);
            // A window that is not exposed yet draws no frame; the check
            // must not wait for one (it runs off the UI thread's way anyway).
            QMetaObject::invokeMethod(this, &AppLockGateState::firstFrameShown, Qt::QueuedConnection);
        }
    }
    emit windowChanged();
}

void AppLockGateState::firstFrameShown()
{
    if (coldStartStarted_)
        return;
    // Set before the task is spawned, so a second trigger returns at once. If the queued call runs
    // first, a later frame or the timer finds the flag set and starts no second check.
    coldStartStarted_ = true;
    QObject::disconnect(frameConnection_);
    spawnGuarded([]() -> QCoro::Task<> { co_await AppLock::instance().lockOnColdStart(); },
                 QStringLiteral("appLock.coldStart"));
}

// Going out of sight in any of three ways marks the app as backgrounded. Inactive alone does not:
// inactive followed by resumed calls onResume() with no new mark.
void AppLockGateState::lifecycleChanged(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached: AppLock::instance().markBackgrounded(); break;
    case AppLifecycleState::resumed:
        spawnGuarded([]() -> QCoro::Task<> { co_await AppLock::instance().onResume(); },
                     QStringLiteral("appLock.resume"));
        break;
    case AppLifecycleState::inactive: break;
    }
}

}  // namespace casoru
