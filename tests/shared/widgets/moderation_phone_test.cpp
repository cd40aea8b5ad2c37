// Block, report and phone verification against the fake backend: the
// requests, their bodies, and the notices and lines the user sees,
// failures included.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QSignalSpy>

#include "app/observability/message_service.h"
#include "app/shared/widgets/moderation_sheets.h"
#include "app/shared/widgets/phone_verify_sheet.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Signs in and attaches a plain object as the message host, so that tests can read the notices a
// user would see.
class ModerationTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("me", "t1", "r1");
        MessageService::instance()->attachHost(&host_);
        MessageService::instance()->dismiss();
    }
    void TearDown() override
    {
        // The message service outlives the test while host_ does not, so the notice is dismissed
        // and the host detached before the member goes.
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(nullptr);
        ApiFixture::TearDown();
    }
    // An empty result means that no notice is on show, whatever text the service still holds.
    static QString notice()
    {
        MessageService* m = MessageService::instance();
        return m->isVisible() ? m->text() : QString();
    }
    // Waits for one of the state's signals and answers its first argument.
    template <typename T, typename Signal>
    static bool answerOf(T* state, Signal signal)
    {
        // The spy is attached after the action has started. That works because the answer arrives
        // only once waitUntil runs the event loop; a signal sent before this line would be missed.
        QSignalSpy spy(state, signal);
        EXPECT_TRUE(waitUntil([&] { return spy.count() == 1; }));
        // A timeout also returns false, so for callers that expect false it is the check above
        // that tells a missing signal from a real no.
        return spy.isEmpty() ? false : spy.at(0).at(0).toBool();
    }

    QObject host_;
};

}  // namespace

TEST(BlockUserTitle, NamesTheUserOrThisUser)
{
    EXPECT_EQ(BlockUserState::titleFor("Anna"), "Block Anna?");
    EXPECT_EQ(BlockUserState::titleFor(""), "Block this user?");
}

TEST_F(ModerationTest, BlockSendsTheUserAndTellsTheOutcome)
{
    backend->route("POST", "/Report/block", FakeResponse::envelope(Json::object()));
    QQuickItem screen;
    BlockUserState state;
    state.setProperty("userId", "u1");
    // The context is the screen the notice belongs to. It has to be alive when the answer arrives
    // for the notice to be shown.
    state.setContext(&screen);
    state.block();
    EXPECT_TRUE(answerOf(&state, &BlockUserState::finished));
    const auto sent = backend->requestsTo("POST", "/Report/block");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json, (Json{{"userId", "u1"}}));
    EXPECT_EQ(sent[0].header("authorization"), "Bearer t1");
    EXPECT_EQ(notice(), "User blocked.");

    // The server's own message, "boom", must not reach the user; the notice is a fixed line.
    backend->route("POST", "/Report/block", FakeResponse::json(500, {{"success", false}, {"message", "boom"}}));
    state.block();
    EXPECT_FALSE(answerOf(&state, &BlockUserState::finished));
    EXPECT_EQ(notice(), "Could not block user.");

    // An unsuccessful envelope is a failure too.
    backend->route("POST", "/Report/block", FakeResponse::envelope(Json::object(), false, "nope"));
    // The request itself gets through this time, and only the success flag in the envelope is
    // false.
    state.block();
    EXPECT_FALSE(answerOf(&state, &BlockUserState::finished));
    EXPECT_EQ(notice(), "Could not block user.");
}

TEST_F(ModerationTest, BlockShowsNothingOnceTheScreenIsGone)
{
    backend->route("POST", "/Report/block", FakeResponse::envelope(Json::object()));
    auto* screen = new QQuickItem;
    BlockUserState state;
    state.setProperty("userId", "u1");
    state.setContext(screen);
    state.block();
    // Deleted after the block has started but before the event loop can deliver the answer. The
    // outcome is still reported as true, and only the notice is dropped.
    delete screen;
    EXPECT_TRUE(answerOf(&state, &BlockUserState::finished));
    EXPECT_EQ(notice(), "");
}

