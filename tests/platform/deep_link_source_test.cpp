/*
 * Tests how launches of the application agree on one running instance and pass links to it.
 * claim() settles the role: with nobody there the caller becomes Primary and listens, with an
 * instance answering it hands over its link, and with the profile locked but no answer it ends as
 * Unanswered. A Primary holds links received before start() and emits them afterwards. Second
 * launches run in a helper process while the listener is served by this thread's event loop.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/platform/deep_link_source.h"
#include "tests/support/test_paths.h"

using casoru::LocalDeepLinkSource;

namespace {

QString helperPath()
{
    return casoru::testing::binPath("/link_forward_helper");
}

// Runs the helper as a second launch while this process keeps serving its
// own event loop (the listener lives on this thread).
int runSecondLaunch(const QString& socket, const QStringList& args)
{
    // Returns the helper's exit code: 0 when the link was handed over, 3 when the helper became
    // the instance itself. The negative values mark a run that failed: not started, not finished
    // in time, or crashed. If it times out, the QProcess destructor kills the child.
    QProcess child;
    child.setProgram(helperPath());
    child.setArguments(QStringList{QStringLiteral("--socket"), socket} + args);
    child.start();
    if (!child.waitForStarted(3000))
        return -1;
    QSignalSpy finished(&child, &QProcess::finished);
    // The spy's wait runs the event loop, so the listener can answer meanwhile. Blocking in
    // waitForFinished would leave the helper without an answer.
    if (!finished.wait(5000))
        return -2;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -3;
}

}  // namespace

TEST(LaunchLink, TakesTheFirstAppLinkFromTheArguments)
{
    using L = LocalDeepLinkSource;
    EXPECT_FALSE(L::launchLinkFromArguments({}).has_value());
    // A web address is not an app link and is passed over, even if it is the sole candidate.
    EXPECT_FALSE(L::launchLinkFromArguments({"--verbose", "https://casoru.example/dashboard"}).has_value());
    const auto link = L::launchLinkFromArguments({"--verbose", "casoru://open?path=%2Fdashboard", "casoru://call/u1"});
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->host(), "open");
    // Compared in encoded form, so that %2F is shown to have come through as it was given.
    EXPECT_EQ(link->query(QUrl::FullyEncoded), "path=%2Fdashboard");
}

TEST(SingleInstance, SecondLaunchHandsItsLinkToTheRunningInstanceAndExits)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("links");
    LocalDeepLinkSource primary(socket);
    ASSERT_EQ(primary.claim({}), LocalDeepLinkSource::Role::Primary);
    ASSERT_TRUE(primary.isListening());
    EXPECT_FALSE(primary.initialLink().has_value());
    QSignalSpy received(&primary, &LocalDeepLinkSource::linkReceived);
    primary.start();

    // The escaped space and the several parameters must survive the trip between the processes
    // unchanged.
    const QString link = "casoru://auth?code=c%201&state=s-1&provider=google";
    EXPECT_EQ(runSecondLaunch(socket, {link}), 0);
    // The signal may already have come while runSecondLaunch ran the event loop. Waiting
    // regardless would wait for a second one and time out.
    if (received.isEmpty()) {
        ASSERT_TRUE(received.wait(2000));
    }
    ASSERT_EQ(received.size(), 1);
    const QUrl got = received.at(0).at(0).toUrl();
    EXPECT_EQ(got.toString(QUrl::FullyEncoded), QUrl(link).toString(QUrl::FullyEncoded));
}

TEST(SingleInstance, LaunchWithoutRunningInstanceBecomesTheListener)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("links");
    // Exit code 3: the helper would have started as the running instance.
    EXPECT_EQ(runSecondLaunch(socket, {"casoru://open?path=/dashboard"}), 3);
    // It released the socket on exit, so the next launch can listen.
    LocalDeepLinkSource next(socket);
    EXPECT_EQ(next.claim({"casoru://call/u2"}), LocalDeepLinkSource::Role::Primary);
    EXPECT_TRUE(next.isListening());
    // A launch that becomes the instance keeps its own link as the initial one instead of sending
    // it anywhere.
    ASSERT_TRUE(next.initialLink().has_value());
    EXPECT_EQ(next.initialLink()->host(), "call");
}

TEST(SingleInstance, StaleSocketLeftByACrashIsTakenOver)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("links");
    // A socket file nobody listens on, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = socket.toLocal8Bit();
    // sun_path is a small fixed array. The strict comparison keeps the copy within it and leaves
    // room for the terminating zero that addr already holds.
    ASSERT_LT(size_t(native.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    // bind creates the socket file, and closing the descriptor does not remove it. The path stays
    // taken while connecting to it fails.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);

    LocalDeepLinkSource source(socket);
    EXPECT_EQ(source.claim({"casoru://open?path=/dashboard"}), LocalDeepLinkSource::Role::Primary);
    EXPECT_TRUE(source.isListening());
}

TEST(SingleInstance, LinksBeforeStartAreKeptUntilTheServiceListens)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("links");
    LocalDeepLinkSource primary(socket);
    ASSERT_EQ(primary.claim({}), LocalDeepLinkSource::Role::Primary);
    QSignalSpy received(&primary, &LocalDeepLinkSource::linkReceived);

    // The helper succeeds although start() has not been called: listening begins with claim(), and
    // the link waits in the running instance.
    EXPECT_EQ(runSecondLaunch(socket, {"casoru://invite/t1"}), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
    primary.start();
    // The held link is emitted from the event loop after start() has returned, so a wait begun
    // here still catches it.
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received.at(0).at(0).toUrl().host(), "invite");
}

TEST(SingleInstance, ListenerRefusesOversizedAndForeignInput)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("links");
    LocalDeepLinkSource primary(socket);
    ASSERT_EQ(primary.claim({}), LocalDeepLinkSource::Role::Primary);
    primary.start();
    QSignalSpy received(&primary, &LocalDeepLinkSource::linkReceived);
    QSignalSpy errors(&primary, &LocalDeepLinkSource::streamError);

    QLocalSocket big;
    big.connectToServer(socket);
    ASSERT_TRUE(big.waitForConnected(1000));
    // Exceeds the limit without a newline, so the listener has to refuse it by size and cannot
    // wait for the end of the line.
    big.write(QByteArray(LocalDeepLinkSource::kMaxLinkBytes + 100, 'a'));
    big.flush();
    ASSERT_TRUE(errors.wait(2000));

    QLocalSocket foreign;
    foreign.connectToServer(socket);
    ASSERT_TRUE(foreign.waitForConnected(1000));
    // A complete line of ordinary length, refused because of its scheme. The new connection also
    // shows that the listener goes on serving after the first refusal.
    foreign.write("https://elsewhere.example/x\n");
    foreign.flush();
    ASSERT_TRUE(errors.wait(2000));
    EXPECT_TRUE(received.isEmpty());
}

// The profile, not the socket, has one instance: a launch that finds no
// socket where it looks (another runtime folder) but the profile taken never
// becomes a second instance on it.
TEST(SingleInstance, ProfileTakenByAnInstanceOnAnotherSocketIsNeverShared)
{
    QTemporaryDir dir;
    const QString lock = dir.filePath("profile/instance.lock");
    for (const char* sub : {"profile", "run-a", "run-b"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(sub)));
    // Both sources use the same lock file but different socket paths, so the second finds nobody
    // to talk to and still finds the profile taken.
    LocalDeepLinkSource running(dir.filePath("run-a/links"), lock);
    ASSERT_EQ(running.claim({}), LocalDeepLinkSource::Role::Primary);

    LocalDeepLinkSource other(dir.filePath("run-b/links"), lock);
    // The link is neither delivered nor opened, and the caller learns this from a role of its own
    // instead of taking itself for Primary.
    EXPECT_EQ(other.claim({"casoru://open?path=%2Fdashboard"}), LocalDeepLinkSource::Role::Unanswered);
    EXPECT_FALSE(other.isListening());
    // The lock is settled before any listening starts: the second launch does not even leave a
    // socket file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("run-b/links")));
}
