// The controlling side's capture: what pointer, wheel and keys over the
// peer's picture send while this side controls the peer's screen.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/features/calls/presentation/remote_control_capture_state.h"
#include "app/services/calls/remote_control_service.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

class RemoteControlCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoteControlService& s = RemoteControlService::instance();
        s.setCallLink([this](QString, Json payload) { return record(this, std::move(payload)); },
                      [] { return RemoteControlService::CallView{}; });
        s.requestControl("B");
        s.handleInbound("B", Json{{"type", "remoteControl"}, {"k", "grantControl"}});
        ASSERT_TRUE(capture.controlling());
        sent.clear();
        capture.setSurfaceSize(200, 100);
    }
    static QCoro::Task<> record(RemoteControlCapture* self, Json payload)
    {
        payload.erase("type");
        self->sent.push_back(payload);
        co_return;
    }
    RemoteControlCaptureState capture;
    std::vector<Json> sent;
};

TEST_F(RemoteControlCapture, PositionsAreFractionsOfTheSurfaceAndButtonsStayWithTheirPress)
{
    capture.pointerMoved(50, 25);
    capture.pointerMoved(200, 100);  // the bottom-right corner
    capture.pointerMoved(500, -40);  // dragged beyond it
    capture.pointerPressed(Qt::RightButton, 100, 50);
    capture.pointerReleased(100, 50);
    capture.pointerPressed(Qt::MiddleButton | Qt::LeftButton, 0, 0);
    capture.pointerReleased(10, 10);
    const std::vector<Json> want = {
        Json::parse(R"({"k":"pointerMove","x":0.25,"y":0.25})"),
        Json::parse(R"({"k":"pointerMove","x":1.0,"y":1.0})"),
        Json::parse(R"({"k":"pointerMove","x":1.0,"y":0.0})"),
        Json::parse(R"({"k":"pointerDown","x":0.5,"y":0.5,"b":"right"})"),
        Json::parse(R"({"k":"pointerUp","x":0.5,"y":0.5,"b":"right"})"),
        Json::parse(R"({"k":"pointerDown","x":0.0,"y":0.0,"b":"middle"})"),
        Json::parse(R"({"k":"pointerUp","x":0.05,"y":0.1,"b":"middle"})"),
    };
    EXPECT_EQ(sent, want);

    // Without a size every position is (0, 0).
    sent.clear();
    capture.setSurfaceSize(0, 100);
    capture.pointerMoved(50, 25);
    EXPECT_EQ(sent.at(0), Json::parse(R"({"k":"pointerMove","x":0.0,"y":0.0})"));
}

TEST_F(RemoteControlCapture, TheWheelTravelsAsPixelsDownAndRight)
{
    capture.wheel(0, -30, 0, 0);   // a touchpad's pixels, content moving up
    capture.wheel(0, 0, 0, -240);  // two notches towards the user
    capture.wheel(0, 0, 0, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].dump(), R"({"k":"pointerScroll","dx":0.0,"dy":30.0})");
    EXPECT_EQ(sent[1].dump(), R"({"k":"pointerScroll","dx":0.0,"dy":100.0})");
}

TEST_F(RemoteControlCapture, KeysSendTheirBaseCodeAndPrintableText)
{
    EXPECT_TRUE(capture.keyPressed(Qt::Key_A, QStringLiteral("a")));
    EXPECT_TRUE(capture.keyReleased(Qt::Key_A, false));
    EXPECT_TRUE(capture.keyPressed(Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_TRUE(capture.keyReleased(Qt::Key_Return, true));  // a repeat's release
    EXPECT_TRUE(capture.keyPressed(Qt::Key_Left, QString()));
    const std::vector<Json> want = {
        Json::parse(R"({"k":"keyDown","kc":97})"),       Json::parse(R"({"k":"text","t":"a"})"),
        Json::parse(R"({"k":"keyUp","kc":97})"),         Json::parse(R"({"k":"keyDown","kc":13})"),
        Json::parse(R"({"k":"keyDown","kc":16777234})"),
    };
    EXPECT_EQ(sent, want);

    // Once control ends, keys are the application's again and nothing is sent.
    sent.clear();
    RemoteControlService::instance().stop();
    EXPECT_FALSE(capture.controlling());
    EXPECT_FALSE(capture.keyPressed(Qt::Key_A, QStringLiteral("a")));
    capture.pointerMoved(1, 1);
    ASSERT_EQ(sent.size(), 1u) << "only the stop";
    EXPECT_EQ(sent[0].dump(), R"({"k":"stopControl"})");
}

}  // namespace
}  // namespace casoru
