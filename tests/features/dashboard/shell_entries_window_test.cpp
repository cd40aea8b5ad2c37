// The main navigation in the real root window, used with the mouse: the
// Cameras button opens its tab, What's New the shared page of a screen that comes
// later, under the screen's own title and without a class name, and the
// drawer leads to the built screens that had no entry.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/shared/widgets/placeholder_page.h"
#include "app/shared/widgets/shell_format.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;

// Every text shown under item.
void shownTexts(QQuickItem* item, QStringList& out)
{
    if (!item || !item->isVisible())
        return;
    const QVariant text = item->property("text");
    if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
        out << text.toString();
    for (QQuickItem* child : item->childItems())
        shownTexts(child, out);
}

class ShellEntriesInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    }
    // The visible page of the shared placeholder for screen, anywhere in the window.
    QQuickItem* placeholderFor(const char* screen)
    {
        QQuickItem* page = nullptr;
        window().waitFor(
            [&] {
                page = findInScene(QStringLiteral("placeholder:") + QLatin1String(screen));
                return page && page->isVisible();
            },
            4000);
        return page && page->isVisible() ? page : nullptr;
    }
    void expectLaterPage(QQuickItem* page, const QString& title)
    {
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(textOf(page, "appBarTitle"), title);
        EXPECT_EQ(textOf(page, "placeholderTitle"), title);
        EXPECT_EQ(textOf(page, "placeholderMessage"), PlaceholderPageState::message());
        QStringList texts;
        shownTexts(page, texts);
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains(QLatin1String("Screen"))) << t.toStdString();
    }
};

TEST(PlaceholderTitles, TheNameAUserKnowsNeverTheClass)
{
    struct Case {
        const char* route;
        const char* screen;
        const char* title;
    };
    for (const Case& c : {Case{"/dashboard/cameras", "CamerasScreen", "Cameras"},
                          Case{"/dashboard/company", "CompanyScreen", "Company"},
                          Case{"/dashboard/whats-new", "WhatsNewScreen", "What's New"},
                          Case{"/dashboard/support", "SupportScreen", "Help & Support"},
                          Case{"/dashboard/cameras/addcamera", "AddCameraScreen", "Add Camera"},
                          Case{"", "HomeFamilyScreen", "Home Family"}})
        EXPECT_EQ(PlaceholderPageState::titleFor(QString::fromLatin1(c.route), QString::fromLatin1(c.screen)),
                  QString::fromUtf8(c.title))
            << c.route;
}

TEST_F(ShellEntriesInTheWindow, CamerasOpenTheirTabAndHelpThePageOfAScreenThatComesLater)
{
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    QQuickItem* cameras = nullptr;
    ASSERT_TRUE(w.waitFor([&] {
        cameras = findInScene(QStringLiteral("dest:/dashboard/cameras"));
        return cameras && cameras->isVisible();
    }));
    // The icon-only button names itself on hover.
    QTest::mouseMove(w.window(), cameras->mapToScene(QPointF(cameras->width() / 2, cameras->height() / 2)).toPoint());
    QObject* tip = cameras->findChild<QObject*>(QStringLiteral("destTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), "Cameras");
    EXPECT_TRUE(w.waitFor([&] { return tip->property("visible").toBool(); }, 3000));
    click(cameras);
    QQuickItem* screen = nullptr;
    EXPECT_TRUE(w.waitFor([&] {
        screen = findInScene(QStringLiteral("CamerasScreen"));
        return screen && screen->isVisible();
    }));
    EXPECT_EQ(findInScene(QStringLiteral("placeholder:CamerasScreen")), nullptr);

    // The AI chat rooms, as the open-path link reaches them: their page comes later.
    w.navigator()->pushNamed(QStringLiteral("/dashboard/ai-rooms"));
    expectLaterPage(
        placeholderFor("AiChatRoomsScreen"),
        PlaceholderPageState::titleFor(QStringLiteral("/dashboard/ai-rooms"), QStringLiteral("AiChatRoomsScreen")));
}

TEST_F(ShellEntriesInTheWindow, TheDrawerLeadsToTheBuiltScreensThatHadNoEntry)
{
    struct Case {
        const char* route;
        const char* screen;
    };
    for (const Case& c :
         {Case{"/dashboard/voice-control", "VoiceIotPage"}, Case{"/dashboard/contacts", "ContactsScreen"},
          Case{"/dashboard/messages/schedules", "MessageSchedulesScreen"}, Case{"/dashboard/ir", "IRDevicesScreen"}}) {
        SCOPED_TRACE(c.route);
        ASSERT_TRUE(openSignedIn(QStringLiteral("/dashboard"), QSize(1280, 1200)));
        AppWindow& w = window();
        QQuickItem* menu = nullptr;
        // The signed-in shell builds the home and messages tabs first.
        ASSERT_TRUE(w.waitFor(
            [&] {
                menu = find(w.topScreen(), QStringLiteral("menuButton"));
                return menu && menu->isVisible();
            },
            30000));
        click(menu);
        QQuickItem* entry = nullptr;
        const QString name = QStringLiteral("item:") + QLatin1String(c.route);
        ASSERT_TRUE(w.waitFor(
            [&] {
                entry = findInScene(name);
                QQuickItem* drawer = findInScene(QStringLiteral("drawerList"));
                return entry && entry->isVisible() && drawer &&
                    entry->mapToItem(drawer, QPointF(0, entry->height())).y() <= drawer->height();
            },
            4000));
        // Let the drawer finish sliding in before the click.
        w.waitFor([] { return false; }, 400);
        if (QString::fromLatin1(c.route) == QLatin1String("/dashboard/voice-control"))
            casoru::testing::saveWindowShots(w, QStringLiteral("drawer_entries_"));
        click(entry);
        ASSERT_TRUE(w.waitFor([&] { return topIs(c.screen); }, 4000));
        closeWindow();
    }
}

}  // namespace
}  // namespace casoru
