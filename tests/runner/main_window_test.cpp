// When the host program's window shows: with the application's first page
// in it, or after the fallback time when no page ever comes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include "runner/main_window.h"

namespace {

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(MainWindow, ShowsOnlyOnceTheApplicationPutsItsFirstPageIn)
{
    std::unique_ptr<QQuickWindow> window(runner::createMainWindow());
    runner::showWhenContentReady(window.get(), 60000);
    EXPECT_FALSE(waitUntil([&] { return window->isVisible(); }, 200));
    // Owned by the content item as well as shown in it, so they go with the window.
    new QQuickItem(window->contentItem());
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }, 1000));
    // A second page later changes nothing.
    new QQuickItem(window->contentItem());
    EXPECT_TRUE(window->isVisible());
}

TEST(MainWindow, ShowsAfterTheFallbackTimeWhenNoPageComes)
{
    std::unique_ptr<QQuickWindow> window(runner::createMainWindow());
    runner::showWhenContentReady(window.get(), 150);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }, 3000));
}

}  // namespace
