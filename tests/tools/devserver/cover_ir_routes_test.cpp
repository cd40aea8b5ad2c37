// The local backend's covers and infrared devices through the application's
// own clients: a demo curtain arrives within seconds of a command, also on
// the control screen in the root window, another account's cover is
// refused, and the demo remote's hub answers a listen with an
// acknowledgement and a captured code that can be stored for a key.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/navigation/navigator.h"
#include "app/features/devices/data/device_services.h"
#include "app/shared/services/api_client_devices.h"
#include "app/shared/services/signalr_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Exercises covers and infrared devices through the application's services, its SignalR service
// and, in one test, the control screen in a real window. Commands go through the client classes,
// and their effect is read back from the server by curtain() or straight from its store. Cover
// movement runs on real time, so the tests poll within limits and do not expect an immediate
// arrival.
class DevServerCoversAndIr : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
    }
    // Fetches the row anew on every call, so it can serve as a polling condition. With no curtain
    // it gives a null value, on which reading the id as a string throws.
    Json curtain()
    {
        const QList<Json> rows = runSync(fetchByUser(CoverKind::curtain, demo.userId));
        return rows.isEmpty() ? Json() : rows.front();
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerCoversAndIr, TheDemoCurtainFollowsItsCommandsWithinSeconds)
{
    const QString id = QString::fromStdString(curtain()["id"].get<std::string>());
    // 100 is fully open: going from there to 40 is reported as "closing", and going up from 40 as
    // "opening".
    EXPECT_EQ(readPosition(curtain()), 100);
    EXPECT_EQ(curtain()["batteryCapable"], true);

    runSync(CoverKindX::setPosition(CoverKind::curtain, demo.userId, id, 40));
    // Directly after the command the row shows the movement and its target; the position is
    // checked only once it has arrived.
    EXPECT_EQ(readState(curtain()), "closing");
    EXPECT_TRUE(readMoving(curtain()));
    EXPECT_EQ(readTarget(curtain()), 40);
    // Arrived before the control screen reloads it, 3 s after the command.
    ASSERT_TRUE(waitUntil([&] { return !readMoving(curtain()); }, 3000));
    EXPECT_EQ(readPosition(curtain()), 40);
    EXPECT_EQ(readState(curtain()), "stopped");

    // A stop takes over a movement that has not arrived.
    runSync(CoverKindX::open(CoverKind::curtain, demo.userId, id));
    EXPECT_EQ(readState(curtain()), "opening");
    runSync(CoverKindX::stop(CoverKind::curtain, demo.userId, id));
    // The condition is never true, so this waits the full 4.5 s. That is longer than a movement
    // may take, so an arrival left pending by the stop would have shown as position 100.
    waitUntil([] { return false; }, 4500);
    EXPECT_EQ(readPosition(curtain()), 40);
    EXPECT_EQ(readState(curtain()), "stopped");

    // Three refusals: the right id under the wrong kind of cover, an unknown id, and the right id
    // for another account.
    EXPECT_THROW(runSync(CoverKindX::open(CoverKind::blind, demo.userId, id)), ApiException);
    EXPECT_THROW(runSync(CoverKindX::open(CoverKind::curtain, demo.userId, "someone-elses")), ApiException);
    EXPECT_THROW(runSync(CoverKindX::open(CoverKind::curtain, "someone-else", id)), ApiException);
}

