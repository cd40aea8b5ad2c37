// The compact cover control of a dashboard tile through its real view, on
// the fake backend and the virtual clock: what the slider sends and keeps,
// one command at a time, and a failure told for 4 seconds in the control's
// own notice, never through the application's message service.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/observability/message_service.h"
#include "app/widgets/devices/dashboard_cover_controls_state.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DashboardCoverControls : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(nullptr); });
    }
    QQuickItem* control(const QString& kind, const QString& userId, int position)
    {
        const QByteArray qml = "import QtQuick\nimport Casoru.Ui\nimport Casoru.Widgets\n"
                               "Rectangle { color: Ko.surface\n"
                               "  DashboardCoverControls { objectName: \"controls\"; x: 14; y: 14; width: 232;"
                               " kind: \"" +
            kind.toUtf8() + "\"; userId: \"" + userId.toUtf8() +
            "\"; deviceId: \"g 1\"; position: " + QByteArray::number(position) + " }\n}";
        QQuickItem* root = harness().show(qml, {260, 150});
        harness().settle();
        return root ? find(root, "controls") : nullptr;
    }
    static DashboardCoverControlsState* stateOf(QQuickItem* c)
    {
        return c ? qobject_cast<DashboardCoverControlsState*>(c->property("controlsState").value<QObject*>()) : nullptr;
    }
    QString text(QQuickItem* c, const char* name) { return find(c, name)->property("text").toString(); }
};

TEST_F(DashboardCoverControls, TheReleasedValueIsSentRoundedThenTheReportIsFollowed)
{
    casoru::testing::DesignFixture design;
    QQuickItem* c = control("garageDoor", "u1", 0);
    auto* st = stateOf(c);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(text(c, "coverValue"), "0%");
    EXPECT_EQ(find(c, "coverSlider")->property("value").toDouble(), 0);

    // Before a drag the slider follows the reported position.
    c->setProperty("position", 55);
    harness().settle();
    EXPECT_EQ(text(c, "coverValue"), "55%");

    st->drag(37.6);
    harness().settle();
    EXPECT_EQ(text(c, "coverValue"), "38%");
    st->release(37.6);
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/GarageDoor/setPosition").size() == 1; }));
    const auto sent = backend->requestsTo("POST", "/GarageDoor/setPosition")[0];
    EXPECT_EQ(sent.query.queryItemValue("position"), "38");
    EXPECT_EQ(sent.query.queryItemValue("garageDoorId", QUrl::FullyDecoded), "g 1");
    EXPECT_EQ(sent.query.queryItemValue("userId"), "u1");
    ASSERT_TRUE(eventually([&] { return !st->busy(); }));
    // Until the cover reports, the slider stays where it was let go; a
    // repaint with the same reading does not move it back.
    c->setProperty("position", 55);
    harness().settle();
    EXPECT_EQ(text(c, "coverValue"), "38%");
    // The cover's report is what the card shows from then on.
    c->setProperty("position", 40);
    harness().settle();
    EXPECT_EQ(text(c, "coverValue"), "40%");
    EXPECT_EQ(find(c, "coverSlider")->property("value").toDouble(), 40);
    EXPECT_FALSE(find(c, "coverNotice")->isVisible());
    harness().saveScreenshot("dashboard_cover_controls_tidal_light");
    casoru::testing::DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark);
    harness().settle();
    harness().saveScreenshot("dashboard_cover_controls_horizon_dark");

    // The buttons send open, stop and close.
    for (const char* name : {"coverOpen", "coverStop", "coverClose"}) {
        harness().tap(find(c, name));
        ASSERT_TRUE(eventually([&] { return !st->busy(); }));
    }
    for (const char* path : {"/GarageDoor/open", "/GarageDoor/stop", "/GarageDoor/close"})
        EXPECT_EQ(backend->requestsTo("POST", path).size(), 1) << path;
}