TEST_F(ModerationTest, ReportBodiesAndThanks)
{
    backend->route("POST", "/Report", FakeResponse::envelope(Json::object()));
    QQuickItem screen;
    {
        // A person from a conversation, submitted at once.
        ReportSheetState sheet;
        sheet.setProperty("targetType", "user");
        sheet.setProperty("targetId", "u1");
        sheet.setProperty("reportedText", "Anna");
        sheet.setContext(&screen);
        sheet.submit();
        EXPECT_TRUE(sheet.submitting());
        sheet.submit();  // a second press while submitting sends nothing more
        const bool accepted = answerOf(&sheet, &ReportSheetState::closeWith);
        EXPECT_TRUE(accepted);
        // The test plays the part of the closing sheet here and hands the answer back, after which
        // the thanks appear.
        sheet.sheetClosed(accepted);
        EXPECT_EQ(notice(), "Thanks — your report was submitted for review.");
    }
    {
        // An AI answer: no target id; blank details are left out.
        ReportSheetState sheet;
        sheet.setProperty("targetType", "ai");
        sheet.setProperty("reportedText", "The answer");
        sheet.setReason("spam");
        sheet.setDetails("   ");
        sheet.submit();
        EXPECT_TRUE(answerOf(&sheet, &ReportSheetState::closeWith));
    }
    {
        ReportSheetState sheet;
        sheet.setProperty("targetType", "user");
        sheet.setProperty("targetId", "u2");
        sheet.setReason("unknown");  // not a reason: the selection stays
        sheet.setReason("other");
        // The spaces around the details are trimmed before sending, as the third body below shows.
        sheet.setDetails("  keeps sending links  ");
        sheet.submit();
        EXPECT_TRUE(answerOf(&sheet, &ReportSheetState::closeWith));
    }
    const auto sent = backend->requestsTo("POST", "/Report");
    // One request for each of the three sheets: the second press on the first sheet added none.
    ASSERT_EQ(sent.size(), 3);
    // No reason was chosen on this sheet, so "harmful" is the one it starts with.
    EXPECT_EQ(
        sent[0].json.dump(),
        Json({{"targetType", "user"}, {"targetId", "u1"}, {"reason", "harmful"}, {"reportedText", "Anna"}}).dump());
    EXPECT_EQ(sent[1].json.dump(),
              Json({{"targetType", "ai"}, {"reason", "spam"}, {"reportedText", "The answer"}}).dump());
    // reportedText was never set on this sheet, so the key is left out rather than sent empty.
    EXPECT_EQ(
        sent[2].json.dump(),
        Json({{"targetType", "user"}, {"targetId", "u2"}, {"reason", "other"}, {"details", "keeps sending links"}})
            .dump());
}

TEST_F(ModerationTest, FailedReportClosesWithNoAndSaysNothing)
{
    backend->route("POST", "/Report", FakeResponse::json(400, {{"success", false}, {"message", "bad"}}));
    QQuickItem screen;
    ReportSheetState sheet;
    sheet.setProperty("targetType", "user");
    sheet.setProperty("targetId", "u1");
    // With a live screen set, the missing notice below is due to the refused report and not to a
    // missing context.
    sheet.setContext(&screen);
    sheet.submit();
    const bool accepted = answerOf(&sheet, &ReportSheetState::closeWith);
    EXPECT_FALSE(accepted);
    // The failure travels as the answer false, and passing it on must not bring up the thanks.
    sheet.sheetClosed(accepted);
    EXPECT_EQ(notice(), "");
}

