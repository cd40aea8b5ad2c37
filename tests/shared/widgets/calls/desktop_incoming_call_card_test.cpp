// The incoming-call card: its texts and icons offscreen (a blank name, a
// video call, its two answers), and in the real root window while the call
// engine rings, under the caller's name from the connections, until the
// call is declined.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/service_registry.h"
#include "app/services/call_manager.h"
#include "tests/support/fake_audio.h"
#include "tests/support/qml_harness.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {

// Hands the app's engine an offer as the call hub would.
struct CallManagerProbe {
    // Calls the engine's handler for a one-to-one offer directly, so no hub connection is needed.
    // The caller is given by user id; the name has to come from elsewhere.
    static void ring(CallManager& m, const QString& from, const nlohmann::ordered_json& payload)
    {
        m.handleInboundOffer(from, payload);
    }
    // The same for an invitation to a group call, whose payload can carry the inviter's name
    // itself.
    static void invite(CallManager& m, const QString& from, const nlohmann::ordered_json& payload)
    {
        m.handleIncomingGroupCall(from, payload);
    }
};

namespace {

using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

// A missing item gives a text such as "(missing callType)", so the failed comparison names it
// instead of crashing on null.
QString cardTextOf(QQuickItem* root, const char* name)
{
    QQuickItem* item = QmlHarness::find(root, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("(missing %1)").arg(QLatin1String(name));
}

// Empty for a missing item, which matches none of the icon paths expected below.
QString cardSourceOf(QQuickItem* root, const char* name)
{
    QQuickItem* item = QmlHarness::find(root, QString::fromLatin1(name));
    return item ? item->property("source").toString() : QString();
}

TEST(DesktopIncomingCallCard, ABlankNameIsAnUnknownCallerAndAVideoCallShowsTheCamera)
{
    QmlHarness h;
    // The name is three blanks, which must count as no name. The pulse is fixed at 1 so the ring
    // can be measured, and the root counts the card's signals.
    QQuickItem* root = h.show(R"(
import QtQuick
import Casoru.Widgets
Item {
    property int accepts: 0
    property int declines: 0
    DesktopIncomingCallCard {
        objectName: "card"
        x: 20; y: 20
        callerName: "   "
        video: true
        pulse: 1
        onAccepted: parent.accepts++
        onDeclined: parent.declines++
    }
})",
                              {400, 240});
    ASSERT_NE(root, nullptr);
    h.settle();
    QQuickItem* card = QmlHarness::find(root, "card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(cardTextOf(card, "callerName"), "Unknown caller");
    EXPECT_EQ(cardTextOf(card, "callType"), "Incoming video call");
    EXPECT_EQ(cardSourceOf(card, "callTypeIcon"), "assets/icons/camera.svg");
    QQuickItem* accept = QmlHarness::find(card, "acceptButton");
    QQuickItem* decline = QmlHarness::find(card, "declineButton");
    ASSERT_TRUE(accept && decline);
    EXPECT_EQ(accept->property("label").toString(), "Accept");
    EXPECT_EQ(cardSourceOf(accept, "buttonIcon"), "assets/icons/camera.svg");
    EXPECT_EQ(decline->property("label").toString(), "Decline");
    EXPECT_EQ(cardSourceOf(decline, "buttonIcon"), "assets/icons/call-end.svg");
    // The QML above sets no width, so 360 is the card's own.
    EXPECT_DOUBLE_EQ(card->width(), 360);
    // The ring breathes with the pulse: 0.3 + 0.45 at its height.
    QQuickItem* ring = QmlHarness::find(card, "callerRing");
    ASSERT_NE(ring, nullptr);
    // border is a grouped property, an object of its own, so its colour takes two steps to read.
    // With the pulse at 1 the alpha is 0.3 + 0.45 * 1 = 0.75.
    EXPECT_NEAR(ring->property("border").value<QObject*>()->property("color").value<QColor>().alphaF(), 0.75, 0.01);

    // One accept and two declines: the unequal counts show that each button sends its own signal.
    // They also show that the card does not shut itself after an answer; hiding it is left to
    // whoever shows it.
    h.tap(accept);
    h.tap(decline);
    h.tap(decline);
    EXPECT_EQ(root->property("accepts").toInt(), 1);
    EXPECT_EQ(root->property("declines").toInt(), 2);

    // A voice call: the call icon on both.
    card->setProperty("video", false);
    // The same card is changed, not a new one built, so its texts and icons must follow the
    // properties. The blanks around the name go, the one inside stays.
    card->setProperty("callerName", QStringLiteral("  Leo Park "));
    h.settle();
    EXPECT_EQ(cardTextOf(card, "callerName"), "Leo Park");
    EXPECT_EQ(cardTextOf(card, "callType"), "Incoming voice call");
    EXPECT_EQ(cardSourceOf(card, "callTypeIcon"), "assets/icons/call.svg");
    EXPECT_EQ(cardSourceOf(accept, "buttonIcon"), "assets/icons/call.svg");
}

class IncomingCallCardInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Installed before a test opens the window, so that the ringing goes to fake players and
        // not to the sound device.
        players = casoru::testing::FakeAudioPlayers::install();
    }
    std::shared_ptr<casoru::testing::FakeAudioPlayers> players;
};

