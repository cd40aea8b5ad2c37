// Face detection alerts through the fake backend on the virtual clock: the
// texts and bodies of both channels, and the per-channel skip rule after two
// failures within 300 s.
#include <gtest/gtest.h>

#include "app/services/face_detection_notification_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Signs in a user and sends alerts for one camera and person at a time. E-mail is answered with
// success throughout, so the tests can set a failing push channel against a working one.
class FaceAlerts : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 24LL * 3600 * 1000);
        // The handler reads pushFails on each request, so a test can switch push between failing
        // and working without setting the route again.
        backend->route("POST", "/notification/push", [this](const RecordedRequest&) {
            return pushFails ? FakeResponse::json(503, Json{{"success", false}}) : FakeResponse::envelope(nullptr);
        });
        backend->route("POST", "/notification/email", FakeResponse::envelope(nullptr));
    }
    // Takes a UTC time of day on the fixed date, such as "10:03:00". It sets the clock outright
    // and does not add to it.
    void at(const char* hms)
    {
        clock.setNow(QDateTime::fromString(QStringLiteral("2025-03-01T") + hms + "Z", Qt::ISODate));
    }
    // Asks for push and e-mail on each call, so a channel that gets no request was held back by
    // the service and not by the caller.
    void send(const QString& camera = QStringLiteral("Front Door"), const QString& person = QStringLiteral("Ann"),
              bool sms = false)
    {
        runSync(alerts.sendFaceDetectionNotification({.cameraName = camera,
                                                      .personName = person,
                                                      .email = true,
                                                      .push = true,
                                                      .sms = sms,
                                                      .userId = QStringLiteral("u1"),
                                                      .confidence = 0.875}));
    }
    // Counts attempts, not deliveries: a push answered with 503 is included, while a skipped one
    // never reaches the backend.
    qsizetype pushes() const { return backend->requestsTo("POST", "/notification/push").size(); }
    qsizetype emails() const { return backend->requestsTo("POST", "/notification/email").size(); }

    VirtualClock clock{QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate)};
    FaceDetectionNotificationService alerts;
    bool pushFails = false;
};

TEST_F(FaceAlerts, TextAndBodiesOfBothChannels)
{
    // The share is shown as a whole percent, rounded: 0.875 gives 87.5 and so 88%, and 0.004 gives
    // 0.4 and so 0%.
    EXPECT_EQ(FaceDetectionNotificationService::alertText("Ann", "Door", 0.875), "Ann was detected on Door (88%)");
    EXPECT_EQ(FaceDetectionNotificationService::alertText("Ann", "Door", 0.004), "Ann was detected on Door (0%)");
    EXPECT_EQ(FaceDetectionNotificationService::alertText("Ann", "Door", 1.0), "Ann was detected on Door (100%)");
    send();
    const auto push = backend->requestsTo("POST", "/notification/push");
    ASSERT_EQ(push.size(), 1);
    // The bodies are compared as text, so the order of the fields counts as well. Only the push
    // body carries a "settings" object.
    EXPECT_EQ(
        push[0].body,
        R"j({"userId":"u1","topic":"Face Detection Alert","message":"Ann was detected on Front Door (88%)","settings":{"apns-push-type":"alert"}})j");
    const auto email = backend->requestsTo("POST", "/notification/email");
    ASSERT_EQ(email.size(), 1);
    EXPECT_EQ(email[0].body,
              R"j({"userId":"u1","subject":"Face Detection Alert","message":"Ann was detected on Front Door (88%)"})j");

    // Nothing chosen: nothing sent; SMS alone sends nothing either.
    runSync(alerts.sendFaceDetectionNotification({.cameraName = "Door", .personName = "Ann", .userId = "u1"}));
    // Channels that are not named stay off. The total of 2 below is the push and the e-mail of the
    // first send.
    runSync(
        alerts.sendFaceDetectionNotification({.cameraName = "Door", .personName = "Ann", .sms = true, .userId = "u1"}));
    EXPECT_EQ(backend->requests().size(), 2);
}

// The failures are counted per channel and per pair of person and camera. Times are chosen around
// the second failure at 10:03:00, from which the 300 s run.
TEST_F(FaceAlerts, TwoPushFailuresSkipPushUntilFiveMinutesAfterTheLast)
{
    pushFails = true;
    at("10:00:00");
    send();
    at("10:03:00");
    send();
    EXPECT_EQ(pushes(), 2);
    EXPECT_EQ(emails(), 2);

    at("10:05:00");
    send();
    EXPECT_EQ(pushes(), 2) << "push is skipped";
    EXPECT_EQ(emails(), 3) << "e-mail still goes";

    // The same person and camera in other letter case and spacing share the state.
    send(QStringLiteral("  front door "), QStringLiteral("ANN "));
    EXPECT_EQ(pushes(), 2);
    // Another person does not.
    send(QStringLiteral("Front Door"), QStringLiteral("Bo"));
    // Bo's first push goes out, and fails, although Ann's is being skipped for the same camera.
    EXPECT_EQ(pushes(), 3);

    // 10:03:00 plus 300 s is 10:08:00, so the limit itself still skips and one second later does
    // not. The skipped sends in between did not move the window on.
    at("10:08:00");
    send();
    EXPECT_EQ(pushes(), 3) << "exactly 300 s after the last failure is still inside the window";
    at("10:08:01");
    send();
    EXPECT_EQ(pushes(), 4) << "a fresh count starts";
    // That attempt failed again: one failure, so the next still goes, and
    // a second one inside the window skips again.
    at("10:08:30");
    // This is the second failure of the new count, after the one at 10:08:01, so the send at
    // 10:09:00 is skipped.
    send();
    EXPECT_EQ(pushes(), 5);
    at("10:09:00");
    send();
    EXPECT_EQ(pushes(), 5);

    // A success clears the record: fail, succeed, fail leaves one failure.
    const QString cy = QStringLiteral("Cy");
    // Cy has no record yet, so the counts of Ann and Bo do not matter here. The pushes go from 5
    // to 6 with a failure, 7 with a success and 8 with a failure.
    send(QStringLiteral("Front Door"), cy);
    pushFails = false;
    send(QStringLiteral("Front Door"), cy);
    pushFails = true;
    send(QStringLiteral("Front Door"), cy);
    // Push number 9 is the second failure since the success; the next send is therefore skipped
    // and the count stays at 9.
    send(QStringLiteral("Front Door"), cy);
    EXPECT_EQ(pushes(), 9) << "one failure after the success is not enough to skip";
    send(QStringLiteral("Front Door"), cy);
    EXPECT_EQ(pushes(), 9);
}

}  // namespace
