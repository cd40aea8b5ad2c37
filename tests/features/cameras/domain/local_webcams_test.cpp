// This computer's webcams on the cameras screen: which saved "local" cameras
// are this computer's and which another's, which of them are visible here
// and how they are completed from the attached webcam, how webcams are named,
// and the stream pass over fake webcams through the webcam broker (640x480,
// a failing webcam reported and skipped, a second pass opening nothing
// twice, everything let go at the end).
#include <gtest/gtest.h>

#include <QVideoFrame>
#include <QVideoSink>

#include "app/features/cameras/domain/local_webcams.h"
#include "app/services/cameras/webcam_broker.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Builds a saved record the way the tests need it. With an empty label the name falls back to the
// id, but localLabel stays empty, so such a record can be matched by its device id and not by a
// label.
CameraItem savedWebcam(const QString& id, const QString& deviceId, const QString& label, const QString& host)
{
    CameraItem c;
    c.id = id;
    c.name = label.isEmpty() ? id : label;
    c.cameraType = QStringLiteral("local");
    c.localDeviceId = deviceId;
    c.localLabel = label;
    c.hostDeviceId = host;
    return c;
}

// Keeps the list order, so comparing the result checks order as well as membership.
QStringList idsOf(const QList<CameraItem>& cameras)
{
    QStringList ids;
    for (const CameraItem& c : cameras)
        ids << c.id;
    return ids;
}

const QString kHere = QStringLiteral("linux_desk_1f2e");

TEST(LocalWebcamsSplit, OwnOrRemoteByHostIdDeviceIdOrLabel)
{
    // One attached webcam is enough: each case below is tied to it by device id, by label, or by
    // neither.
    const QList<CameraItem> detected = {CameraItem::local("dev-a", "Integrated Camera", 0, "Integrated Camera")};
    struct Case {
        const char* what;
        CameraItem saved;
        bool own;
    };
    const Case cases[] = {
        {"hosted by this computer", savedWebcam("c1", "gone", "Gone cam", kHere), true},
        {"another host, its device id attached here", savedWebcam("c2", "dev-a", "Renamed", "laptop"), true},
        {"another host, its label attached here", savedWebcam("c3", "other-id", " integrated camera ", "laptop"), true},
        {"no host at all", savedWebcam("c4", "x", "Nowhere", QString()), true},
        {"another host, nothing matches", savedWebcam("c5", "far", "Office Webcam", "demo-desktop"), false},
        // Older id forms read from the backend are compared as they are.
        {"an older form of this computer's id", savedWebcam("c6", "far2", "Old", "windows_desk"), false},
    };
    // Each camera is split alone and both lists are compared, so one that landed in both lists, or
    // in neither, would fail. The third case passes only if labels are compared without case and
    // outer blanks: " integrated camera " has to equal "Integrated Camera".
    for (const Case& c : cases) {
        const LocalWebcams::Split s = LocalWebcams::split({c.saved}, detected, kHere);
        EXPECT_EQ(idsOf(s.own), c.own ? QStringList{c.saved.id} : QStringList()) << c.what;
        EXPECT_EQ(idsOf(s.remote), c.own ? QStringList() : QStringList{c.saved.id}) << c.what;
    }
}

TEST(LocalWebcamsSplit, KeepsTheSavedOrderInBothLists)
{
    // Remote and own records alternate and nothing is detected, so only the host decides here.
    // "o2" has no host and still counts as own.
    const QList<CameraItem> saved = {savedWebcam("r1", "f1", "F1", "far"), savedWebcam("o1", "a", "A", kHere),
                                     savedWebcam("r2", "f2", "F2", "far"), savedWebcam("o2", "b", "B", QString())};
    const LocalWebcams::Split s = LocalWebcams::split(saved, {}, kHere);
    EXPECT_EQ(idsOf(s.own), (QStringList{"o1", "o2"}));
    EXPECT_EQ(idsOf(s.remote), (QStringList{"r1", "r2"}));
}

