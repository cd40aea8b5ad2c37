// The support assistant's typed turns against the scripted support service:
// the job is started and polled on the clock, answers become replies or the
// sentences the user reads, and failures worth a look leave one record.

#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/features/support/data/support_ai_service.h"
#include "app/services/diagnostics/diagnostic_log_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/counting_clock.h"
#include "tests/support/fake_support_service.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Records the diagnostic log would deliver, as delivered.
struct RecordSink {
    // Kept in order of delivery and added to until a test clears it, so a loop over cases has to
    // empty it before each turn.
    QList<Json> records;
    QTemporaryDir dir;

    // The functions handed over hold a pointer to this sink, so it must stay in place for as long
    // as the log service may call them.
    void install()
    {
        DiagnosticLogService::Deps deps;
        deps.supportDir = [this] { return dir.path(); };
        deps.apiBaseUrl = [] { return QStringLiteral("https://ingest.test"); };
        deps.environmentName = [] { return QStringLiteral("production"); };
        deps.initialMode = []() -> std::optional<ConnMode> { return ConnMode::online; };
        // Takes the place of the network: a delivery is parsed and its matching records are kept.
        // The tag is compared by its beginning, and a record without a tag is passed over.
        deps.post = [this](QUrl, QByteArray body, qint64) -> QCoro::Task<int> {
            // Only the support records: a refused renewal leaves one of its own.
            const Json shipped = Json::parse(body.toStdString());
            for (const Json& r : shipped["logs"]) {
                if (QString::fromStdString(r.value("tag", "")).startsWith("support_ai"))
                    records << r;
            }
            // Answering 200 tells the log service that the delivery arrived.
            co_return 200;
        };
        ServiceRegistry::current().provide(std::make_unique<DiagnosticLogService>(deps));
    }
};

// What a turn left behind. After a normal end "done" is set together with either the reply or the
// failure; while "done" is false, both are empty.
struct TurnOutcome {
    std::optional<SupportReply> reply;
    std::optional<QString> failure;
    bool done = false;
};

// Id, text and outcome are taken by value because the coroutine outlives the call: it starts at
// once and goes on after its returned task is dropped. Shared ownership keeps the outcome alive
// even if the test stops waiting first.
QCoro::Task<> supportRunTurn(std::optional<QString> id, QString text, std::shared_ptr<TurnOutcome> out)
{
    try {
        out->reply = co_await SupportAiService::ask(std::move(id), std::move(text));
    } catch (const SupportAiException& e) {
        out->failure = e.message();
    }
    out->done = true;
}

class SupportAiServiceTest : public ApiFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the steps below build on it. The sign-in gives each
        // test the token "tok" and the renewal token "r1", which the header checks and the renewal
        // test rely on.
        ApiFixture::SetUp();
        support.useAsSupportBase();
        sink.install();
        signIn("u1", "tok", "r1");
        watchArrivals();
    }

    void watchArrivals()
    {
        // Times are read from the test clock at the moment a request arrives, so the distance
        // between two arrivals is exact and does not depend on how fast the test runs. Requests to
        // the app's own backend, such as a token renewal, are not among them.
        QObject::connect(&support.backend(), &FakeBackend::requestReceived, &support.backend(),
                         [this](const RecordedRequest&) { arrivals << clock.monotonicMs(); });
    }

    // Runs one turn to its end, moving the clock on at every poll's wait.
    TurnOutcome turn(std::optional<QString> id = std::nullopt, const QString& text = QStringLiteral("my plug"))
    {
        auto out = std::make_shared<TurnOutcome>();
        supportRunTurn(std::move(id), text, out);
        // The clock's count of waits goes on from turn to turn. Taking it here means that only
        // waits beyond this number belong to the turn just started.
        int handled = clock.scheduled(SupportAiService::kPollWaitMs);
        while (!out->done) {
            // The clock may move only once the service has asked for its next wait. Moved earlier,
            // the time would pass before that wait began, and the turn would hang until the limit.
            // The test for the end covers turns that never poll, such as a refused start.
            if (!waitUntil([&] { return out->done || clock.scheduled(SupportAiService::kPollWaitMs) > handled; },
                           8000)) {
                ADD_FAILURE() << "the turn neither ended nor waited";
                break;
            }
            if (out->done)
                break;
            // The new wait is noted first, then the clock moves by exactly its length, which sends
            // one poll. A turn with three polls thus takes three rounds and 7500 ms of test time.
            handled = clock.scheduled(SupportAiService::kPollWaitMs);
            clock.advance(SupportAiService::kPollWaitMs);
        }
        // After giving up, the result has neither reply nor failure, so the checks in the calling
        // test fail as well.
        return *out;
    }

    QStringList recordMessages() const
    {
        QStringList out;
        for (const Json& r : sink.records)
            out << QString::fromStdString(r.value("message", ""));
        return out;
    }

    CountingClock clock;
    FakeSupportService support;
    RecordSink sink;
    // Start requests and polls alike, in order. It is not emptied between turns, so an index
    // counts from the first request of the test.
    QList<qint64> arrivals;
};

}  // namespace

