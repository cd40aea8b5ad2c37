#pragma once
// The splash screen's decision: the stored session leads to the dashboard,
// anything else to the sign-in screen.

#include <QObject>

namespace casoru {

class SplashState : public QObject {
    Q_OBJECT
public:
    explicit SplashState(QObject* parent = nullptr);
    // Runs the check once; later calls do nothing.
    Q_INVOKABLE void start();

private:
    bool started_ = false;
};

}  // namespace casoru
