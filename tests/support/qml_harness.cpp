/*
 * Builds items from QML text, shows them in one window and drives them with synthetic input.
 * show() keeps a single root item and replaces the one before it; tap(), type() and grab() run
 * settle(), so a test sees the tree after queued events, deferred deletions and layouts have been
 * worked off. Teardown goes from the items to the window to the engine, since each relies on the
 * next.
 */
#include "tests/support/qml_harness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QQmlComponent>
#include <QtTest/QTest>

#include "app/app_qml.h"
#include "app/design_system/casoru_theme_state.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

QmlHarness::QmlHarness() : engine_(std::make_unique<QQmlEngine>()), window_(std::make_unique<QQuickWindow>())
{
    installAppQml();
    CasoruThemeState::installInto(engine_.get());
    window_->setColor(Qt::white);
}

QmlHarness::~QmlHarness()
{
    // setParentItem() makes the window's content item only the visual parent, so the window would
    // not delete the root.
    delete root_;
    // What repeaters and loaders in the tree handed to deleteLater goes now,
    // with its animations, before the engine drops the property caches of
    // the objects it made (see ~AppWindow).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_.reset();
    engine_.reset();
}

QObject* QmlHarness::create(const QByteArray& qml)
{
    QQmlComponent component(engine_.get());
    component.setData(qml, QUrl());
    QObject* obj = component.create();
    if (!obj) {
        ADD_FAILURE() << "QML failed to load: " << component.errorString().toStdString();
        return nullptr;
    }
    // The caller owns the object; show() hands it to root_.
    return obj;
}

QQuickItem* QmlHarness::show(const QByteArray& qml, QSize size)
{
    QObject* obj = create(qml);
    auto* item = qobject_cast<QQuickItem*>(obj);
    // The old root is still in place here, so a failed load leaves the window as it was. A null
    // obj has already been reported by create().
    if (!item) {
        if (obj)
            ADD_FAILURE() << "QML root is not an item";
        delete obj;
        return nullptr;
    }
    delete root_;
    root_ = item;
    window_->resize(size);
    item->setParentItem(window_->contentItem());
    item->setSize(size);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    settle();
    return item;
}

QImage QmlHarness::grab()
{
    settle();
    return window_->grabWindow();
}

QString QmlHarness::saveScreenshot(const QString& name)
{
    const QString dir = casoru::testing::buildPath("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage image = grab();
    // A failed grab or write marks the test as failed, yet the path is still returned.
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(path));
    return path;
}

void QmlHarness::settle()
{
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions when no event loop is running, so they
    // are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Positioners and layouts settle in the polish step of a frame: render
    // one (twice, for layouts whose size depends on another's).
    if (window_->isVisible()) {
        window_->grabWindow();
        QCoreApplication::processEvents();
        window_->grabWindow();
    }
    QCoreApplication::processEvents();
}

QQuickItem* QmlHarness::find(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Only visual children are walked, so a Timer or other non-item is not found.
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* hit = find(child, name))
            return hit;
    }
    return nullptr;
}

void QmlHarness::tap(QQuickItem* item)
{
    // With a null item the assertion leaves only tapItem(): the test is marked failed, but
    // settle() still runs and the caller goes on.
    tapItem(window_.get(), item);
    settle();
}

void QmlHarness::type(QQuickItem* field, const QString& text)
{
    typeText(window_.get(), field, text);
    settle();
}

}  // namespace casoru::testing