TEST_F(SupportAiServiceTest, ATurnStartsAJobAndPollsEachTwoAndAHalfSecondsAfterTheLastAnswer)
{
    support.starts = {FakeSupportService::job("j1")};
    // Scripted answers are used up in order and the last one stays in force. The second turn below
    // therefore starts from the same job answer without setting it again.
    support.polls = {FakeSupportService::running(), FakeSupportService::running(),
                     FakeSupportService::done("c1", "hi")};
    const TurnOutcome first = turn();
    ASSERT_TRUE(first.reply) << first.failure.value_or("").toStdString();
    EXPECT_EQ(*first.reply, (SupportReply{"c1", "hi"}));

    const QList<RecordedRequest> starts = support.requestsTo("POST", "/conversation/turn-async");
    ASSERT_EQ(starts.size(), 1);
    // The whole set of keys is compared: a first turn leaves out "conversation_id" altogether and
    // does not send it empty.
    EXPECT_EQ(starts[0].jsonKeys(), QStringList{"message"});
    EXPECT_EQ(starts[0].json["message"], "my plug");
    EXPECT_EQ(starts[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(starts[0].header("content-type"), "application/json");
    const QList<RecordedRequest> polls = support.requestsTo("GET", "/conversation/result/j1");
    ASSERT_EQ(polls.size(), 3);
    EXPECT_EQ(polls[0].header("authorization"), "Bearer tok");
    ASSERT_EQ(arrivals.size(), 4);
    // The start arrives at 0 and the polls at 2500, 5000 and 7500 ms, so the first poll waits as
    // well. The literal 2500 pins the interval, where turn() only follows whatever the constant
    // says.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(arrivals[i] - arrivals[i - 1], 2500) << i;
    EXPECT_TRUE(sink.records.isEmpty());

    // Forgets the first turn's requests, so the counts below belong to the second one alone.
    support.backend().clearRequests();
    support.polls = {FakeSupportService::done("c1", "again")};
    const TurnOutcome second = turn(QStringLiteral("c1"));
    ASSERT_TRUE(second.reply);
    const QList<RecordedRequest> next = support.requestsTo("POST", "/conversation/turn-async");
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].jsonKeys(), (QStringList{"conversation_id", "message"}));
    EXPECT_EQ(next[0].json["conversation_id"], "c1");
}

TEST_F(SupportAiServiceTest, ASlowPollDelaysTheNextOneInsteadOfKeepingAFixedRate)
{
    auto hold = std::make_shared<FakeHold>();
    support.starts = {FakeSupportService::job("j1")};
    support.polls = {FakeSupportService::running().heldBy(hold), FakeSupportService::done("c1", "hi")};
    auto out = std::make_shared<TurnOutcome>();
    // Started by hand, because turn() moves the clock by whole waits only and could not let time
    // pass during a held poll.
    supportRunTurn(std::nullopt, QStringLiteral("x"), out);
    ASSERT_TRUE(waitUntil([&] { return clock.scheduled(2500) == 1; }));
    clock.advance(2500);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    // Counted from the start's answer, the poll goes out at 2500 ms and is answered at 8500. A
    // fixed rate would have sent others at 5000 and 7500, yet only the start and the held poll
    // have arrived.
    clock.advance(6000);  // the held poll takes 6 s
    EXPECT_EQ(support.requests().size(), 2);
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return clock.scheduled(2500) == 2; }));
    // The new wait runs from the late answer: nothing is sent at 2499 ms, and the next poll goes
    // out at 2500, which is 11000 ms after the start's answer.
    clock.advance(2499);
    EXPECT_EQ(support.requests().size(), 2);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    ASSERT_TRUE(out->reply);
    EXPECT_EQ(arrivals.at(2) - arrivals.at(1), 6000 + 2500);
}

