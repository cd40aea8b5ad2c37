// Who is alerted about a recognised face, against the fake backend on the
// virtual clock: threshold, names that alert nobody, one alert per user and
// frame, the cooldown per camera and user, users listed twice, users without
// a channel.
#include <gtest/gtest.h>

#include "app/services/face_detection_notification_service.h"
#include "app/services/faces/face_detection_alerts.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// A face as recognition would report it. isMatch is always true, so the tests vary just the label
// and the confidence.
FaceDetectionResult alertFace(const char* label, double confidence)
{
    FaceDetectionResult f;
    f.label = QString::fromUtf8(label);
    f.confidence = confidence;
    f.isMatch = true;
    return f;
}

// Note the order: push comes before email among the parameters, but email comes first in the
// struct. By default the user has push only.
UserNotificationConfig alertUser(const char* id, QStringList labels, bool push = true, bool email = false)
{
    return UserNotificationConfig{
        QString::fromUtf8(id), QStringLiteral("Name of ") + id, std::move(labels), email, false, push};
}

// Calls sendForFrame directly, without a webcam or a recogniser, so a test decides exactly which
// faces a frame holds and when it comes.
class FaceDetectionAlertsTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("owner"), QStringLiteral("access-1"), QStringLiteral("refresh-1"), 24LL * 3600 * 1000);
        backend->route("POST", "/notification/push", FakeResponse::envelope(nullptr));
        backend->route("POST", "/notification/email", FakeResponse::envelope(nullptr));
    }
    void send(const QString& camera, QList<FaceDetectionResult> faces, QList<UserNotificationConfig> users,
              std::optional<int> cooldown = std::nullopt, std::optional<int> threshold = std::nullopt,
              const QString& name = QStringLiteral("Camera"))
    {
        // The braces fill the alert settings by position: users, cooldown, threshold. Without a
        // threshold the default of 50% applies.
        runSync(alerts.sendForFrame(camera, name, std::move(faces), {std::move(users), cooldown, threshold}));
    }
    // (user id, message) of every push so far.
    std::vector<std::pair<std::string, std::string>> pushes() const
    {
        // In the order of sending. The user id is taken from the body as it stands, so a blank in
        // it stays visible.
        std::vector<std::pair<std::string, std::string>> out;
        for (const RecordedRequest& r : backend->requestsTo("POST", "/notification/push"))
            out.emplace_back(r.json.value("userId", std::string()), r.json.value("message", std::string()));
        return out;
    }
    // Moves the clock on from its present value, in milliseconds, so that a test can stop one step
    // short of a cooldown.
    void after(qint64 ms) { clock.setNow(clock.now().addMSecs(ms)); }

    VirtualClock clock{QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate)};
    FaceDetectionNotificationService sender;
    // Remembers the time of the last alert per camera and user. Each test gets a new object and so
    // starts without any cooldown.
    FaceDetectionAlerts alerts{sender};
};

using Pushes = std::vector<std::pair<std::string, std::string>>;

TEST_F(FaceDetectionAlertsTest, OnlyNamedFacesAtTheThresholdAlertAndOneUserOncePerFrame)
{
    // Two watched people in one frame, one recipient: one alert, for the first.
    send("cam-1", {alertFace("Unknown", 0.99), alertFace("", 0.99), alertFace("Ann", 0.9), alertFace("Bo", 0.8)},
         {alertUser("u1", {"Ann", "Bo"})});
    // "Unknown" and the empty name are passed over in spite of their 0.99. Bo is watched as well,
    // but u1 has already been told about this frame.
    EXPECT_EQ(pushes(), (Pushes{{"u1", "Ann was detected on Camera (90%)"}}));

    struct Case {
        const char* name;
        double confidence;
        std::optional<int> threshold;
        bool alerted;
    };
    // The limit is inclusive: 0.5 passes at 50 and 0.8 at 80, each with a neighbour one point
    // lower that does not.
    const Case cases[] = {
        {"below the default 50", 0.49, std::nullopt, false},
        {"at the default 50", 0.5, std::nullopt, true},
        {"below a set 80", 0.79, 80, false},
        {"at a set 80", 0.8, 80, true},
    };
    int camera = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = pushes().size();
        // A camera of its own, so no cooldown lies between the cases.
        send(QStringLiteral("case-%1").arg(++camera), {alertFace("Ann", c.confidence)}, {alertUser("u1", {"Ann"})},
             std::nullopt, c.threshold, QStringLiteral("Door"));
        // The count is compared with the one before, since the pushes of all the cases add up on
        // one backend.
        EXPECT_EQ(pushes().size(), before + (c.alerted ? 1 : 0));
    }
    EXPECT_EQ(pushes().back().second, "Ann was detected on Door (80%)");
}