TEST_F(IncomingCallCardInTheWindow, AVideoCallRingsUnderTheConnectionsNameUntilDeclined)
{
    // Set before the window opens, so the route is there whenever the app asks for its
    // connections. The userId is the one the offer comes from, and the two name parts give "Mia
    // Chen".
    backend->route(
        "GET", "/connections/list",
        FakeResponse::envelope(
            Json{{"data",
                  Json::array({{{"connectionId", 1},
                                {"status", "Accepted"},
                                {"user", {{"userId", "u-mia"}, {"firstName", "Mia"}, {"lastName", "Chen"}}}}})}}));
    ASSERT_TRUE(openSignedIn());
    QQuickItem* root = window().window()->contentItem();
    QQuickItem* card = QmlHarness::find(root, "desktopIncomingCallCard");
    ASSERT_NE(card, nullptr);
    // The card is part of the window from the start and only hidden, so the test waits for it to
    // become visible, not to be created.
    EXPECT_FALSE(card->isVisible());

    // The payload has no field that says video; the m=video line in its sdp is what makes this a
    // video call.
    CallManager& engine = CallManager::instance();
    // The offer carries no name: the connections have one.
    CallManagerProbe::ring(engine, "u-mia",
                           Json{{"sdp", "v=0\nm=audio 9\nm=video 9"}, {"type", "offer"}, {"callId", "c-1"}});
    // Waits for the name together with the card, because the card may show before the name has
    // been looked up. On failure the text last shown is printed.
    ASSERT_TRUE(
        window().waitFor([&] { return card->isVisible() && cardTextOf(card, "callerName") == "Mia Chen"; }, 4000))
        << cardTextOf(card, "callerName").toStdString();
    EXPECT_EQ(cardTextOf(card, "callType"), "Incoming video call");
    EXPECT_EQ(engine.incomingCallerLabel(), "Mia Chen");
    EXPECT_TRUE(engine.incomingAlertActive());
    // Bottom right of the window, once it has slid into place.
    ASSERT_TRUE(window().waitFor([&] { return card->property("entrance").toDouble() >= 1.0; }, 2000));
    // The card's bottom right corner in window coordinates, 20 pixels from both edges: in a window
    // 1000 wide it lies at x = 980. During the slide it would still be elsewhere, hence the wait
    // for the entrance.
    const QPointF corner = card->mapToScene(QPointF(card->width(), card->height()));
    EXPECT_NEAR(corner.x(), window().window()->width() - 20, 1);
    EXPECT_NEAR(corner.y(), window().window()->height() - 20, 1);
    casoru::testing::saveWindowShots(window(), QStringLiteral("incoming_call_card_"));

    click(QmlHarness::find(card, "declineButton"));
    ASSERT_TRUE(window().waitFor([&] { return !card->isVisible(); }, 4000));
    // Hiding the card is not enough: the engine has to leave the call and stop its alert too.
    EXPECT_EQ(engine.phase(), CallPhase::idle);
    EXPECT_FALSE(engine.incomingAlertActive());
    closeWindow();
}

TEST_F(IncomingCallCardInTheWindow, AGroupInvitationRingsUnderTheInvitersNameAndItsDeclineNamesTheRoom)
{
    ASSERT_TRUE(openSignedIn());
    QQuickItem* card = QmlHarness::find(window().window()->contentItem(), "desktopIncomingCallCard");
    ASSERT_NE(card, nullptr);
    CallManager& engine = CallManager::instance();
    // Name and video flag both come from roomInfo here. This test sets up no connection for u-mia,
    // and the payload has no sdp.
    CallManagerProbe::invite(engine, "u-mia",
                             Json{{"roomId", "room-5"}, {"roomInfo", {{"inviterName", "Mia Chen"}, {"video", true}}}});
    ASSERT_TRUE(window().waitFor([&] { return card->isVisible(); }, 4000));
    EXPECT_EQ(cardTextOf(card, "callerName"), "Mia Chen");
    EXPECT_EQ(cardTextOf(card, "callType"), "Incoming video call");
    click(QmlHarness::find(card, "declineButton"));
    ASSERT_TRUE(window().waitFor([&] { return !card->isVisible(); }, 4000));
    EXPECT_EQ(engine.phase(), CallPhase::idle);
    EXPECT_EQ(engine.statusText(), "Group call declined");
    // A declined invitation must not stay behind in the engine.
    EXPECT_FALSE(engine.incomingGroupInvite().has_value());
    closeWindow();
}

}  // namespace
}  // namespace casoru