TEST_F(SupportAiServiceTest, DoneResultsFallBackOnTheCallersIdAndAPlaceholderText)
{
    struct Case {
        Json result;
        std::optional<QString> sent;
        SupportReply expected;
    };
    // Without a reply the caller's id is kept, or an empty one if there was none, and the text
    // becomes "(no reply)". An id from the server wins over the caller's: "c1" was sent and "c2"
    // comes back. A numeric id is accepted and turned into text, 42 into "42".
    const std::vector<Case> cases = {
        {{{"status", "done"}}, QStringLiteral("c0"), {"c0", "(no reply)"}},
        {{{"status", "done"}}, std::nullopt, {"", "(no reply)"}},
        {{{"status", "done"}, {"reply", {{"conversation_id", "c2"}, {"text", "new"}}}},
         QStringLiteral("c1"),
         {"c2", "new"}},
        {{{"status", "done"}, {"reply", {{"conversation_id", 42}, {"text", "n"}}}}, std::nullopt, {"42", "n"}},
    };
    for (const Case& c : cases) {
        support.starts = {FakeSupportService::job("j1")};
        support.polls = {FakeResponse::json(200, c.result)};
        const TurnOutcome t = turn(c.sent);
        ASSERT_TRUE(t.reply) << c.result.dump();
        EXPECT_EQ(*t.reply, c.expected) << c.result.dump();
    }
}

TEST_F(SupportAiServiceTest, RejectedStartsGiveTheirSentenceAndOneRecord)
{
    struct Case {
        FakeResponse answer;
        QString message;
        QString level;  // empty: no record
        // Left empty where the message is not compared; the level, tag, endpoint and status are
        // still checked.
        QString recordMessage;
    };
    const QString busy = SupportAiService::busySentence();
    // The body counts as well as the status. A 429 says busy only if its body holds the overload
    // code, otherwise "Error 429"; a 500 shows its "detail" if there is one. A 200 can fail too: a
    // job id of the wrong type is an unreadable answer, while a missing, empty or ".." id means no
    // job was started. Percent-encoding leaves dots alone, so ".." would still climb out of the
    // result path. Only the refused sign-ins are recorded as errors, the rest as warnings.
    const std::vector<Case> cases = {
        {FakeResponse::text(401, ""),
         "Support sign-in failed — please sign out and back in. If it keeps happening, our team has been notified.",
         "error", "Support AI request failed (HTTP 401) at /turn-async"},
        {FakeResponse::text(403, "no"),
         "Support sign-in failed — please sign out and back in. If it keeps happening, our team has been notified.",
         "error", "Support AI request failed (HTTP 403) at /turn-async"},
        {FakeResponse::text(429, R"({"code": 429})"), busy, "warn",
         "Support AI request failed (HTTP 429) at /turn-async"},
        {FakeResponse::text(429, ""), "Error 429", "warn", "Support AI request failed (HTTP 429) at /turn-async"},
        {FakeResponse::text(500, R"({"detail":"x"})"), "x", "warn",
         "Support AI request failed (HTTP 500) at /turn-async"},
        {FakeResponse::text(500, "oops"), "Error 500", "warn", "Support AI request failed (HTTP 500) at /turn-async"},
        {FakeResponse::text(500, R"({"error":"All providers failed"})"), busy, "warn", ""},
        {FakeResponse::text(502, "gw"), "Support is temporarily unavailable — please try again shortly.", "warn",
         "Support AI request failed (HTTP 502) at /turn-async"},
        {FakeResponse::text(503, "{}"), busy, "warn", ""},
        {FakeResponse::text(200, "not json"), "Support returned an answer that could not be read.", "warn",
         "Support AI request failed (HTTP 200) at /turn-async"},
        {FakeResponse::text(200, R"({"job_id": 7})"), "Support returned an answer that could not be read.", "warn", ""},
        {FakeResponse::text(200, R"({"other": 1})"), "Could not start the support request.", "warn", ""},
        {FakeResponse::text(200, R"({"job_id": ".."})"), "Could not start the support request.", "warn", ""},
        {FakeResponse::text(200, R"({"job_id": ""})"), "Could not start the support request.", "warn", ""},
    };
    for (const Case& c : cases) {
        // A refused renewal after a 401 may end the session; each case starts signed in.
        signIn("u1", "tok", "r1");
        sink.records.clear();
        support.backend().clearRequests();
        support.starts = {c.answer};
        const TurnOutcome t = turn();
        const std::string where = c.answer.body.toStdString() + " " + std::to_string(c.answer.status);
        EXPECT_EQ(t.failure, c.message) << where;
        ASSERT_EQ(sink.records.size(), 1) << where;
        const Json& r = sink.records[0];
        EXPECT_EQ(r["level"], c.level.toStdString()) << where;
        EXPECT_EQ(r["tag"], "support_ai") << where;
        if (!c.recordMessage.isEmpty()) {
            EXPECT_EQ(r["message"], c.recordMessage.toStdString()) << where;
        }
        // The record's message names only the end of the path; the full address and the status, as
        // a string, are in "extra".
        EXPECT_EQ(r["extra"]["endpoint"], (support.baseUrl() + "/conversation/turn-async").toStdString());
        EXPECT_EQ(r["extra"]["statusCode"], std::to_string(c.answer.status));
        // No poll follows a failed start (the 401s find no renewal to repeat with).
        EXPECT_EQ(support.requests().size(), 1) << where;
    }
}