TEST_F(FaceDetectionAlertsTest, TheCooldownHoldsPerCameraAndUserAndZeroMeansFiveMinutes)
{
    // Each user watches another person, so the faces in a frame decide who could be alerted.
    const QList<UserNotificationConfig> users{alertUser("u1", {"Ann"}), alertUser("u2", {"Bo"})};
    send("Cam-1", {alertFace("Ann", 0.9)}, users, 0);
    ASSERT_EQ(pushes().size(), 1u);
    // The alert was sent for "Cam-1" and u1 but is found under other capitals and with blanks, so
    // neither can be used to get round the cooldown.
    EXPECT_EQ(alerts.lastAlertAt("cam-1", " U1 "), clock.now()) << "keys as the settings keep them";

    // One millisecond short of the five minutes that 0 stands for, which tells exactly where the
    // limit lies.
    after(5 * 60 * 1000 - 1);
    send("cam-1", {alertFace("Ann", 0.9), alertFace("Bo", 0.9)}, users, 0);
    EXPECT_EQ(pushes(), (Pushes{{"u1", "Ann was detected on Camera (90%)"}, {"u2", "Bo was detected on Camera (90%)"}}))
        << "u1 waits, u2 has no cooldown yet";
    send("cam-2", {alertFace("Ann", 0.9)}, users, 0);
    EXPECT_EQ(pushes().size(), 3u) << "another camera alerts at once";

    // Now exactly 300000 ms have passed since the first alert. The alert on cam-2 in between did
    // not start the time for cam-1 again.
    after(1);
    send("cam-1", {alertFace("Ann", 0.9)}, users, 0);
    EXPECT_EQ(pushes().size(), 4u) << "exactly the cooldown later";

    // A longer stored cooldown is kept.
    after(6 * 60 * 1000);
    send("cam-1", {alertFace("Ann", 0.9)}, users, 10);
    EXPECT_EQ(pushes().size(), 4u);
    after(4 * 60 * 1000);
    send("cam-1", {alertFace("Ann", 0.9)}, users, 10);
    EXPECT_EQ(pushes().size(), 5u);
}

TEST_F(FaceDetectionAlertsTest, TheCameraIsNamedByItsDeviceIdElseItsIdOrCalledCamera)
{
    CameraItem door;
    door.id = "cam-door";
    door.name = "Front door";
    // The id is written "Dev-1" here and looked up as "dev-1" below. The name that comes back is
    // the last argument, not "Integrated".
    CameraItem webcam = CameraItem::local("Dev-1", "Integrated", 0, "Desk webcam");
    CameraItem unnamed;
    unnamed.id = "cam-x";
    const QList<CameraItem> cameras{door, webcam, unnamed};
    EXPECT_EQ(FaceDetectionAlerts::cameraNameFor(cameras, "cam-door"), "Front door");
    EXPECT_EQ(FaceDetectionAlerts::cameraNameFor(cameras, "dev-1"), "Desk webcam") << "by device id, any case";
    // This camera is found but has no name, while the next one is not found at all; both end in
    // the same general word.
    EXPECT_EQ(FaceDetectionAlerts::cameraNameFor(cameras, "cam-x"), "Camera");
    EXPECT_EQ(FaceDetectionAlerts::cameraNameFor(cameras, "elsewhere"), "Camera");
    EXPECT_EQ(FaceDetectionAlerts::cameraNameFor(cameras, ""), "Camera");
}

TEST_F(FaceDetectionAlertsTest, AUserListedTwiceIsAlertedOnceWithTheFirstWatchingEntrysChannels)
{
    // The first two entries and the third are one user once blanks and capitals are ignored. The
    // entry that counts is the first one watching the person seen, not the first in the list.
    const QList<UserNotificationConfig> users{
        alertUser("U1", {"Bo"}, false, true),    // does not watch Ann
        alertUser(" u1", {"Ann"}, true, false),  // the first that does: push only
        alertUser("u1", {"Ann"}, false, true),   // e-mail: never used
        alertUser("", {"Ann"}),                  // no id: nobody
        alertUser("quiet", {"Ann"}, false, false),
    };
    // Ann is in the frame twice. The message says 90%, so the first face is used and not the one
    // with the higher confidence.
    send("cam-1", {alertFace("Ann", 0.9), alertFace("Ann", 0.95)}, users);
    EXPECT_EQ(pushes(), (Pushes{{" u1", "Ann was detected on Camera (90%)"}})) << "the id as stored";
    EXPECT_TRUE(backend->requestsTo("POST", "/notification/email").isEmpty());
    // If a time were kept for a user who was sent nothing, the first real alert after a channel is
    // switched on could be held back.
    EXPECT_FALSE(alerts.lastAlertAt("cam-1", "quiet")) << "a user without a channel gets no cooldown";

    // Nobody to tell: nothing.
    send("cam-9", {alertFace("Ann", 0.9)}, {});
    EXPECT_EQ(pushes().size(), 1u);
}

}  // namespace
