// Following another computer's AI host jobs: what a job card reads of a
// record, the relay's own link to the AI chat-room hub (over TLS on loopback,
// against the fake hub) with its start rules, the events it reads and the
// ones it drops, the sign-in address it keeps, and the list model the cards
// draw from.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <vector>

#include "app/features/ai_host/data/ai_host_progress_service.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/host_relay_readers.h"
#include "app/features/ai_host/presentation/host_job_list_model.h"
#include "app/platform/app_config.h"
#include "app/shared/services/auth_storage.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

using testing::FakeSignalRHub;
using testing::runSync;
using testing::waitUntil;
using Json = nlohmann::ordered_json;

// Runs relay records through fromRelay and checks what a card derives from stage and detail, where
// detail may be JSON, plain text or empty.
TEST(HostJobProgressDerived, WhatACardReadsOfARecord)
{
    // running and terminal are separate columns because a stage can be neither: needs_install,
    // fallback and starting wait for something without being finished. A fraction of nullopt means
    // that no percentage is known, which differs from 0.0.
    struct Case {
        const char* stage;
        const char* detail;
        bool error, running, terminal;
        std::optional<double> fraction;
        const char* bytes;
    };
    // The percentage is clamped, so 150 gives 1.0 and -5 gives 0.0. Byte counts are divided by
    // 1048576: 1572864 of 3145728 reads "1.5 MB of 3.0 MB". They do not stand in for a missing
    // pct, so that row has no fraction, and a total of 0 or a missing done gives no label.
    const Case cases[] = {
        {"pulling", R"({"pct":150})", false, true, false, 1.0, ""},
        {"pulling", R"({"pct":-5})", false, true, false, 0.0, ""},
        {"installing", "a line", false, true, false, std::nullopt, ""},
        {"pulling", R"({"done":52428800,"total":104857600,"pct":50})", false, true, false, 0.5, "50.0 MB of 100.0 MB"},
        {"pulling", R"({"done":1572864,"total":3145728})", false, true, false, std::nullopt, "1.5 MB of 3.0 MB"},
        {"pulling", R"({"done":5,"total":0})", false, true, false, std::nullopt, ""},
        {"pulling", R"({"total":104857600})", false, true, false, std::nullopt, ""},
        {"login", "", false, true, false, std::nullopt, ""},
        {"done", R"({"pct":100})", false, false, true, 1.0, ""},
        {"ready", "", false, false, true, std::nullopt, ""},
        {"error", "failed", true, false, true, std::nullopt, ""},
        {"declined", "", false, false, true, std::nullopt, ""},
        {"manual", "", false, false, true, std::nullopt, ""},
        {"needs_install", "", false, false, false, std::nullopt, ""},
        {"fallback", "", false, false, false, std::nullopt, ""},
        {"starting", "", false, false, false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " " + c.detail);
        const HostJobProgress p = HostJobProgress::fromRelay(QStringLiteral("ollama"), QString::fromLatin1(c.stage),
                                                             QString::fromUtf8(c.detail));
        EXPECT_EQ(p.isError(), c.error);
        EXPECT_EQ(p.isRunning(), c.running);
        EXPECT_EQ(p.isTerminal(), c.terminal);
        // Both sides are optionals, so nullopt matches nullopt alone and an unknown share cannot
        // pass as zero.
        EXPECT_EQ(p.fraction(), c.fraction);
        EXPECT_EQ(p.bytesLabel(), QString::fromUtf8(c.bytes));
    }
}