TEST(LocalWebcamsFilter, MatchedByIdThenLabelAndCompletedFromTheWebcam)
{
    // No label, so the device id is all this record can be matched by.
    CameraItem byId = savedWebcam("s1", "dev-a", QString(), kHere);
    byId.hostDeviceName = QStringLiteral("linux - desk");
    // Its device id is not attached, so the match falls through to the label. This record and the
    // next both match "dev-b", and both stay visible.
    CameraItem byLabelWithId = savedWebcam("s2", "old-id", "USB Cam", "laptop");
    CameraItem byLabelNoId = savedWebcam("s3", QString(), "usb cam", QString());
    byLabelNoId.localVendor = QStringLiteral("Acme");
    // Hosted by this computer, but neither its id nor its label is attached, so it is dropped: the
    // host alone does not make a webcam visible once others are detected.
    const CameraItem unmatched = savedWebcam("s4", "nope", "Nope", kHere);
    const QList<CameraItem> detected = {CameraItem::local("dev-a", "Integrated Camera", 0, "Integrated Camera"),
                                        CameraItem::local("dev-b", "USB Cam", 1, "USB Cam")};

    const QList<CameraItem> visible =
        LocalWebcams::filterSaved({byId, byLabelWithId, byLabelNoId, unmatched}, detected);
    ASSERT_EQ(idsOf(visible), (QStringList{"s1", "s2", "s3"}));
    // Matched by its device id: unchanged, host included.
    EXPECT_EQ(visible[0].localDeviceId, "dev-a");
    EXPECT_EQ(visible[0].hostDeviceName, "linux - desk");
    // Matched by label only: its own device id stays; without one it takes
    // the webcam's; the rest is filled where the saved record has nothing.
    EXPECT_EQ(visible[1].localDeviceId, "old-id");
    // The record came in with host "laptop". The match by label clears it, whereas the match by id
    // above kept its host name.
    EXPECT_TRUE(visible[1].hostDeviceId.isEmpty());
    EXPECT_EQ(visible[2].localDeviceId, "dev-b");
    EXPECT_EQ(visible[2].localIndex, 1);
    // The saved spelling wins over the webcam's "USB Cam", because only empty values are filled
    // in.
    EXPECT_EQ(visible[2].localLabel, "usb cam");
    EXPECT_EQ(visible[2].localVendor, "Acme");
}

TEST(LocalWebcamsFilter, WithNothingDetectedOnlyThoseWithADeviceIdStay)
{
    // With no webcams to compare with, a device id is enough to stay. Two blanks do not count as
    // one, so "b" goes, while "c" stays although it has no host.
    const QList<CameraItem> visible =
        LocalWebcams::filterSaved({savedWebcam("a", "dev-a", "A", kHere), savedWebcam("b", "  ", "B", QString()),
                                   savedWebcam("c", "dev-c", "C", QString())},
                                  {});
    EXPECT_EQ(idsOf(visible), (QStringList{"a", "c"}));
    // The other way round, an attached webcam that nobody saved is not added to the result.
    EXPECT_TRUE(LocalWebcams::filterSaved({}, {CameraItem::local("x", "X", 0, "X")}).isEmpty());
}

TEST(LocalWebcamsNames, WebcamsWithoutALabelAreNumberedFromOne)
{
    // The microphone sits between the webcams on purpose: it has to be left out without using up a
    // number or an index. "d2" is third in this list, yet becomes "Camera 2" with index 1.
    const std::vector<peer::MediaDeviceInfo> devices = {
        {QStringLiteral("d1"), QString(), QStringLiteral("videoinput")},
        {QStringLiteral("mic"), QStringLiteral("Mic"), QStringLiteral("audioinput")},
        {QStringLiteral("d2"), QString(), QStringLiteral("videoinput")},
        {QStringLiteral("d3"), QStringLiteral("Studio"), QStringLiteral("videoinput")}};
    const QList<CameraItem> cams = LocalWebcams::detectedFrom(devices);
    ASSERT_EQ(cams.size(), 3);
    EXPECT_EQ(cams[0].name, "Camera 1");
    EXPECT_EQ(cams[1].name, "Camera 2");
    EXPECT_EQ(cams[1].id, "local_d2");
    EXPECT_EQ(cams[1].localIndex, 1);
    EXPECT_EQ(cams[2].localLabel, "Studio");
    EXPECT_EQ(cams[2].localIndex, 2);
}

