#pragma once
// The logic behind AppLockGate.qml: hands the window's lifecycle to the app
// lock, runs the cold-start check after the first frame, and clears booting
// after 5 s at the latest. The QML binds to locked / booting / covered and
// hides the application below while any of them is set; booting hides it
// only while the lock is switched on (with it off the check locks nothing).

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/platform/app_lifecycle.h"

namespace casoru {

class ClockTimer;

class AppLockGateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool booting READ booting NOTIFY changed)
    Q_PROPERTY(bool covered READ covered NOTIFY changed)
    // The application below is hidden (and takes no input).
    Q_PROPERTY(bool contentHidden READ contentHidden NOTIFY changed)
    // The privacy cover lies on top (booting with the lock on, or covered;
    // not locked).
    Q_PROPERTY(bool coverShown READ coverShown NOTIFY changed)
public:
    static constexpr int bootingLimitMs = 5000;

    explicit AppLockGateState(QObject* parent = nullptr);
    ~AppLockGateState() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);

    bool locked() const;
    bool booting() const;
    bool covered() const;
    bool hidesWhileBooting() const;
    bool contentHidden() const { return locked() || hidesWhileBooting() || covered(); }
    bool coverShown() const { return !locked() && (hidesWhileBooting() || covered()); }

    // The cold-start check, normally started by the first frame (tests).
    Q_INVOKABLE void firstFrameShown();
    // A lifecycle change (the window's observer calls it; tests may too).
    void lifecycleChanged(AppLifecycleState state);

signals:
    void windowChanged();
    void changed();

private:
    QPointer<QQuickWindow> window_;
    std::unique_ptr<AppLifecycleObserver> lifecycle_;
    ClockTimer* bootingTimer_ = nullptr;
    QMetaObject::Connection frameConnection_;
    bool coldStartStarted_ = false;
};

}  // namespace casoru