// The check compares the whole host name, not a prefix or suffix, and needs https. Upper case in
// scheme or host makes no difference; a user name in the address, a longer host that merely begins
// with the allowed one, and an address without a host are refused.
TEST(HostRelayReaders, SignInAddressesOnlyOnAllowedHostsOverHttps)
{
    const QStringList hosts{QStringLiteral("login.example.test")};
    const std::pair<const char*, bool> cases[] = {
        {"https://login.example.test/x?code=1", true},
        {"HTTPS://LOGIN.example.test/x", true},
        {"http://login.example.test/x", false},
        {"https://evil.example.test/x", false},
        {"https://login.example.test.evil.test/x", false},
        {"https://user:pw@login.example.test/x", false},
        {"javascript:alert(1)", false},
        {"https://", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedSignInUrl(QString::fromLatin1(url), hosts), allowed) << url;
}

// Joins a relay, the list model that follows it and two signal counters on top of the fake hub.
// Tests compare the relay's own map with the model's rows, so a change that reaches one but not
// the other shows up.
class AiHostProgressServiceTest : public testing::HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        AppConfig config = appConfig();
        // The allowed sign-in host is installed before the relay is made, so the relay finds it
        // whenever it looks. The address tests below rest on this one name.
        config.aiHostInstall.signInHosts = {QStringLiteral("login.example.test")};
        installAppConfig(config);
        relay = std::make_unique<AiHostProgressService>();
        jobs.follow(relay.get());
        // The lambdas write to fixture members and have no context object; the connections end
        // when the relay dies, which TearDown brings about while the counters still exist.
        QObject::connect(relay.get(), &AiHostProgressService::progressChanged, [this] { ++progressSignals; });
        QObject::connect(relay.get(), &AiHostProgressService::loginUrlChanged, [this] { ++loginSignals; });
    }
    void TearDown() override
    {
        // The order matters: dispose is awaited so the link is down, then the object goes, then
        // settle lets leftover work run, and the base takes its backend away last.
        if (relay)
            runSync(relay->dispose());
        relay.reset();
        settle();
        HubFixture::TearDown();
    }

    FakeSignalRHub& rooms() { return hub(QStringLiteral("/ChatHub")); }

    void startConnected()
    {
        // Being connected on the client's side does not mean that the fake hub has counted the
        // client yet, so both sides are waited for. Otherwise an event sent right away could find
        // nobody to go to.
        runSync(relay->start());
        ASSERT_TRUE(relay->isConnected());
        ASSERT_TRUE(waitUntil([&] { return rooms().connectedCount() == 1; }));
    }

    // Sends one event, then a marker report on the same socket, and waits for
    // the marker: whatever the event changed has happened by then.
    void deliver(const QString& event, const Json& arguments)
    {
        rooms().invokeClient(event, arguments);
        const int before = progressSignals;
        rooms().invokeClient(QStringLiteral("HostJobProgress"),
                             Json::array({{{"backend", "marker"}, {"stage", "done"}, {"detail", ""}}}));
        // The event under test may raise the signal too, so a higher count alone proves nothing;
        // the marker must also be in the map.
        ASSERT_TRUE(waitUntil([&] { return progressSignals > before && relay->progress().contains("marker"); }));
        // Clearing the marker makes the next call wait for a new one and leaves the map as the
        // event left it. It raises progressChanged again, so one deliver adds two signals of its
        // own to whatever the event causes.
        relay->clear(QStringLiteral("marker"));
    }

    // Held by pointer so that TearDown can destroy the relay at a chosen moment, ahead of the
    // fixture's other members.
    std::unique_ptr<AiHostProgressService> relay;
    HostJobListModel jobs;
    int progressSignals = 0;
    int loginSignals = 0;
};