TEST_F(ModerationTest, PhoneSheetVerifiesOnTheSixthDigit)
{
    // Answers by the code in the body, so one route serves both the wrong and the right attempt.
    backend->route("POST", "/phone/verify/confirm", [](const RecordedRequest& r) {
        const bool right = r.json.value("code", "") == "123456";
        return right ? FakeResponse::envelope(Json::object())
                     : FakeResponse::json(400, {{"success", false}, {"message", "Invalid code"}});
    });
    PhoneVerifySheetState sheet;
    sheet.setPhone("+15550100");
    EXPECT_EQ(sheet.subtitle(), "We texted a 6-digit code to +15550100. It expires in 10 minutes.");
    // Attached at the start, because the test also checks that the wrong code does not close the
    // sheet.
    QSignalSpy closes(&sheet, &PhoneVerifySheetState::closeWith);

    // Five digits: Verify does nothing.
    sheet.verify();
    EXPECT_FALSE(sheet.busy());

    // Completing the boxes starts the check without a press on Verify. The last digit is wrong, so
    // the backend refuses the code.
    sheet.codeCompleted("123450");
    EXPECT_TRUE(sheet.busy());
    ASSERT_TRUE(waitUntil([&] { return !sheet.busy(); }));
    // The sheet shows its own line instead of the server's "Invalid code", and it stays open for
    // another try.
    EXPECT_EQ(sheet.error(), "That code didn't work — check it and try again.");
    EXPECT_EQ(closes.count(), 0);

    // Correcting one digit fills the boxes again and verifies at once.
    sheet.codeCompleted("123456");
    // The old error goes as soon as the new attempt starts, before its answer is in.
    EXPECT_EQ(sheet.error(), "");
    ASSERT_TRUE(waitUntil([&] { return closes.count() == 1; }));
    EXPECT_TRUE(closes.at(0).at(0).toBool());
    const auto sent = backend->requestsTo("POST", "/phone/verify/confirm");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].json.dump(), Json({{"phone", "+15550100"}, {"code", "123456"}}).dump());
}

TEST_F(ModerationTest, PhoneSheetResendAndLater)
{
    backend->route("POST", "/phone/verify/request", FakeResponse::json(503, {{"success", false}}));
    PhoneVerifySheetState sheet;
    sheet.setPhone("+15550100");
    QSignalSpy closes(&sheet, &PhoneVerifySheetState::closeWith);
    sheet.resend();
    EXPECT_TRUE(sheet.busy());
    sheet.resend();  // busy: nothing more is sent
    ASSERT_TRUE(waitUntil([&] { return !sheet.busy(); }));
    EXPECT_EQ(sheet.error(), "Couldn't send a new code — try again in a moment.");

    backend->route("POST", "/phone/verify/request", FakeResponse::envelope(Json::object()));
    // The failed attempt has cleared busy, so a new code can be asked for at once, and success
    // removes the error line.
    sheet.resend();
    ASSERT_TRUE(waitUntil([&] { return !sheet.busy(); }));
    EXPECT_EQ(sheet.error(), "");
    const auto sent = backend->requestsTo("POST", "/phone/verify/request");
    // The failed request and the successful one; the press made while busy is not among them.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].json, (Json{{"phone", "+15550100"}}));
    EXPECT_EQ(closes.count(), 0);

    sheet.verifyLater();
    // Checked without waiting, because verifyLater closes the sheet during the call itself, with
    // the answer no.
    ASSERT_EQ(closes.count(), 1);
    EXPECT_FALSE(closes.at(0).at(0).toBool());
}

TEST_F(ModerationTest, PhoneSheetGoneBeforeTheAnswerIsLeftAlone)
{
    backend->route("POST", "/phone/verify/confirm", [](const RecordedRequest&) {
        FakeResponse r = FakeResponse::envelope(Json::object());
        // Holds the answer back for 100 ms, so that the sheet is deleted while its request is
        // still under way.
        r.delayMs = 100;
        return r;
    });
    auto* sheet = new PhoneVerifySheetState;
    sheet->setPhone("+15550100");
    sheet->codeCompleted("123456");
    delete sheet;
    // The request still reaches the backend after the sheet that started it is gone.
    EXPECT_TRUE(waitUntil([&] { return backend->requestsTo("POST", "/phone/verify/confirm").size() == 1; }));
    // Let the answer arrive: the closed sheet must not be touched.
    QElapsedTimer t;
    t.start();
    // Runs events for 300 ms, well past the 100 ms delay. Nothing is checked afterwards: the test
    // passes by getting through the late answer without a crash.
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
