// LAN call mode following the connection mode: the switch-overs run in the
// order of the changes and leave no port open behind them; who is announced.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include "app/services/call_manager.h"
#include "app/services/connectivity_controller.h"
#include "app/services/lan_call_trigger.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/auth_storage.h"
#include "tests/services/lan/lan_call_fixture.h"
#include "tests/support/fake_network_monitor.h"

namespace casoru {
namespace {

using casoru::testing::FakeNetworkMonitor;
using casoru::testing::runSync;
using casoru::testing::waitUntil;

// The sockets this process listens on, as `ss` sees them: "udp:47707", "tcp:41234".
QSet<QString> lanTriggerListeningSockets()
{
    // Asks the system rather than the engine, so that a port left open by mistake is found too.
    // The options ask for listening TCP and UDP sockets with numeric ports and their processes,
    // without a header line.
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-Hlnptu")});
    if (!ss.waitForFinished(10000) || ss.exitCode() != 0) {
        // The empty set returned here could look like "no ports open", so the failure is recorded
        // as well.
        ADD_FAILURE() << "ss did not run: " << ss.errorString().toStdString();
        return {};
    }
    QSet<QString> out;
    // The comma ends the number, so that process 12 does not match pid=123.
    const QString pid = QStringLiteral("pid=") + QString::number(QCoreApplication::applicationPid()) + QLatin1Char(',');
    static const QRegularExpression portAt(QStringLiteral(":(\\d+)$"));
    for (const QString& line : QString::fromLocal8Bit(ss.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.contains(pid))
            continue;
        const QStringList cols = line.simplified().split(QLatin1Char(' '));
        if (cols.size() < 5)
            continue;
        const auto port = portAt.match(cols[4]);
        if (port.hasMatch())
            out.insert(cols[0] + QLatin1Char(':') + port.captured(1));
    }
    return out;
}

// Holds a controller whose mode the test sets and an engine whose LAN mode follows it once
// attach() has joined the two. That step is left to each test, so a mode can be in place before
// the trigger sees it.
class LanCallTriggerTest : public casoru::testing::LanCallFixture {
protected:
    void SetUp() override
    {
        LanCallFixture::SetUp();
        controller = std::make_unique<ConnectivityController>();
        setMode(ConnMode::online);
        engine = std::make_unique<CallManager>(&network);
        // Notes the LAN mode just when it differs from the last one noted, so other changes of the
        // engine add nothing and the list reads as a sequence of switches.
        QObject::connect(engine.get(), &CallManager::changed, [this] {
            if (lanSteps.isEmpty() || lanSteps.back() != engine->lanMode())
                lanSteps << engine->lanMode();
        });
    }
    void TearDown() override
    {
        // The trigger was given plain pointers to the engine and the controller, so it goes first.
        // LAN mode is then switched off while the engine still exists.
        trigger.reset();
        if (engine)
            runSync(engine->disableLanSignaling());
        engine.reset();
        controller.reset();
        LanCallFixture::TearDown();
    }

    // The connection mode as the controller would find it.
    void setMode(ConnMode mode)
    {
        // The mode follows from two inputs: no network gives offline, Wi-Fi with a reachable
        // backend gives online, and Wi-Fi without one gives localOnly. The probe has finished on
        // return, so the mode is already in force.
        auto net = std::make_unique<FakeNetworkMonitor>();
        net->set({mode == ConnMode::offline ? NetworkType::None : NetworkType::Wifi});
        const bool reachable = mode == ConnMode::online;
        controller->setSources(std::move(net), [reachable]() -> QCoro::Task<bool> { co_return reachable; });
        runSync(controller->probeNow());
        ASSERT_EQ(controller->mode(), mode);
    }
    void attach()
    {
        trigger = std::make_unique<LanCallTrigger>();
        trigger->attach(controller.get(), engine.get());
    }