// Follows one backend through two reports in different shapes, and checks that the second replaces
// the first in both the map and the list.
TEST_F(AiHostProgressServiceTest, ReportsInEitherCaseFillTheMapAndTheCards)
{
    startConnected();
    // The record travels as JSON text with capitalised keys, and its detail is JSON text inside
    // that. The extra arguments after it must be passed over.
    const Json pascal = {{"Backend", "ollama"}, {"Stage", "pulling"}, {"Detail", R"({"label":"L","pct":42.6})"}};
    rooms().invokeClient(QStringLiteral("HostJobProgress"), Json::array({pascal.dump(), "ignored", 3}));
    ASSERT_TRUE(waitUntil([&] { return relay->progress().contains("ollama"); }));
    const HostJobProgress first = relay->progress().value("ollama");
    EXPECT_EQ(first.stage, "pulling");
    EXPECT_EQ(first.label, "L");
    // 42.6 is rounded to 43 first and the fraction is worked out from the rounded figure, hence
    // 0.43 and not 0.426.
    EXPECT_EQ(first.pct, 43);
    EXPECT_EQ(first.fraction(), 0.43);
    ASSERT_EQ(jobs.count(), 1);
    const QModelIndex row = jobs.index(0);
    EXPECT_EQ(row.data(HostJobListModel::BackendRole).toString(), "ollama");
    EXPECT_EQ(row.data(HostJobListModel::StageRole).toString(), "pulling");
    EXPECT_EQ(row.data(HostJobListModel::LabelRole).toString(), "L");
    EXPECT_EQ(row.data(HostJobListModel::PctRole).toInt(), 43);
    EXPECT_DOUBLE_EQ(row.data(HostJobListModel::FractionRole).toDouble(), 0.43);
    EXPECT_TRUE(row.data(HostJobListModel::IsRunningRole).toBool());

    // A later report, from whichever host, takes the backend's place.
    QSignalSpy inserted(&jobs, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&jobs, &QAbstractItemModel::dataChanged);
    // This report is an object with lower-case keys and carries no pct. Since a record is replaced
    // whole, the earlier 43 must not survive in it.
    const Json camel = {{"backend", "ollama"},
                        {"stage", "done"},
                        {"detail", R"({"label":"Pulled","done":52428800,"total":104857600})"}};
    deliver(QStringLiteral("HostJobProgress"), Json::array({camel}));
    const HostJobProgress second = relay->progress().value("ollama");
    EXPECT_EQ(second.stage, "done");
    EXPECT_EQ(second.label, "Pulled");
    EXPECT_FALSE(second.pct);
    ASSERT_EQ(jobs.count(), 1);
    EXPECT_EQ(jobs.index(0).data(HostJobListModel::BytesLabelRole).toString(), "50.0 MB of 100.0 MB");
    EXPECT_TRUE(jobs.index(0).data(HostJobListModel::IsTerminalRole).toBool());
    // An unknown fraction comes out of the model as an invalid QVariant, so a card can tell it
    // from a bar at zero.
    EXPECT_FALSE(jobs.index(0).data(HostJobListModel::FractionRole).isValid());
    EXPECT_GE(changed.count(), 1) << "the card changes in place";
    EXPECT_EQ(inserted.count(), 1) << "only the marker came and went";
}

// Sends events that are wrong in one way at a time through the same connected relay. As the relay
// is not renewed between rows, something left behind by one row would also fail the rows after it.
TEST_F(AiHostProgressServiceTest, MalformedEventsChangeNothing)
{
    startConnected();
    // The rows cover missing arguments, text that does not parse, a number or an array in place of
    // an object, an empty or absent backend, and an empty address. In the nested braces the
    // library turns a list of pairs that begin with a string into an object, so those rows hold
    // one object inside the argument array.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"HostJobProgress", Json::array()},
        {"HostJobProgress", Json::array({"{not json"})},
        {"HostJobProgress", Json::array({42})},
        {"HostJobProgress", Json::array({Json::array({"ollama", "pulling", "x"})})},
        {"HostJobProgress", Json::array({{{"backend", ""}, {"stage", "pulling"}}})},
        {"HostJobProgress", Json::array({{{"stage", "pulling"}, {"detail", "no backend"}}})},
        {"HostLoginUrl", Json::array({{{"url", ""}}})},
        {"HostLoginUrl", Json::array()},
        {"HostLoginUrl", Json::array({"https://login.example.test/not-an-object"})},
    };
    for (const auto& [event, arguments] : cases) {
        SCOPED_TRACE(std::string(event) + " " + arguments.dump());
        const int before = progressSignals;
        deliver(QString::fromLatin1(event), arguments);
        EXPECT_EQ(progressSignals, before + 2) << "only the marker's arrival and its clearing";
        EXPECT_TRUE(relay->progress().isEmpty());
        EXPECT_EQ(jobs.count(), 0);
        EXPECT_EQ(loginSignals, 0);
        EXPECT_FALSE(relay->loginUrl());
    }
}

