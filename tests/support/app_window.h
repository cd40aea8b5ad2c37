#pragma once
// A real window on the offscreen platform holding the root screen, for tests
// that open screens through the navigator.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

#include "app/my_app.h"

namespace casoru::testing {

class AppWindow {
public:
    // startNow false: the window and engine exist, the root screen starts
    // with start() (as start-up does, possibly later).
    explicit AppWindow(bool startNow = true);
    ~AppWindow();
    bool start();

    bool ok() const { return app_ != nullptr; }
    const QString& error() const { return error_; }
    MyApp* app() const { return app_; }
    NavigatorState* navigator() const { return app_ ? app_->navigator() : nullptr; }
    QQuickWindow* window() const { return window_.get(); }
    QQmlEngine* engine() const { return engine_.get(); }

    // The screen item of the page on top of the navigator (after events ran).
    QQuickItem* topScreen() const;
    // Runs the event loop until `pred` holds or `ms` passed (real time; for
    // QML loading only).
    template <typename Pred>
    bool waitFor(Pred pred, int ms = 2000) const;

    // Until the app lock's cold-start check has run, its privacy cover hides
    // every page; this waits for it to lift (real time).
    bool waitForPagesShown(int ms = 3000) const;

    // Every QML warning seen since the window was created.
    QStringList warnings() const;

private:
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQmlEngine> engine_;
    MyApp* app_ = nullptr;
    QString error_;
};

}  // namespace casoru::testing

#include <QCoreApplication>
#include <QElapsedTimer>

template <typename Pred>
bool casoru::testing::AppWindow::waitFor(Pred pred, int ms) const
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