TEST_F(DashboardCoverControls, ArrowKeysSendOnePositionOnceTheyPause)
{
    casoru::testing::DesignFixture design;
    QQuickItem* c = control("curtain", "u1", 55);
    auto* st = stateOf(c);
    ASSERT_NE(st, nullptr);
    QQuickItem* slider = find(c, "coverSlider");
    // The window takes the keyboard before the slider does, as a click on it would.
    harness().window().requestActivate();
    harness().settle();
    slider->forceActiveFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&harness().window(), Qt::Key_Right);
    harness().settle();
    EXPECT_EQ(text(c, "coverValue"), "58%");
    // Still moving: nothing sent yet.
    clock.advance(DashboardCoverControlsState::kStepSettleMs - 1);
    EXPECT_TRUE(backend->requestsTo("POST", "/Curtain/setPosition").isEmpty());
    QTest::keyClick(&harness().window(), Qt::Key_Left);
    clock.advance(DashboardCoverControlsState::kStepSettleMs - 1);
    EXPECT_TRUE(backend->requestsTo("POST", "/Curtain/setPosition").isEmpty());
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return backend->requestsTo("POST", "/Curtain/setPosition").size() == 1; }));
    EXPECT_EQ(backend->requestsTo("POST", "/Curtain/setPosition")[0].query.queryItemValue("position"), "57");
    ASSERT_TRUE(eventually([&] { return !st->busy(); }));
    EXPECT_EQ(text(c, "coverValue"), "57%");
    clock.advance(5000);
    EXPECT_EQ(backend->requestsTo("POST", "/Curtain/setPosition").size(), 1);
}

TEST_F(DashboardCoverControls, AFailureIsToldForFourSecondsOutsideTheMessageService)
{
    casoru::testing::DesignFixture design;
    backend->route("POST", "/Curtain/open", FakeResponse::json(500, Json{{"success", false}, {"message", "x"}}));
    QQuickItem* c = control("curtain", "u1", 20);
    auto* st = stateOf(c);
    ASSERT_NE(st, nullptr);
    const int serial = MessageService::instance()->serial();
    // A position that fails to go out is not kept on the slider.
    backend->route("POST", "/Curtain/setPosition", FakeResponse::json(500, Json{{"success", false}}));
    st->drag(70);
    st->release(70);
    ASSERT_TRUE(eventually([&] { return st->notice() == "Command failed" && !st->busy(); }));
    EXPECT_EQ(st->valueText(), "20%");
    clock.advance(4000);
    harness().tap(find(c, "coverOpen"));
    ASSERT_TRUE(eventually([&] { return st->notice() == "Command failed" && !st->busy(); }));
    harness().settle();
    EXPECT_TRUE(find(c, "coverNotice")->isVisible());
    EXPECT_EQ(text(c, "coverNotice"), "Command failed");
    EXPECT_TRUE(find(c, "coverSlider")->isEnabled());
    clock.advance(3999);
    EXPECT_EQ(st->notice(), "Command failed");
    clock.advance(1);
    harness().settle();
    EXPECT_EQ(st->notice(), "");
    EXPECT_FALSE(find(c, "coverNotice")->isVisible());
    EXPECT_EQ(MessageService::instance()->serial(), serial);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DashboardCoverControls, OneCommandAtATimeAndNoneWithoutAUser)
{
    auto hold = std::make_shared<FakeHold>();
    backend->route("POST", "/Blind/open", FakeResponse::envelope(nullptr).heldBy(hold));
    DashboardCoverControlsState st;
    st.setKindName("blind");
    st.setUserId("u1");
    st.setDeviceId("b1");
    st.openCover();
    ASSERT_TRUE(eventually([&] { return hold->waiting() == 1; }));
    EXPECT_TRUE(st.busy());
    st.closeCover();
    st.drag(80);  // ignored while busy
    st.release(80);
    EXPECT_FALSE(st.dragValue().has_value());
    hold->release();
    ASSERT_TRUE(eventually([&] { return !st.busy(); }));
    EXPECT_EQ(backend->requestsTo("POST", "/Blind/close").size(), 0);
    EXPECT_EQ(backend->requestsTo("POST", "/Blind/setPosition").size(), 0);

    DashboardCoverControlsState anonymous;
    anonymous.setDeviceId("b1");
    runSync(anonymous.runNow(CoverCommand::stop));
    EXPECT_FALSE(anonymous.busy());
    EXPECT_EQ(backend->requestsTo("POST", "/Blind/stop").size(), 0);
}

}  // namespace