// Covers two kinds of sign-in output: text that may hold a secret, which is masked before it
// reaches a record, and an address, which is kept only if its scheme and host pass.
TEST_F(AiHostProgressServiceTest, SignInOutputIsMaskedAndOnlyAllowedAddressesAreKept)
{
    startConnected();
    deliver("HostJobProgress",
            Json::array(
                {{{"backend", "codex-cli"}, {"stage", "installing"}, {"detail", R"({"label":"token=abc123 ok"})"}}}));
    // Only the value is taken out: the rest of the line, here the closing " ok", has to stay
    // readable.
    EXPECT_FALSE(relay->progress().value("codex-cli").label.contains("abc123"))
        << relay->progress().value("codex-cli").label.toStdString();
    EXPECT_TRUE(relay->progress().value("codex-cli").label.endsWith(" ok"));
    deliver("HostJobProgress",
            Json::array({{{"backend", "claude-cli"}, {"stage", "login"}, {"detail", "Paste code: 12345-secret"}}}));
    // During login the engine's own text is dropped altogether for a fixed label, so a pasted code
    // cannot appear on a card whatever its form.
    EXPECT_EQ(relay->progress().value("claude-cli").label, signInWaitingLabel());

    // One address fails on its scheme and the other on its host, so both halves of the rule are
    // exercised.
    for (const char* refused : {"http://login.example.test/x", "https://elsewhere.example.test/x"}) {
        deliver("HostLoginUrl", Json::array({{{"backend", "codex-cli"}, {"url", refused}}}));
        EXPECT_FALSE(relay->loginUrl()) << refused;
    }
    const QString address = QStringLiteral("https://login.example.test/x");
    // The address arrives first as JSON text with "Url" and then as an object with "url". Both
    // must be read, yet together they count as one change.
    deliver("HostLoginUrl", Json::array({Json{{"Url", address.toStdString()}}.dump()}));
    deliver("HostLoginUrl", Json::array({{{"url", address.toStdString()}}}));
    EXPECT_EQ(relay->loginUrl(), address);
    EXPECT_EQ(loginSignals, 1) << "the same address twice in a row is announced once";
}