// The control screen reloads a cover once, 3 s after its command: the demo
// curtain has arrived by then, so the page shows where it stands, not a
// movement that never ends.
TEST_F(DevServerCoversAndIr, TheControlScreenShowsTheDemoCurtainArrived)
{
    const QString id = QString::fromStdString(curtain()["id"].get<std::string>());
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard/cover-control"),
                                         QVariantMap{{"cover", "curtain"}, {"deviceId", id}});
    QQuickItem* page = nullptr;
    ASSERT_TRUE(w.waitFor(
        [&] { return (page = w.topScreen()) && page->objectName() == QLatin1String("CoverControlScreen"); }, 4000));
    w.waitForPagesShown();
    // Looks the text item up on each call and gives an empty string while there is none, so a wait
    // can begin before the page is complete. Lower case makes the comparisons independent of the
    // label's capitals.
    const auto stateText = [&] {
        QQuickItem* t = QmlHarness::find(page, QStringLiteral("coverStateText"));
        return t ? t->property("text").toString().toLower() : QString();
    };
    ASSERT_TRUE(w.waitFor([&] { return stateText() == QLatin1String("open"); }, 4000)) << stateText().toStdString();

    QQuickItem* close = QmlHarness::find(page, QStringLiteral("coverClose"));
    ASSERT_NE(close, nullptr);
    // The click takes window coordinates, so the button's centre is mapped out of its own
    // coordinate system first.
    const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // Checks the server first: once it reports "closing", the click has become a command, and a
    // failure after that lies in what the page shows.
    ASSERT_TRUE(w.waitFor([&] { return readState(curtain()) == QLatin1String("closing"); }, 2000));
    EXPECT_TRUE(w.waitFor([&] { return stateText() == QLatin1String("closed"); }, 6000)) << stateText().toStdString();
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST_F(DevServerCoversAndIr, TheDemoRemotesHubCapturesACodeThatIsStoredForAKey)
{
    const QList<IrDevice> remotes = runSync(IRService::getDevices());
    ASSERT_EQ(remotes.size(), 1);
    const IrDeviceDetail detail = runSync(IRService::getDevice(remotes[0].id));
    EXPECT_EQ(detail.label, "Living room TV");
    EXPECT_EQ(detail.controllerId, "demo-hub-" + demo.userId);
    EXPECT_EQ(detail.keys.first(), "Power");
    EXPECT_TRUE(detail.keys.contains("Vol_Up"));

    std::unique_ptr<SignalRService> hub(SignalRService::create());
    QStringList events;
    DeviceEventCallbacks callbacks;
    // Both callbacks write to one list, which keeps the acknowledgement and the captured code in
    // order of arrival.
    callbacks.onIrAck = [&](const QString& id, bool ok) { events << "ack " + id + (ok ? " ok" : " fail"); };
    callbacks.onIrLearned = [&](const QString& id, const QString& protocol, const QString& hex, int nbits,
                                std::optional<qint64> ts) {
        // The last field is whether a timestamp came, printed as 1 or 0; "NEC 0x20DF10EF 32 1" is
        // thus a 32-bit code with a timestamp.
        events << QStringLiteral("learned %1 %2 %3 %4 %5").arg(id, protocol, hex).arg(nbits).arg(ts.has_value());
    };
    runSync(hub->connect([](const QString&, bool) {}, [](const QString&, const QString&, bool) {}, callbacks));
    ASSERT_TRUE(hub->isConnected());
    runSync(hub->irListenStart(detail.controllerId));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, 5000)) << events.join("\n").toStdString();
    EXPECT_EQ(events[0], "ack " + detail.controllerId + " ok");
    EXPECT_EQ(events[1], "learned " + detail.controllerId + " NEC 0x20DF10EF 32 1");
    // The demo plug belongs to the same account but is no infrared hub, so listening on it is
    // refused.
    EXPECT_THROW(runSync(hub->irListenStart("demo-plug-" + demo.userId)), SignalRHubError);
    runSync(hub->irListenStop(detail.controllerId));

    runSync(IRService::saveLearned(remotes[0].id, "Power", "NEC", "0x20df10ef", 32));
    const Json learned = server.store().editDevice(remotes[0].id)->extra["learned"];
    // The code is kept exactly as sent, in lower case, and a repeat of 0 is filled in although the
    // call gave none.
    EXPECT_EQ(learned["Power"], (Json{{"protocol", "NEC"}, {"dataHex", "0x20df10ef"}, {"nbits", 32}, {"repeat", 0}}));
    EXPECT_THROW(runSync(IRService::saveLearned("demo-plug-" + demo.userId, "Power", "NEC", "0x1", 8)), ApiException);
    // The callbacks refer to events, which is destroyed before hub, so the connection is ended
    // while the list still exists.
    runSync(hub->dispose());
}

}  // namespace
