#pragma once
// Ground for tests that drive screens in the real root window: the sign-in
// ground (fake backend, clean core, notices), a session of user "u1" that
// stays valid, the window opened on a route, and the few ways a test looks
// at and touches what the window shows.
//
//   class MyScreenInTheWindow : public casoru::testing::WindowTest {};
//   TEST_F(MyScreenInTheWindow, X)
//   {
//       backend->route(...);
//       ASSERT_TRUE(openSignedIn());                       // on "/dashboard"
//       QQuickItem* page = push("/dashboard/x", QVariantMap{{"id", "1"}}, "XScreen");
//       ASSERT_NE(page, nullptr);
//       click(find(page, "saveButton"));
//   }

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QtTest/QTest>

#include <memory>
#include <optional>

#include "app/core/navigation/navigator.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"

namespace casoru::testing {

class WindowTest : public AuthFixture {
protected:
    void TearDown() override
    {
        window_.reset();
        AuthFixture::TearDown();
    }

    // Saves the session of "u1", opens the root window (of size, when one is
    // given) on route and waits for its first page to show (the app lock's
    // cover lifted). False, with the failure recorded, when the window does
    // not get there.
    [[nodiscard]] bool openSignedIn(const QString& route = QStringLiteral("/dashboard"), QSize size = {})
    {
        runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                                  {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                   .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
        window_ = std::make_unique<AppWindow>();
        if (!window_->ok()) {
            ADD_FAILURE() << "the root window did not start: " << window_->error().toStdString();
            return false;
        }
        if (size.isValid())
            window_->window()->resize(size);
        window_->navigator()->pushNamedAndRemoveAll(route);
        // That push stands in for the splash's hand-over, which it replaced.
        AppLinkService::instance().markAppReady();
        if (!window_->waitFor([&] { return window_->topScreen() && window_->topScreen()->isVisible(); })) {
            ADD_FAILURE() << "no page shows for " << route.toStdString();
            return false;
        }
        window_->waitForPagesShown();
        return true;
    }

    // The messages tab and, once its first conversation row shows and hub
    // (the direct-message hub) has the window's link, that conversation
    // opened on its thread page by a tap. Both items, or nullptrs with the
    // failure recorded.
    struct OpenedChat {
        QQuickItem* messagesScreen = nullptr;
        QQuickItem* page = nullptr;
    };
    [[nodiscard]] OpenedChat openFirstChat(const FakeSignalRHub& hub, QSize size = {})
    {
        if (!openSignedIn(QStringLiteral("/dashboard/messages"), size))
            return {};
        AppWindow& w = *window_;
        OpenedChat opened;
        QQuickItem* row = nullptr;
        const bool listed = w.waitFor(
            [&] {
                opened.messagesScreen = find(w.topScreen(), QStringLiteral("UnifiedMessagesScreen"));
                row = find(opened.messagesScreen, QStringLiteral("conversationRow:0"));
                return row && row->isVisible();
            },
            4000);
        if (!listed) {
            ADD_FAILURE() << "the messages tab shows no conversation";
            return {};
        }
        if (!w.waitFor([&] { return hub.connectedCount() == 1; }, 4000)) {
            ADD_FAILURE() << "the direct-message hub has no link from the window";
            return {};
        }
        // The list may have rebuilt its rows while the link came up.
        row = find(opened.messagesScreen, QStringLiteral("conversationRow:0"));
        if (!row) {
            ADD_FAILURE() << "the first conversation row went";
            return {};
        }
        tapItem(w.window(), row);
        if (!w.waitFor([&] { return topIs("ChatThreadScreen"); }, 4000)) {
            ADD_FAILURE() << "the conversation's thread page does not show";
            return {};
        }
        w.waitForPagesShown();
        opened.page = w.topScreen();
        return opened;
    }

    AppWindow& window() { return *window_; }
    // Closes the window before the test ends, for what must happen after it
    // is gone (a held answer released, a hub link closed).
    void closeWindow() { window_.reset(); }

    // Pushes route and waits for the screen named screen on top; nullptr
    // (and a recorded failure) when it does not come.
    QQuickItem* push(const QString& route, const QVariant& arguments, const char* screen, int ms = 4000)
    {
        window_->navigator()->pushNamed(route, arguments);
        if (!window_->waitFor([&] { return topIs(screen); }, ms)) {
            ADD_FAILURE() << route.toStdString() << " did not show " << screen;
            return nullptr;
        }
        return window_->topScreen();
    }

    bool topIs(const char* name) const
    {
        QQuickItem* top = window_->topScreen();
        return top && top->objectName() == QLatin1String(name) && top->isVisible();
    }

    static QQuickItem* find(QQuickItem* root, const QString& name)
    {
        return root ? QmlHarness::find(root, name) : nullptr;
    }

    // Searches the whole scene, popups (a drawer, a sheet) included.
    QQuickItem* findInScene(const QString& name) const
    {
        QQuickItem* root = window_->window()->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return find(root, name);
    }

    // Taps the item named name in the scene once it has stayed in place for
    // a few frames: a sheet grows to its rows after it shows and the rows
    // move with it, so an early tap would land on a neighbour.
    void tapInSceneOnceLaidOut(const QString& name)
    {
        std::optional<QRectF> seen;
        QElapsedTimer still;
        ASSERT_TRUE(window_->waitFor(
            [&] {
                QQuickItem* i = findInScene(name);
                if (!i || !i->isVisible() || i->width() <= 0)
                    return false;
                const QRectF at = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
                if (seen != at) {
                    seen = at;
                    still.start();
                }
                return still.elapsed() >= 120;
            },
            3000))
            << name.toStdString() << " did not settle";
        tapItem(window_->window(), findInScene(name));
    }

    // Waits until the popup (a drawer, a menu) that holds item has finished
    // its enter transition: a click while it still slides lands where the
    // item was a frame ago, and the slide takes longer on a busy machine.
    ::testing::AssertionResult waitUntilPopupOpened(QQuickItem* item, int timeoutMs = 4000)
    {
        QPointer<QObject> popup;
        for (QQuickItem* up = item; up && !popup; up = up->parentItem()) {
            if (up->parent() && up->parent()->inherits("QQuickPopup"))
                popup = up->parent();
        }
        if (!popup)
            return ::testing::AssertionFailure() << "no popup holds the item";
        if (!window_->waitFor([&popup] { return popup && popup->property("opened").toBool(); }, timeoutMs))
            return ::testing::AssertionFailure() << "the popup did not finish opening";
        return ::testing::AssertionSuccess();
    }

    // The text of the item named name under item; empty when there is none.
    static QString textOf(QQuickItem* item, const char* name)
    {
        QQuickItem* t = find(item, QString::fromLatin1(name));
        return t ? t->property("text").toString() : QString();
    }

    // A left click at the centre of item.
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        // A list or page still scrolling takes the press to stop itself, and
        // the control under it never sees the click: wait until it rests.
        window_->waitFor(
            [item] {
                for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
                    if (up->property("moving").toBool())
                        return false;
                }
                return true;
            },
            3000);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window_->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

private:
    std::unique_ptr<AppWindow> window_;
};

}  // namespace casoru::testing