// Takes the start rules one after another: no https, no sign-in, overlapping starts, and a start
// while connected. The first two end without a request and without an error.
TEST_F(AiHostProgressServiceTest, StartsOnlySignedInOverHttpsAndOnce)
{
    useApiBase(QStringLiteral("http://") + backend->baseUrl().mid(8));
    runSync(relay->start());
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_FALSE(relay->isStarting());

    // The https address is put back before the sign-in is cleared, so the missing sign-in is the
    // one thing left that can hold the start back.
    useApiBase(backend->baseUrl());
    runSync(AuthStorage::clear());
    runSync(relay->start());
    EXPECT_TRUE(backend->requests().isEmpty());

    // The space and the plus sign are characters that a query string easily garbles, which makes
    // this id a test of the encoding: it has to come back unchanged from the hub's side.
    signIn(QStringLiteral("U 1+"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    // QCoro tasks begin running when they are called, so both starts are under way before either
    // is awaited. The second must end by itself without opening another socket, even though it is
    // awaited first.
    auto first = relay->start();
    auto second = relay->start();
    runSync(std::move(second));
    runSync(std::move(first));
    ASSERT_TRUE(relay->isConnected());
    ASSERT_TRUE(waitUntil([&] { return rooms().connectedCount() == 1; }));
    EXPECT_EQ(rooms().upgradeCount(), 1);
    EXPECT_EQ(rooms().clients()[0].query.queryItemValue("userId", QUrl::FullyDecoded), "U 1+");
    EXPECT_EQ(rooms().clients()[0].token, "tok-1");
    runSync(relay->start());
    EXPECT_EQ(rooms().negotiateCount(), 1) << "a connected relay does not start again";
}

TEST_F(AiHostProgressServiceTest, ARefusedStartIsTriedOnceMoreAfterOneRefresh)
{
    refreshAnswers(QStringLiteral("tok-2"));
    // A refused token and a hub that is down alike: one refresh, one more try.
    for (const int status : {401, 503}) {
        SCOPED_TRACE(status);
        // Past the refresh gate's pause after the previous case's refresh.
        clock.advance(10000);
        // A new relay for each status keeps the second case from profiting from the first one's
        // state.
        auto fresh = std::make_unique<AiHostProgressService>();
        // The counters run on through both cases, so the checks below compare differences and not
        // totals.
        const int refreshed = refreshes();
        const int negotiated = rooms().negotiateCount();
        // One planned refusal: the first negotiation fails, the refresh follows, and the second
        // negotiation gets through. That makes two negotiations and one refresh.
        rooms().failNegotiations(1, status);
        runSync(fresh->start());
        EXPECT_TRUE(fresh->isConnected());
        EXPECT_EQ(refreshes() - refreshed, 1);
        EXPECT_EQ(rooms().negotiateCount() - negotiated, 2);
        runSync(fresh->dispose());
    }
    // The relays of the loop must be gone from the hub first, or clients()[0] could be one of
    // theirs and not the fixture's relay.
    ASSERT_TRUE(waitUntil([&] { return rooms().connectedCount() == 0; }));
    runSync(relay->start());
    ASSERT_TRUE(waitUntil([&] { return rooms().connectedCount() == 1; }));
    // The refreshed token was stored, so a relay that took no part in the refresh starts with it.
    EXPECT_EQ(rooms().clients()[0].token, "tok-2");
}

TEST_F(AiHostProgressServiceTest, ASecondRefusalLeavesItQuietlyUnconnected)
{
    refreshAnswers(QStringLiteral("tok-2"));
    // Two planned refusals use up the first try and the single retry, so start returns
    // unconnected. None is left for the later start, which therefore succeeds.
    rooms().failNegotiations(2, 503);
    runSync(relay->start());
    EXPECT_FALSE(relay->isConnected());
    EXPECT_FALSE(relay->isStarting());
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(rooms().negotiateCount(), 2);
    EXPECT_EQ(progressSignals + loginSignals, 0);
    EXPECT_TRUE(relay->progress().isEmpty());

    // A later start, on a screen opened again, tries afresh.
    runSync(relay->start());
    EXPECT_TRUE(relay->isConnected());
}

// Follows a relay to its end: clearing touches one backend, while dispose closes the link for
// good.
TEST_F(AiHostProgressServiceTest, ClearForgetsOneRecordAndDisposeStopsTheLink)
{
    // Clearing a backend that has no record must not raise the signal, or the views would redraw
    // for nothing.
    relay->clear(QStringLiteral("claude-cli"));
    EXPECT_EQ(progressSignals, 0);

    startConnected();
    // Neither report has a detail field; unlike a missing backend, that does not make a record
    // invalid.
    rooms().invokeClient("HostJobProgress", Json::array({{{"backend", "claude-cli"}, {"stage", "ready"}}}));
    rooms().invokeClient("HostJobProgress", Json::array({{{"backend", "ollama"}, {"stage", "pulling"}}}));
    ASSERT_TRUE(waitUntil([&] { return relay->progress().size() == 2; }));
    const QMap<QString, HostJobProgress> held = relay->progress();
    relay->clear(QStringLiteral("claude-cli"));
    EXPECT_EQ(relay->progress().keys(), QStringList{"ollama"});
    EXPECT_EQ(held.size(), 2) << "a copy handed out earlier is not changed";
    ASSERT_EQ(jobs.count(), 1);
    EXPECT_EQ(jobs.index(0).data(HostJobListModel::BackendRole).toString(), "ollama");

    runSync(relay->dispose());
    EXPECT_FALSE(relay->isConnected());
    EXPECT_TRUE(waitUntil([&] { return rooms().connectedCount() == 0 && rooms().closesReceived() == 1; }));
    runSync(relay->start());
    // Gives a wrongly started negotiation time to reach the hub before the count is read.
    settle();
    EXPECT_EQ(rooms().negotiateCount(), 1) << "a disposed relay is not used again";
}

TEST_F(AiHostProgressServiceTest, DisposeDuringAStartOpensNothing)
{
    // With no handshake answer the start hangs after the socket is open, which holds it in the
    // middle for dispose to interrupt.
    rooms().setHandshake(FakeSignalRHub::Handshake::Silent);
    auto starting = relay->start();
    ASSERT_TRUE(waitUntil([&] { return rooms().upgradeCount() == 1; }));
    runSync(relay->dispose());
    // The interrupted start still has to finish, so that nobody awaiting it is left hanging.
    runSync(std::move(starting));
    EXPECT_FALSE(relay->isConnected());
    EXPECT_FALSE(relay->isStarting());
}

// Drives the model with whole maps and counts its signals: it must turn the difference between two
// maps into single row changes and not reset itself.
TEST(HostJobListModelTest, RowsKeepTheirPlaceAsJobsComeAndGo)
{
    HostJobListModel jobs;
    auto job = [](const char* backend, const char* stage) {
        return HostJobProgress::fromRelay(QString::fromLatin1(backend), QString::fromLatin1(stage), QString());
    };
    QSignalSpy inserted(&jobs, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&jobs, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&jobs, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&jobs, &QAbstractItemModel::modelReset);

    jobs.setJobs({{"ollama", job("ollama", "pulling")}, {"vllm", job("vllm", "installing")}});
    EXPECT_EQ(inserted.count(), 2);
    // The rows follow the order of the keys, so claude-cli is inserted above the two that are
    // there. That is the third insertion, and ollama's new stage is a change to an existing row.
    jobs.setJobs({{"claude-cli", job("claude-cli", "login")},
                  {"ollama", job("ollama", "done")},
                  {"vllm", job("vllm", "installing")}});
    jobs.setJobs({{"claude-cli", job("claude-cli", "login")}, {"ollama", job("ollama", "done")}});
    EXPECT_EQ(inserted.count(), 3);
    ASSERT_EQ(removed.count(), 1);
    // The second argument of rowsRemoved is the first row taken out. With claude-cli at 0 and
    // ollama at 1, vllm was at 2.
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(resets.count(), 0);

    QStringList shown;
    for (int i = 0; i < jobs.rowCount(); ++i)
        shown << jobs.index(i).data(HostJobListModel::BackendRole).toString() + " " +
                jobs.index(i).data(HostJobListModel::StageRole).toString();
    EXPECT_EQ(shown, (QStringList{"claude-cli login", "ollama done"}));
    EXPECT_GE(changed.count(), 1);

    jobs.setJobs({});
    EXPECT_EQ(jobs.count(), 0);
}

// Shows that the model can draw from this computer's host service in place of a relay, with label
// and fraction read in the same way.
TEST(HostJobListModelTest, ThisComputersOwnJobsShowTheSameWay)
{
    // This relay is never started, so its map stays empty; the last check depends on that.
    AiHostProgressService relay;
    HostJobListModel jobs;
    jobs.follow(&relay);
    jobs.followHost(&AiHostService::instance());
    runSync(AiHostService::instance().session().progress(QStringLiteral("vllm"), QStringLiteral("installing"),
                                                         QStringLiteral(R"({"label":"pip","pct":30})")));
    ASSERT_EQ(jobs.count(), 1);
    EXPECT_EQ(jobs.index(0).data(HostJobListModel::LabelRole).toString(), "pip");
    EXPECT_DOUBLE_EQ(jobs.index(0).data(HostJobListModel::FractionRole).toDouble(), 0.3);

    // The relay it followed before is let go.
    emit relay.progressChanged();
    // Had the model still listened to the relay, the signal would have made it take over the empty
    // map and the row would be gone.
    EXPECT_EQ(jobs.count(), 1);
}

}  // namespace
}  // namespace casoru
