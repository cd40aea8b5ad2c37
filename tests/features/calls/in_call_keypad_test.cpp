// The company voice tab's in-call controls while the call engine holds a
// call (put there as the call flow would, on the fake WebRTC stack): mute,
// route and keypad come alive, and each key of the "Keypad" sheet goes out
// as a telephone event on the call's audio sender.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/features/company/presentation/in_call_controls_state.h"
#include "tests/services/calls/call_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using P = CallManagerProbe;
using testing::QmlHarness;

class InCallKeypad : public testing::CallFixture {
protected:
    void SetUp() override
    {
        CallFixture::SetUp();
        ServiceRegistry::current().borrow<peer::PeerFactory>(&peers);
        engine = std::make_unique<CallManager>(&network);
        ServiceRegistry::current().borrow<CallManager>(engine.get());
        testing::FakeAudioPlayers::install();
    }
    void TearDown() override
    {
        ServiceRegistry::current().forget<CallManager>(engine.get());
        engine.reset();
        ServiceRegistry::current().forget<peer::PeerFactory>(&peers);
        CallFixture::TearDown();
    }
    testing::FakePeerConnection* enterVoiceCall()
    {
        // The flow's order: the connection, the media published on it, then
        // the call connects.
        P::enterCall(*engine, CallPhase::connecting, QStringLiteral("U2"), P::connect(*engine));
        testing::FakePeerConnection* pc = peers.last();
        testing::runSync(P::ensureLocalStream(*engine, false));
        P::publish(*engine);
        P::setPhase(*engine, CallPhase::inCall);
        return pc;
    }

    testing::FakePeerFactory peers;
    std::unique_ptr<CallManager> engine;
};

TEST_F(InCallKeypad, EachKeyOfTheSheetGoesIntoTheCall)
{
    QmlHarness h;
    QQuickItem* controls = h.show(R"(
        import QtQuick
        import Casoru.Features
        InCallControls { width: 400 }
    )",
                                  {420, 760});
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(QmlHarness::find(controls, "callKeypad")->property("disabled").toBool());

    testing::FakePeerConnection* pc = enterVoiceCall();
    h.settle();
    for (const char* name : {"callMute", "callSpeaker", "callKeypad"})
        EXPECT_FALSE(QmlHarness::find(controls, QString::fromLatin1(name))->property("disabled").toBool()) << name;

    h.tap(QmlHarness::find(controls, "callMute"));
    EXPECT_TRUE(engine->isMuted());
    EXPECT_EQ(QmlHarness::find(controls, "callMute")->property("label").toString(), "Unmute");
    h.tap(QmlHarness::find(controls, "callSpeaker"));
    EXPECT_EQ(QmlHarness::find(controls, "callSpeaker")->property("label").toString(), "Earpiece");

    h.tap(QmlHarness::find(controls, "callKeypad"));
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        h.settle();
        sheet = QmlHarness::find(h.window().contentItem(), "keypadSheet");
        return sheet && sheet->isVisible();
    }));
    QQuickItem* pad = QmlHarness::find(sheet, "CallDialpad");
    EXPECT_FALSE(QmlHarness::find(pad, "dialpadDisplay")->isVisible());
    EXPECT_FALSE(QmlHarness::find(pad, "dialCall")->isVisible());
    h.saveScreenshot(QStringLiteral("in_call_keypad"));
    h.tap(QmlHarness::find(pad, "dialKey:5"));
    h.tap(QmlHarness::find(pad, "dialKey:#"));
    const auto& sent = pc->audioSender()->fakeDtmf().sent;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].tones, "5");
    EXPECT_EQ(sent[1].tones, "#");
}

}  // namespace
}  // namespace casoru