    // The engine is built with a pointer to this, so it must stay declared ahead of it.
    FakeNetworkMonitor network;
    std::unique_ptr<ConnectivityController> controller;
    std::unique_ptr<CallManager> engine;
    std::unique_ptr<LanCallTrigger> trigger;
    QList<bool> lanSteps;
};

TEST_F(LanCallTriggerTest, LocalOnlyOpensLanModeAndEveryOtherModeClosesItLeavingNoPortOpen)
{
    // Taken before the trigger is attached. Sockets the test process already listens on are
    // subtracted below and do not count as LAN mode's.
    const QSet<QString> before = lanTriggerListeningSockets();
    attach();
    runSync(trigger->settled());
    EXPECT_FALSE(engine->lanMode());

    setMode(ConnMode::localOnly);
    runSync(trigger->settled());
    ASSERT_TRUE(engine->lanMode());
    const QSet<QString> during = lanTriggerListeningSockets() - before;
    EXPECT_TRUE(during.contains(QStringLiteral("udp:47707"))) << during.values().join(' ').toStdString();
    EXPECT_EQ(during.size(), 2) << during.values().join(' ').toStdString();  // the beacons and the server

    setMode(ConnMode::offline);
    runSync(trigger->settled());
    EXPECT_FALSE(engine->lanMode());
    EXPECT_EQ(lanTriggerListeningSockets(), before);

    setMode(ConnMode::online);
    runSync(trigger->settled());
    EXPECT_FALSE(engine->lanMode());

    // In quick succession: on, then off, in that order, and off at the end.
    lanSteps.clear();
    // The two changes below are made without waiting in between, so the second comes before
    // settled() has been awaited for the first. Two steps and the list {true, false} show that
    // neither was skipped nor swapped.
    const int steps = trigger->stepsRun();
    setMode(ConnMode::localOnly);
    setMode(ConnMode::online);
    runSync(trigger->settled());
    EXPECT_EQ(trigger->stepsRun(), steps + 2);
    EXPECT_EQ(lanSteps, (QList<bool>{true, false}));
    EXPECT_FALSE(engine->lanMode());
    EXPECT_EQ(lanTriggerListeningSockets(), before);

    // A second attach must not add a step, which a doubled subscription or a fresh start would.
    trigger->attach(controller.get(), engine.get());  // once only
    runSync(trigger->settled());
    EXPECT_EQ(trigger->stepsRun(), steps + 2);
}

TEST_F(LanCallTriggerTest, SignedOutLanModeWaitsForTheNextModeChange)
{
    runSync(AuthStorage::clear());
    setMode(ConnMode::localOnly);
    attach();
    runSync(trigger->settled());
    EXPECT_FALSE(engine->lanMode());
    // Signing in is not a mode change, so nothing is tried again even though the mode is still
    // localOnly.
    signInAs(QStringLiteral("U1"));
    runSync(trigger->settled());
    EXPECT_FALSE(engine->lanMode());
    // The mode has to leave localOnly and come back, since setting the value it already has would
    // change nothing.
    setMode(ConnMode::online);
    setMode(ConnMode::localOnly);
    runSync(trigger->settled());
    EXPECT_TRUE(engine->lanMode());
}

TEST_F(LanCallTriggerTest, TheAnnouncedNameIsTheSavedAccountsLabel)
{
    struct Case {
        const char* name;
        std::optional<SavedAccount> saved;
        QString announced;
    };
    SavedAccount noName;
    noName.userId = "U1";
    noName.email = "ada@example.test";
    noName.token = "token-U1";
    SavedAccount named = noName;
    named.displayName = "Ada Lane";
    SavedAccount someoneElse = named;
    someoneElse.userId = "U7";
    // The label is the display name, else the email address, else the plain user id. An account
    // saved for U7 is passed over, so U1 is announced by id even though a name is stored.
    const Case cases[] = {
        {"no saved account", std::nullopt, "U1"},
        {"an account without a display name", noName, "ada@example.test"},
        {"an account with one", named, "Ada Lane"},
        {"only another user's account", someoneElse, "U1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so an account saved by the row before cannot supply the name.
        runSync(AccountStore::clearAll());
        if (c.saved)
            runSync(AccountStore::addOrUpdateAccount(*c.saved));
        runSync(AccountStore::settle());
        const auto self = runSync(LanCallTrigger::resolveSelf());
        ASSERT_TRUE(self);
        EXPECT_EQ(self->userId, "U1");
        EXPECT_EQ(self->displayName, c.announced);
    }
    runSync(AuthStorage::clear());
    // With nobody signed in there is no one to announce, and the result is empty rather than a
    // blank name.
    EXPECT_FALSE(runSync(LanCallTrigger::resolveSelf()));
}

}  // namespace
}  // namespace casoru
