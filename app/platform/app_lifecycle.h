#pragma once
// The application's lifecycle as the app lock and the sign-in screens see it:
// resumed (shown and active), inactive (shown, focus elsewhere), hidden
// (minimised or not shown), paused (suspended by the system) and detached
// (quitting). A desktop only reports active and inactive, so "background"
// comes from the window: minimised or hidden counts as hidden.

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace casoru {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycleObserver : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycleObserver(QWindow* window, QObject* parent = nullptr);

    AppLifecycleState state() const { return state_; }
    // The state the window and the application are in right now.
    AppLifecycleState current() const;

signals:
    void stateChanged(casoru::AppLifecycleState state);

private:
    void update();

    QPointer<QWindow> window_;
    AppLifecycleState state_ = AppLifecycleState::resumed;
    bool quitting_ = false;
};

}  // namespace casoru