// The members are declared in the order they build on one another, so each is destroyed before the
// one it was made from.
class LocalWebcamsStreams : public ::testing::Test {
protected:
    FakeWebcamSource source;
    WebcamBroker broker{source};
    WebcamBrokerProvider provider{broker};
};

TEST_F(LocalWebcamsStreams, AFailingWebcamIsReportedAndTheNextOneStreams)
{
    source.add(QStringLiteral("w1"), QStringLiteral("Front"));
    source.add(QStringLiteral("w2"), QStringLiteral("Back"));
    source.failOpen(QStringLiteral("w1"));
    // Declared outside the block because the connected lambda writes to it for as long as webcams
    // lives.
    QStringList failed;
    {
        // The inner block ends the life of webcams before the test does, so that the broker can be
        // asked afterwards whether the stream was let go.
        LocalWebcams webcams(provider);
        QObject::connect(&webcams, &LocalWebcams::failed, [&](const QString& id) { failed << id; });
        const QList<CameraItem> detected = runSync(webcams.detect());
        ASSERT_EQ(detected.size(), 2);
        runSync(webcams.openAll(detected));
        // Failures carry the camera id, "local_" plus the device id, while isOpen and rendererFor
        // take the bare device id.
        EXPECT_EQ(failed, QStringList{"local_w1"});
        EXPECT_FALSE(webcams.isOpen(QStringLiteral("w1")));
        ASSERT_TRUE(webcams.isOpen(QStringLiteral("w2")));

        QVideoSink sink;
        CallVideoRenderer* renderer = webcams.rendererFor(QStringLiteral("w2"));
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(renderer->hasVideo());
        renderer->setVideoSink(&sink);
        source.sendFrames(1);
        EXPECT_EQ(sink.videoFrame().size(), QSize(640, 480));

        // A second pass opens nothing again.
        runSync(webcams.openAll(detected));
        EXPECT_EQ(source.opens(QStringLiteral("w2")), 1);
        EXPECT_EQ(failed.size(), 2) << "the failing one is tried again, and reported again";
        // The sink is declared after webcams and so is destroyed first; it is detached here so the
        // renderer is not left with a pointer to it.
        renderer->setVideoSink(nullptr);
    }
    EXPECT_FALSE(broker.isOpen(QStringLiteral("w2")));
}

TEST_F(LocalWebcamsStreams, AWebcamThatStopsIsLetGoAndReported)
{
    source.add(QStringLiteral("w1"), QStringLiteral("Front"));
    LocalWebcams webcams(provider);
    QStringList failed;
    QObject::connect(&webcams, &LocalWebcams::failed, [&](const QString& id) { failed << id; });
    // Opened from an item built by hand, without detect(); its id is still "local_w1", as the
    // report below shows.
    runSync(webcams.openAll({CameraItem::local("w1", "Front", 0, "Front")}));
    ASSERT_TRUE(webcams.isOpen(QStringLiteral("w1")));
    source.unplug(QStringLiteral("w1"));
    // The report is waited for, since the stop need not have been handled by the time unplug
    // returns.
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed, QStringList{"local_w1"});
    EXPECT_FALSE(webcams.isOpen(QStringLiteral("w1")));
    EXPECT_EQ(webcams.rendererFor(QStringLiteral("w1")), nullptr);
}

TEST_F(LocalWebcamsStreams, WithNoWebcamListedNothingIsDetected)
{
    LocalWebcams webcams(provider);
    EXPECT_TRUE(runSync(webcams.detect()).isEmpty());
}

}  // namespace
