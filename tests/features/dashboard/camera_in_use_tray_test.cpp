// The tray entry beside the camera-in-use strip, on a desktop with a tray:
// the root window runs on a private X server and session bus in a child
// process, where a stand-in for the desktop's tray host (a
// StatusNotifierWatcher) arrives once the cameras are shared. The entry
// registers with it, says what the strip says, follows a viewer's name, and
// its menu's Stop stops the host. Without a watcher nothing registers and
// nothing is printed about a tray.
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "app/platform/tray_availability.h"
#include "tests/features/dashboard/camera_in_use_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_status_notifier_watcher.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/xvfb_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class CameraInUseTray_Child : public CameraInUseFixture {
protected:
    // Whether anything of a tray entry is on this program's session bus.
    static bool anEntryIsOnTheBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.objectRegisteredAt(QStringLiteral("/StatusNotifierItem")))
            return true;
        for (const QString& name : bus.interface()->registeredServiceNames().value())
            if (name.startsWith(QLatin1String("org.kde.StatusNotifierItem")))
                return true;
        return false;
    }
    bool trayAvailable() { return ServiceRegistry::current().get<TrayAvailability>().available(); }
};

TEST_F(CameraInUseTray_Child, TheEntryComesWithTheWatcherSaysWhatTheStripSaysAndItsStopStopsTheHost)
{
    CASORU_CHILD_ONLY();
    ASSERT_TRUE(openSignedIn());
    LocalCameraHostService& host = LocalCameraHostService::instance();
    ASSERT_TRUE(window().waitFor([&] { return host.sharing() && stripShown(); }, 8000));
    EXPECT_FALSE(trayAvailable());
    EXPECT_FALSE(anEntryIsOnTheBus());

    // The desktop's tray host starts after the window: the entry follows it.
    FakeStatusNotifierWatcher watcher(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(watcher.start()) << watcher.error().toStdString();
    ASSERT_TRUE(watcher.waitForItem(10000));
    ASSERT_EQ(watcher.items().size(), 1);
    const QString item = watcher.items().front();
    FakeStatusNotifierWatcher::Item seen = watcher.read(item);
    ASSERT_TRUE(seen.ok) << seen.error.toStdString();
    EXPECT_FALSE(seen.title.isEmpty());
    EXPECT_EQ(seen.toolTipTitle, "This computer's cameras are shared");
    EXPECT_EQ(seen.menuLabels, QStringList{"Stop"});

    miaAsksForTheCamera();
    ASSERT_TRUE(window().waitFor([&] { return stripText() == "Camera in use by Mia Chen"; }, 8000));
    ASSERT_TRUE(window().waitFor([&] { return watcher.read(item).toolTipTitle == "Camera in use by Mia Chen"; }));
    EXPECT_TRUE(cams.openNow("video0"));

    QString why;
    ASSERT_TRUE(watcher.click(item, QStringLiteral("Stop"), &why)) << why.toStdString();
    ASSERT_TRUE(window().waitFor([&] { return !host.sharing() && !stripShown(); }));
    EXPECT_TRUE(host.activeStreams().empty());
    EXPECT_FALSE(cams.openNow("video0"));
    EXPECT_TRUE(window().waitFor([&] { return streamEndSentToMia(); }));
    // With nothing shared the entry leaves the tray: the item the tray knows
    // no longer answers there.
    EXPECT_TRUE(window().waitFor([&] { return !watcher.read(item).ok; }))
        << watcher.read(item).toolTipTitle.toStdString();
    EXPECT_FALSE(anEntryIsOnTheBus());
    EXPECT_EQ(watcher.registrations().size(), 1);
}

TEST_F(CameraInUseTray_Child, WithoutATrayTheStripShowsAndNoEntryIsMade)
{
    CASORU_CHILD_ONLY();
    ASSERT_TRUE(openSignedIn());
    LocalCameraHostService& host = LocalCameraHostService::instance();
    ASSERT_TRUE(window().waitFor([&] { return host.sharing() && stripShown(); }, 8000));
    miaAsksForTheCamera();
    ASSERT_TRUE(window().waitFor([&] { return stripText() == "Camera in use by Mia Chen"; }, 8000));
    EXPECT_FALSE(trayAvailable());
    EXPECT_FALSE(anEntryIsOnTheBus());
}

// The children run the real window on X11, where Qt draws its D-Bus tray.
class CameraInUseTray : public ::testing::Test {
protected:
    ChildResult runChild(const char* test)
    {
        EXPECT_TRUE(xvfb.start()) << xvfb.error().toStdString();
        EXPECT_TRUE(bus.start()) << bus.error().toStdString();
        if (HasFailure())
            return {};
        QProcessEnvironment env = bus.environment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return runSelf(QStringLiteral("CameraInUseTray_Child.") + QString::fromLatin1(test), env);
    }
    // What Qt prints when it is asked for a tray icon or menu it cannot
    // draw, and what it prints when a D-Bus call of the tray fails.
    static bool mentionsATrayProblem(const QString& output)
    {
        for (const char* sign : {"No native", "SystemTrayIcon", "StatusNotifier", "dbusmenu", "QDBus"})
            if (output.contains(QLatin1String(sign)))
                return true;
        return false;
    }

    XvfbServer xvfb;
    PrivateSessionBus bus;
};

TEST_F(CameraInUseTray, TheTrayEntryRegistersReadsLikeTheStripAndItsStopStopsTheHost)
{
    const ChildResult r = runChild("TheEntryComesWithTheWatcherSaysWhatTheStripSaysAndItsStopStopsTheHost");
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_FALSE(mentionsATrayProblem(r.output)) << r.output.toStdString();
}

TEST_F(CameraInUseTray, WithoutATrayHostNothingRegistersAndNothingIsPrinted)
{
    const ChildResult r = runChild("WithoutATrayTheStripShowsAndNoEntryIsMade");
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_FALSE(mentionsATrayProblem(r.output)) << r.output.toStdString();
}

}  // namespace
