// The screen source picker, the real sheet on the offscreen platform over
// its state: the two sections and their captions, the shared source marked,
// live changes while it is open, the failure and empty states, and what it
// answers when a tile is tapped or the sheet is closed.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <stdexcept>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/calls/presentation/screen_source_picker_state.h"
#include "tests/support/async_test.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_peer_factory.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using testing::QmlHarness;

QImage pickerTestPicture(QColor colour)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class ScreenSourcePickerSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        picker = std::make_unique<ScreenSourcePickerState>();
        root = h->show(R"(
            import QtQuick
            import Casoru.Features
            Item {
                property ScreenSourcePickerState picker: null
                ScreenSourcePicker { picker: parent.picker }
            })",
                       {800, 700});
        ASSERT_NE(root, nullptr);
        root->setProperty("picker", QVariant::fromValue(picker.get()));
        listed = {
            {QStringLiteral("screen:0"), QStringLiteral("Built-in display"), false, pickerTestPicture(Qt::darkCyan)},
            {QStringLiteral("window:11"), QStringLiteral("Quarterly report — Editor"), true,
             pickerTestPicture(QColor(200, 60, 40))},
            {QStringLiteral("window:12"), QString(), true, QImage()}};
    }
    void TearDown() override
    {
        if (picker->shown())
            picker->dismiss();
        settle();
        h.reset();
        picker.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
    }
    // Opens the sheet as the call screens do; the answer lands in `answer`.
    void open(std::optional<QString> current, const QString& title = QStringLiteral("Choose what to share"))
    {
        answered = false;
        answer.reset();
        auto load = [this]() -> QCoro::Task<std::vector<ScreenSource>> {
            ++loads;
            if (failWith)
                throw std::runtime_error(failWith->toStdString());
            co_return listed;
        };
        spawnGuarded(ask(load, std::move(current), title), QStringLiteral("test.picker"));
        settle();
    }
    QCoro::Task<> ask(ScreenSourcePickerState::Loader load, std::optional<QString> current, QString title)
    {
        answer = co_await picker->show(std::move(load), std::move(current), std::move(title));
        answered = true;
    }
    QQuickItem* item(const QString& name) const { return QmlHarness::find(h->window().contentItem(), name); }
    bool shows(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    QString captionOf(const QString& id) const
    {
        QQuickItem* tile = item(QStringLiteral("sourceTile:") + id);
        QQuickItem* caption = tile ? QmlHarness::find(tile, QStringLiteral("sourceCaption")) : nullptr;
        return caption ? caption->property("text").toString() : QString();
    }
    bool tileShowsPicture(const QString& id) const
    {
        QQuickItem* tile = item(QStringLiteral("sourceTile:") + id);
        QQuickItem* picture = tile ? QmlHarness::find(tile, QStringLiteral("sourcePicture")) : nullptr;
        return picture && picture->isVisible();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            h->settle();
            QTest::qWait(5);
        }
    }
    void tap(const QString& name)
    {
        QQuickItem* i = item(name);
        ASSERT_NE(i, nullptr) << name.toStdString();
        h->tap(i);
        settle();
    }

    testing::DesignFixture design;
    testing::FakePeerFactory peers;
    std::unique_ptr<QmlHarness> h = std::make_unique<QmlHarness>();
    std::unique_ptr<ScreenSourcePickerState> picker;
    QQuickItem* root = nullptr;
    std::vector<ScreenSource> listed;
    std::optional<QString> failWith;
    int loads = 0;
    bool answered = false;
    std::optional<QString> answer;
};

TEST_F(ScreenSourcePickerSheet, ShowsScreensThenWindowsWithCaptionsPicturesAndTheSharedSourceMarked)
{
    open(QStringLiteral("window:11"), QStringLiteral("Switch screen"));
    ASSERT_TRUE(shows("screenSourcePicker"));
    EXPECT_EQ(item("sourcePickerTitle")->property("text").toString(), "Switch screen");
    EXPECT_TRUE(shows("sourcePickerScreens"));
    EXPECT_TRUE(shows("sourcePickerWindows"));
    EXPECT_EQ(picker->screens()->rowCount(), 1);
    EXPECT_EQ(picker->windows()->rowCount(), 2);
    EXPECT_EQ(captionOf("screen:0"), "Built-in display");
    EXPECT_EQ(captionOf("window:12"), "Window");
    EXPECT_TRUE(tileShowsPicture("window:11"));
    EXPECT_FALSE(tileShowsPicture("window:12")) << "no picture: the placeholder";
    EXPECT_TRUE(shows("sourceTile:window:11") &&
                QmlHarness::find(item("sourceTile:window:11"), "sourceCurrentBadge")->isVisible());
    EXPECT_FALSE(QmlHarness::find(item("sourceTile:screen:0"), "sourceCurrentBadge")->isVisible());
    const QQuickItem* tile = item("sourceTile:screen:0");
    EXPECT_LE(tile->width(), 220.0);
    EXPECT_NEAR(tile->height() / tile->width(), 11.0 / 16.0, 0.01);
    h->saveScreenshot(QStringLiteral("screen_source_picker"));

    // Choosing the source already shared answers its id.
    tap("sourceTile:window:11");
    ASSERT_TRUE(testing::waitUntil([&] { return answered; }));
    EXPECT_EQ(answer, QStringLiteral("window:11"));
    EXPECT_FALSE(shows("screenSourcePicker"));
}