TEST_F(SupportAiServiceTest, RecordedBodiesKeepTheirFirstFiveHundredCharacters)
{
    // The two sides of the limit: a body of 500 characters is kept whole and one of 501 loses its
    // last. The status 500 below has nothing to do with the length.
    for (const int length : {500, 501}) {
        sink.records.clear();
        const QByteArray body(length, 'b');
        support.starts = {FakeResponse::text(500, body)};
        turn();
        ASSERT_EQ(sink.records.size(), 1);
        EXPECT_EQ(sink.records[0]["extra"]["responseBody"], std::string(500, 'b')) << length;
    }
}

TEST_F(SupportAiServiceTest, ExpiredTokenIsRenewedOnceAndTheTurnGoesOn)
{
    // Renewal goes to the app's backend and not to the support service, so the two sets of
    // requests are counted apart.
    backend->route("POST", "/token/refresh",
                   FakeResponse::envelope(
                       {{"token", "fresh"}, {"refreshToken", "r2"}, {"expireDate", isoIn(3600 * 1000).toStdString()}}));
    // This route answers by token where other tests use the scripted starts: "tok" is refused and
    // "fresh" gets a job. The start is therefore sent twice around a single renewal, and the poll
    // already carries the new token. A refusal cured this way leaves no record.
    support.backend().route("POST", "/conversation/turn-async", [](const RecordedRequest& r) {
        return r.header("authorization") == "Bearer fresh" ? FakeSupportService::job("j1")
                                                           : FakeResponse::text(401, "expired");
    });
    support.polls = {FakeSupportService::done("c1", "hi")};
    const TurnOutcome t = turn();
    ASSERT_TRUE(t.reply) << t.failure.value_or("").toStdString();
    EXPECT_EQ(support.requestsTo("POST", "/conversation/turn-async").size(), 2);
    EXPECT_EQ(backend->requestsTo("POST", "/token/refresh").size(), 1);
    EXPECT_EQ(support.requestsTo("GET", "/conversation/result/j1").at(0).header("authorization"), "Bearer fresh");
    EXPECT_TRUE(sink.records.isEmpty());
}

TEST_F(SupportAiServiceTest, SignedOutOrNoHttpsAddressSendsNothing)
{
    support.starts = {FakeSupportService::job("j1")};
    runSync(AuthStorage::clear());
    EXPECT_EQ(turn().failure, "Please sign in to use support.");

    // Signed in again, so that the second refusal can only come from the address.
    signIn("u1", "tok", "r1");
    AppConfig config = appConfig();
    config.supportBaseUrl = support.baseUrl().replace("https://", "http://");
    installAppConfig(config);
    EXPECT_EQ(turn().failure, "Could not start the support request.");
    // Checked once for both turns. The app's backend has to be quiet as well, which rules out an
    // attempt to renew the token.
    EXPECT_TRUE(support.requests().isEmpty());
    EXPECT_TRUE(backend->requests().isEmpty());
}

