#include "tests/support/app_window.h"

#include "app/shared/services/app_lock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlError>

#include "app/design_system/casoru_theme_state.h"
#include "app/splash.h"

namespace casoru::testing {
namespace {
QStringList& seenWarnings()
{
    static QStringList list;
    return list;
}
}  // namespace

AppWindow::AppWindow(bool startNow) : window_(std::make_unique<QQuickWindow>()), engine_(std::make_unique<QQmlEngine>())
{
    seenWarnings().clear();
    // Only tests that give the splash its steps let it decide.
    SplashState::setChecksEnabledForTesting(SplashState::hasStepsForTesting());
    window_->resize(1280, 720);
    CasoruThemeState::installInto(engine_.get());
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            seenWarnings() << e.toString();
    });
    window_->show();
    if (startNow)
        start();
}

bool AppWindow::start()
{
    if (!app_)
        app_ = MyApp::start(engine_.get(), window_->contentItem(), &error_);
    return app_ != nullptr;
}

AppWindow::~AppWindow()
{
    delete app_;
    app_ = nullptr;
    // The root's going hands the navigator's pages (a repeater's delegates)
    // and what loaders held to deleteLater. They must go before the engine:
    // the engine drops the property cache of every object it made that is
    // still alive, and an animation still running in one of them writes into
    // it at the next timer the test's event loop delivers, where the write's
    // interception reads that missing cache. Deleted now, they take their
    // animations along.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SplashState::setChecksEnabledForTesting(true);
    LoggingNavigatorObserver::resetCurrentRouteName();
}

QQuickItem* AppWindow::topScreen() const
{
    auto* view = app_ ? app_->rootItem()->findChild<QQuickItem*>(QStringLiteral("navigatorView")) : nullptr;
    if (!view)
        return nullptr;
    Route* top = navigator()->top();
    for (QQuickItem* page : view->childItems()) {
        if (page->property("route").value<QObject*>() == top)
            return page->property("screenItem").value<QQuickItem*>();
    }
    return nullptr;
}

bool AppWindow::waitForPagesShown(int ms) const
{
    return waitFor([] { return !AppLock::instance().booting(); }, ms);
}

QStringList AppWindow::warnings() const
{
    return seenWarnings();
}

}  // namespace casoru::testing