TEST_F(ScreenSourcePickerSheet, LiveChangesWhileOpenAndNoneAfterItCloses)
{
    open(std::nullopt);
    peer::DesktopCapturer& desktop = peers.desktopCapturer();
    ASSERT_TRUE(desktop.onRemoved && desktop.onAdded && desktop.onNameChanged && desktop.onThumbnailChanged);
    desktop.onRemoved(QStringLiteral("window:11"));
    desktop.onNameChanged({QStringLiteral("window:12"), QStringLiteral("Terminal"), true});
    desktop.onAdded({QStringLiteral("window:13"), QStringLiteral("Music"), true});
    settle();
    EXPECT_EQ(item("sourceTile:window:11"), nullptr);
    EXPECT_EQ(captionOf("window:12"), "Terminal");
    ASSERT_EQ(picker->windows()->rowCount(), 2);
    EXPECT_EQ(picker->windows()->tiles().back().id, "window:13") << "a new window goes to the end";
    EXPECT_TRUE(tileShowsPicture("window:13"));
    EXPECT_FALSE(tileShowsPicture("window:12"));
    desktop.onThumbnailChanged(QStringLiteral("window:12"));
    settle();
    EXPECT_TRUE(tileShowsPicture("window:12")) << "a picture that arrives later replaces the placeholder";

    // Only screens left: the window section goes.
    desktop.onRemoved(QStringLiteral("window:12"));
    desktop.onRemoved(QStringLiteral("window:13"));
    settle();
    EXPECT_TRUE(shows("sourcePickerScreens"));
    EXPECT_FALSE(shows("sourcePickerWindows"));

    tap("sourcePickerClose");
    ASSERT_TRUE(testing::waitUntil([&] { return answered; }));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_FALSE(desktop.onRemoved) << "closing lets the desktop's events go";
}

TEST_F(ScreenSourcePickerSheet, AFailedLoadShowsTheErrorWithRetryAndAnEmptyListSaysSo)
{
    failWith = QStringLiteral("the display went away");
    open(std::nullopt);
    ASSERT_TRUE(shows("sourcePickerProblem"));
    EXPECT_EQ(item("sourcePickerProblemText")->property("text").toString(),
              "Could not list screens.\nthe display went away");
    EXPECT_FALSE(shows("sourcePickerScreens"));
    h->saveScreenshot(QStringLiteral("screen_source_picker_error"));
    // A live event never clears the error shown.
    peers.desktopCapturer().onAdded({QStringLiteral("window:13"), QStringLiteral("Music"), true});
    settle();
    EXPECT_TRUE(shows("sourcePickerProblem"));

    failWith.reset();
    listed.clear();
    tap("sourcePickerRetry");
    EXPECT_EQ(loads, 2);
    ASSERT_TRUE(shows("sourcePickerProblem"));
    EXPECT_EQ(item("sourcePickerProblemText")->property("text").toString(),
              "No screens or windows available to share.");

    listed = {{QStringLiteral("window:11"), QStringLiteral("Notes"), true, QImage()}};
    tap("sourcePickerRefresh");
    EXPECT_EQ(loads, 3);
    EXPECT_FALSE(shows("sourcePickerProblem"));
    EXPECT_FALSE(shows("sourcePickerScreens"));
    EXPECT_TRUE(shows("sourcePickerWindows"));
}

TEST_F(ScreenSourcePickerSheet, DismissingTheSheetAnswersNothing)
{
    open(std::nullopt);
    QTest::keyClick(&h->window(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(testing::waitUntil([&] { return answered; }));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_FALSE(picker->shown());
}

}  // namespace
}  // namespace casoru