TEST_F(SupportAiServiceTest, JobIdsStayOneSegmentOfThePath)
{
    // An id with every character that could end or split a path segment. The slash, question mark
    // and hash are encoded as %2F, %3F and %23 and the dots stay, so the id remains one segment.
    // The raw path is compared because a decoded one would hide this.
    support.starts = {FakeSupportService::job("../x?y#z")};
    support.polls = {FakeSupportService::done("c1", "hi")};
    ASSERT_TRUE(turn().reply);
    const RecordedRequest& poll = support.requests().at(1);
    EXPECT_EQ(poll.rawPath, "/conversation/result/..%2Fx%3Fy%23z");
}

TEST_F(SupportAiServiceTest, JobErrorsSayBusyOrTheServersWords)
{
    struct Case {
        Json result;
        QString message;
    };
    const QString busy = SupportAiService::busySentence();
    // The signs of overload come first: the kind "providers_busy" wins over "quota", and the
    // phrase in "error_raw" wins over "later", in capitals too. Otherwise the server's "error" is
    // shown, or a fixed sentence if there is none.
    const std::vector<Case> cases = {
        {{{"status", "error"}, {"error_kind", "providers_busy"}, {"error", "quota"}}, busy},
        {{{"status", "error"}, {"error_raw", "We are EXPERIENCING HIGH DEMAND"}, {"error", "later"}}, busy},
        {{{"status", "error"}, {"error", "the model broke"}}, "the model broke"},
        {{{"status", "error"}}, "The support request failed."},
    };
    for (const Case& c : cases) {
        sink.records.clear();
        support.starts = {FakeSupportService::job("j1")};
        support.polls = {FakeResponse::json(200, c.result)};
        EXPECT_EQ(turn().failure, c.message) << c.result.dump();
        ASSERT_EQ(sink.records.size(), 1);
        // The record says HTTP 200 because the poll itself succeeded; it was the job that failed.
        EXPECT_EQ(sink.records[0]["message"], "Support AI request failed (HTTP 200) at /result");
        EXPECT_EQ(sink.records[0]["level"], "warn");
    }
}

TEST_F(SupportAiServiceTest, UnreadablePollAnswersEndTheTurnWithOneRecord)
{
    // Besides text that is not JSON, these are valid JSON with a wrong type at one place: the
    // reply a string, its text a list, the status an object. None of them counts as still running,
    // so the turn ends at that poll.
    for (const char* body : {"not json", R"({"status": "done", "reply": "hi"})",
                             R"({"status": "done", "reply": {"text": ["a"]}})", R"({"status": {"s": 1}})"}) {
        sink.records.clear();
        support.starts = {FakeSupportService::job("j1")};
        support.polls = {FakeResponse::text(200, body)};
        EXPECT_EQ(turn().failure, "Support returned an answer that could not be read.") << body;
        ASSERT_EQ(sink.records.size(), 1) << body;
        EXPECT_EQ(sink.records[0]["extra"]["responseBody"], body);
    }
}

TEST_F(SupportAiServiceTest, SeventyUnansweredPollsSayStillWorkingWithoutARecord)
{
    support.starts = {FakeSupportService::job("j1")};
    // A 404 means that the result is not there yet, so polling goes on. The single answer serves
    // every poll; the seventieth goes out 175 s after the start's answer on the test clock, and
    // giving up then is not recorded as a failure.
    support.polls = {FakeResponse::json(404, Json{{"detail", "Not Found"}})};
    EXPECT_EQ(turn().failure, "Support is still working — please try again in a moment.");
    EXPECT_EQ(support.requestsTo("GET", "/conversation/result/j1").size(), 70);
    EXPECT_TRUE(sink.records.isEmpty());
}

TEST(SupportProvidersBusy, ReadsTheOverloadPhrasesInAnyCase)
{
    // The text is searched and not parsed: the code is found with other words around it, but
    // "code" and its number need the space between them, so {"code":429} does not match. Of the
    // codes tried, 503 and 429 count and 500 does not, and the bare word "busy" is not enough.
    for (const char* yes :
         {"All Providers Failed", "we are experiencing HIGH demand", R"({"code": 503})", R"(x {"CODE": 429} y)"})
        EXPECT_TRUE(SupportAiService::looksLikeProvidersBusy(yes)) << yes;
    for (const char* no : {"", R"({"code":429})", R"({"code": 500})", "busy right now"})
        EXPECT_FALSE(SupportAiService::looksLikeProvidersBusy(no)) << no;
}
