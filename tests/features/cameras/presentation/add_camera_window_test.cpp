// The add camera page and the picture screen in the real root window: this
// computer's (fake) webcam listed, a network camera added by mouse and
// keyboard with its notice and the cameras tab after it, and a picture taken
// for a caller that awaits it.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QtTest/QTest>

#include <optional>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/cameras/presentation/camera_capture_screen_state.h"
#include "app/platform/webcam_source.h"
#include "tests/support/fake_webcam_source.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::FakeWebcamSource;
using casoru::testing::Json;

class AddCameraInTheWindow : public casoru::testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        cams.add(QStringLiteral("cam-1"), QStringLiteral("Integrated Camera"));
        ServiceRegistry::current().borrow<WebcamSource>(&cams);
        backend->setFallback(
            [](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route("GET", "/cameras", FakeResponse::envelope(Json{{"cameras", Json::array()}}));
    }
    void typeInto(QQuickItem* field, const QString& text)
    {
        QQuickItem* input = find(field, QStringLiteral("fieldInput"));
        ASSERT_NE(input, nullptr);
        casoru::testing::typeText(window().window(), input, text);
        window().waitFor([] { return false; }, 50);
    }

    FakeWebcamSource cams;
};

TEST_F(AddCameraInTheWindow, TheWebcamIsListedAndANetworkCameraIsAddedWithItsNotice)
{
    backend->route("POST", "/cameras", FakeResponse::envelope(Json{{"cameraId", "c1"}, {"name", "Garage"}}));
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    QQuickItem* page = push(QStringLiteral("/dashboard/cameras/addcamera"), QVariant(), "AddCameraScreen");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        w.waitFor([&] { return textOf(find(page, "localCamera:0"), "localCameraName") == "Integrated Camera"; }, 4000));
    EXPECT_EQ(textOf(find(page, "localCamera:0"), "localCameraState"), "Not saved");
    EXPECT_EQ(textOf(page, "appBarTitle"), "Add Camera");
    casoru::testing::saveWindowShots(w, QStringLiteral("add_camera_window_local_"));

    click(find(page, "tab:2"));
    ASSERT_TRUE(w.waitFor([&] { return find(page, "cameraNameField") != nullptr; }));
    w.waitFor([] { return false; }, 200);
    typeInto(find(page, "cameraNameField"), QStringLiteral("Garage"));
    typeInto(find(page, "cameraAddressField"), QStringLiteral("192.168.1.40"));
    casoru::testing::saveWindowShots(w, QStringLiteral("add_camera_window_ip_"));
    click(find(page, "addCameraSubmit"));

    ASSERT_TRUE(w.waitFor(
        [&] {
            QQuickItem* notice = findInScene(QStringLiteral("noticeText"));
            return notice && notice->isVisible() && notice->property("text") == "Camera added successfully.";
        },
        4000));
    ASSERT_TRUE(w.waitFor([&] { return w.navigator()->routeNames().last() == "/dashboard/cameras"; }));
    EXPECT_FALSE(w.navigator()->routeNames().contains("/dashboard/cameras/addcamera"));
    ASSERT_EQ(backend->requestsTo("POST", "/cameras").size(), 1);
    EXPECT_EQ(backend->requestsTo("POST", "/cameras")[0].body,
              R"({"name":"Garage","ip":"192.168.1.40","password":"","streamType":"RTSP"})");
}

TEST_F(AddCameraInTheWindow, APictureTakenReachesTheCallerThatOpenedTheScreen)
{
    ASSERT_TRUE(openSignedIn());
    AppWindow& w = window();
    std::optional<std::optional<QByteArray>> answer;
    spawnGuarded([&]() -> QCoro::Task<> { answer = co_await CameraCaptureScreenState::takePicture(*w.navigator()); },
                 "test.capture");
    ASSERT_TRUE(w.waitFor([&] { return topIs("CameraCaptureScreen"); }, 4000));
    QQuickItem* page = w.topScreen();
    ASSERT_TRUE(w.waitFor([&] { return find(page, "captureVideo") && find(page, "captureVideo")->isVisible(); }));
    cams.sendFrames(2);
    EXPECT_EQ(textOf(page, "appBarTitle"), "Take Picture");
    casoru::testing::saveWindowShots(w, QStringLiteral("camera_capture_window_"));

    QQuickItem* boundary = find(page, "captureBoundary");
    ASSERT_NE(boundary, nullptr);
    const QSize expected(qRound(boundary->width()), qRound(boundary->height()));
    click(find(page, "captureTake"));
    ASSERT_TRUE(w.waitFor([&] { return answer.has_value(); }, 4000));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(QImage::fromData(**answer, "PNG").size(), expected);
    EXPECT_FALSE(w.navigator()->routeNames().isEmpty());
    EXPECT_FALSE(topIs("CameraCaptureScreen"));

    // Leaving by the back button answers nothing.
    answer.reset();
    spawnGuarded([&]() -> QCoro::Task<> { answer = co_await CameraCaptureScreenState::takePicture(*w.navigator()); },
                 "test.capture");
    ASSERT_TRUE(w.waitFor([&] { return topIs("CameraCaptureScreen"); }, 4000));
    w.waitFor([] { return false; }, 300);
    click(find(w.topScreen(), "backButton"));
    ASSERT_TRUE(w.waitFor([&] { return answer.has_value(); }, 4000));
    EXPECT_FALSE(answer->has_value());
    EXPECT_FALSE(cams.openNow(QStringLiteral("cam-1")));
}

}  // namespace
}  // namespace casoru
