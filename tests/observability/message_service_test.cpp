/*
 * Exercises the process-wide notice service from the call that shows a notice to its three
 * effects: text and visibility for QML, a breadcrumb in the crash reporter, and a report to the
 * ingest when the text looks like an error or the caller asks for one. Notices need a living host
 * object; most tests attach one in SetUp, and some destroy it to see what happens then. Expiry
 * runs on a virtual clock, so durations are checked to the millisecond without waiting. Reports
 * travel asynchronously and are polled for, while text and crumbs can be read at once.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include "app/app_qml.h"
#include "app/core/qml_modules.h"
#include "app/observability/crash_reporter.h"
#include "app/observability/message_service.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_crash_ingest.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class MessageServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrashReporter::instance().init(crashReporterOptionsFor(ingest.dsn(), false));
        MessageService::instance()->attachHost(host.get());
    }
    void TearDown() override
    {
        // The service outlives the fixture, so the host is destroyed here and the next SetUp
        // attaches a fresh one.
        host.reset();
        CrashReporter::instance().close();
    }

    // Messages of the given level in the order they were shown. The category check keeps crumbs
    // from other sources, such as HTTP traffic, out of the comparison.
    QStringList crumbs(const QString& level) const
    {
        QStringList out;
        for (const Breadcrumb& b : CrashReporter::instance().breadcrumbs()) {
            if (reportLevelName(b.level) == level && b.category == QLatin1String("ui.message"))
                out << b.message;
        }
        return out;
    }

    // Declared first, so the virtual time is in place before the other members are built and goes
    // away after them.
    VirtualClock clock;
    FakeBackend backend;
    FakeCrashIngest ingest{backend};
    // Owned by the test, not by the service: resetting this pointer is enough to make hasHost()
    // false.
    std::unique_ptr<QObject> host = std::make_unique<QObject>();
};

TEST(LooksLikeError, SuccessWordsWinOverErrorWords)
{
    struct Row {
        const char* text;
        bool error;
    };
    // Text with neither kind of word, such as "Hello there", counts as no error, and "Session
    // EXPIRED" shows that case does not matter.
    for (const Row& r : {Row{"Saved, but sync failed", false}, Row{"Device offline", true},
                         Row{"Could not load cameras", true}, Row{"Hello there", false},
                         Row{"Failure while updating", true},  // "fail" matches failure; "updating" is no success word
                         Row{"Unauthorised", true}, Row{"Session EXPIRED", true}, Row{"Now answering via cloud", false},
                         Row{"Password changed", false}}) {
        EXPECT_EQ(MessageService::looksLikeError(QString::fromUtf8(r.text)), r.error) << r.text;
    }
}

TEST_F(MessageServiceTest, ErrorLikeNoticeLeavesWarningCrumbAndIsReported)
{
    MessageService::show(QStringLiteral("Device offline"));
    EXPECT_EQ(MessageService::instance()->text(), QStringLiteral("Device offline"));
    EXPECT_TRUE(MessageService::instance()->isVisible());
    EXPECT_EQ(crumbs(QStringLiteral("warning")), QStringList{QStringLiteral("Device offline")});
    ASSERT_TRUE(waitUntil([&] { return ingest.events().size() == 1; }));
    const Json e = ingest.events().at(0);
    // "where" names the path the report took: ui.snackbar for a notice judged by its text,
    // ui.error for one raised through showError.
    EXPECT_EQ(e["tags"]["where"], "ui.snackbar");
    EXPECT_EQ(e["tags"]["app_reported"], "true");
    EXPECT_EQ(e["level"], "error");
    EXPECT_EQ(e["message"]["formatted"], "Device offline");
}

TEST_F(MessageServiceTest, ReportFlagOverridesTheGuess)
{
    // The flag governs the report alone, while the crumb's level keeps following the text. "Device
    // offline" stays a warning although it is not reported, and "Copied" stays info although it
    // is.
    MessageService::show(QStringLiteral("Device offline"), false);   // breadcrumb only
    MessageService::show(QStringLiteral("Saved, but sync failed"));  // success word: info crumb, no report
    MessageService::show(QStringLiteral("Copied"), true);            // reported although fine
    EXPECT_EQ(crumbs(QStringLiteral("warning")), QStringList{QStringLiteral("Device offline")});
    EXPECT_EQ(crumbs(QStringLiteral("info")),
              (QStringList{QStringLiteral("Saved, but sync failed"), QStringLiteral("Copied")}));
    ASSERT_TRUE(waitUntil([&] { return ingest.events().size() == 1; }));
    QCoreApplication::processEvents();
    // Of the three notices exactly one may be sent, so the count is checked again after the event
    // loop has run once more.
    ASSERT_EQ(ingest.events().size(), 1);
    EXPECT_EQ(ingest.events().at(0)["message"]["formatted"], "Copied");
}

TEST_F(MessageServiceTest, NewNoticeReplacesTheCurrentOneAndExpiresAfterFourSeconds)
{
    QSignalSpy changed(MessageService::instance(), &MessageService::noticeChanged);
    MessageService::show(QStringLiteral("First"), false);
    // Earlier tests have already used this service, so the absolute serial is unknown and only the
    // step of one can be checked.
    const int serial = MessageService::instance()->serial();
    clock.advance(3000);
    MessageService::show(QStringLiteral("Second"), false);
    EXPECT_EQ(MessageService::instance()->text(), QStringLiteral("Second"));
    EXPECT_EQ(MessageService::instance()->serial(), serial + 1);
    // The second notice gets its own full duration.
    clock.advance(3999);
    // "First" was shown 6999 ms ago and "Second" 3999 ms ago. Still being visible proves that the
    // first notice's expiry, due at 4000 ms, no longer closes its successor.
    EXPECT_TRUE(MessageService::instance()->isVisible());
    clock.advance(1);
    EXPECT_FALSE(MessageService::instance()->isVisible());
    EXPECT_TRUE(MessageService::instance()->text().isEmpty());
    // One change each for showing "First", replacing it with "Second", and the expiry. The
    // replacement does not signal a separate hiding in between.
    EXPECT_EQ(changed.count(), 3);
}

// A notice given its own time lasts exactly that long; the next ordinary
// notice is back to 4 s.
TEST_F(MessageServiceTest, ANoticeForAGivenTimeLastsThatLongAndTheNextOneFourSeconds)
{
    // The durations lie on both sides of the ordinary 4000 ms, so a lower or upper clamp at that
    // value would show. Each notice must be visible one millisecond before its end and gone at it.
    for (const qint64 ms : {1000, 6000, 8000, 10000}) {
        MessageService::showFor(QStringLiteral("Copied"), ms, false);
        clock.advance(ms - 1);
        EXPECT_TRUE(MessageService::instance()->isVisible()) << ms;
        clock.advance(1);
        EXPECT_FALSE(MessageService::instance()->isVisible()) << ms;
    }
    MessageService::showFor(QStringLiteral("Long"), 10000, false);
    // Replaces a notice that still has its full 10000 ms to run; neither that duration nor its
    // timer may carry over to "Short".
    MessageService::show(QStringLiteral("Short"), false);
    clock.advance(MessageService::kNoticeDurationMs - 1);
    EXPECT_EQ(MessageService::instance()->text(), QStringLiteral("Short"));
    clock.advance(1);
    EXPECT_FALSE(MessageService::instance()->isVisible());
}

TEST_F(MessageServiceTest, ShowErrorShowsAndReportsTheErrorOnly)
{
    MessageService::showError(QStringLiteral("Could not load devices"), std::runtime_error("boom"));
    EXPECT_EQ(MessageService::instance()->text(), QStringLiteral("Could not load devices"));
    ASSERT_TRUE(waitUntil([&] { return ingest.events().size() == 1; }));
    QCoreApplication::processEvents();
    // The text alone would count as an error and could be reported as a snackbar notice too. A
    // single event shows that the exception's report takes its place.
    ASSERT_EQ(ingest.events().size(), 1);
    const Json e = ingest.events().at(0);
    EXPECT_EQ(e["tags"]["where"], "ui.error");
    // The user sees the friendly text, and the report carries it as an extra beside the
    // exception's own message, "boom".
    EXPECT_EQ(e["extra"]["msg"], "Could not load devices");
    EXPECT_EQ(e["exception"]["values"][0]["value"], "boom");
}

TEST_F(MessageServiceTest, WithoutHostNothingHappens)
{
    host.reset();
    EXPECT_FALSE(MessageService::instance()->hasHost());
    MessageService::show(QStringLiteral("Device offline"));
    EXPECT_FALSE(MessageService::instance()->isVisible());
    // The text looks like an error, yet without a host it leaves no crumb and, as the request list
    // shows, no report either.
    EXPECT_TRUE(CrashReporter::instance().breadcrumbs().empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(MessageServiceTest, TheShellReadsTheNoticeFromQml)
{
    installAppQml();
    for (int round = 0; round < 2; ++round) {  // a second engine finds the same service
        QQmlEngine engine;
        // Has to come before setData, which compiles the source and resolves its import of
        // Casoru.Observability.
        addQmlModuleImportPath(engine);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport Casoru.Observability\nQtObject { property string shown: MessageService.visible ? "
            "MessageService.text : \"\" }",
            QUrl());
        // create() hands the object to the caller. Declared after engine and component, it is
        // destroyed before them.
        std::unique_ptr<QObject> view(component.create());
        ASSERT_TRUE(view) << component.errorString().toStdString();
        // The round number makes the texts differ, so a value left over from the first engine
        // cannot pass for the second one's.
        MessageService::show(QStringLiteral("Saved %1").arg(round), false);
        // The test never touches the view; the binding has to re-evaluate by itself when the
        // notice changes, and again when it expires.
        EXPECT_EQ(view->property("shown").toString(), QStringLiteral("Saved %1").arg(round));
        clock.advance(MessageService::kNoticeDurationMs);
        EXPECT_EQ(view->property("shown").toString(), QString());
    }
}

}  // namespace

// What start-up found before the window was up is shown once a host is
// there, once; an ordinary notice given then is still dropped.
TEST_F(MessageServiceTest, NoticeGivenBeforeTheWindowWaitsForItsHost)
{
    host.reset();
    MessageService::show(QStringLiteral("Dropped"), false);
    // Texts given this way are queued and, once a host is attached, joined with a space in the
    // order given.
    MessageService::showWhenHosted(QStringLiteral("Settings started afresh."), false);
    MessageService::showWhenHosted(QStringLiteral("Sign in again."), false);
    EXPECT_FALSE(MessageService::instance()->isVisible());

    auto window = std::make_unique<QObject>();
    MessageService::instance()->attachHost(window.get());
    EXPECT_TRUE(MessageService::instance()->isVisible());
    EXPECT_EQ(MessageService::instance()->text(), QStringLiteral("Settings started afresh. Sign in again."));
    // Nothing was reported: these are no faults of the application.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ingest.events().isEmpty());

    MessageService::instance()->dismiss();
    auto other = std::make_unique<QObject>();
    // The first attach must have emptied the queue: after the dismissal, a second host finds
    // nothing left to show.
    MessageService::instance()->attachHost(other.get());
    EXPECT_FALSE(MessageService::instance()->isVisible());
}
