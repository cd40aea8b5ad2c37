// Running shortcuts against the fake backend and its hubs: steps in order
// through the voice command engine, a screen that ends the run, the
// assistant's answer made short enough to speak, a message sent as the
// signed-in user, and what the user hears and sees of each outcome.
#include <gtest/gtest.h>

#include "app/core/service_registry.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/features/shortcuts/domain/shortcut_runner.h"
#include "app/observability/message_service.h"
#include "app/shared/services/dms_signalr_service.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/spoken_text.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/fake_announcer.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Builds a step from its type plus the fields a test cares about. They go through copyWith, so
// whatever isn't named stays at the default, with desired off; that is why the socket steps below
// switch things off.
ShortcutAction step(ShortcutActionType type, ShortcutAction::Changes c = {})
{
    ShortcutAction a;
    a.type = type;
    return a.copyWith(c);
}

// The list is taken by value and moved in, so a test can pass a braced list directly. The name is
// the same for all, as the expected texts below don't contain it.
UserShortcut named(const char* id, QList<ShortcutAction> actions)
{
    UserShortcut s;
    s.id = QString::fromLatin1(id);
    s.name = QStringLiteral("Test");
    s.actions = std::move(actions);
    return s;
}

// Puts a backend with two plugs, a device hub and a chat hub under the runner, and records the
// three things a run can leave behind: socket commands, notices and spoken text.
class ShortcutRunnerTest : public HubFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines below already use its backend and hubs.
        HubFixture::SetUp();
        // Requests without a route of their own get an envelope around an empty object, so a test
        // only has to set the replies it depends on.
        backend->setFallback([](const RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        // D1 has two sockets and D2 has none, which lets one test cover a socket match, a
        // whole-device switch and a plug with nothing to switch. The reply is fixed: both sockets
        // read as on however many commands were sent.
        backend->route("GET", "/extension/getByUserId", [](const RecordedRequest&) {
            Json rows = Json::array(
                {Json{{"deviceId", "D1"},
                      {"deviceName", "Desk"},
                      {"isAlive", true},
                      {"sockets",
                       Json::array({Json{{"id", "1"}, {"name", "Lamp"}, {"status", true}},
                                    Json{{"id", "2"}, {"name", "Fan"}, {"status", true}}})}},
                 Json{{"deviceId", "D2"}, {"deviceName", "Bare"}, {"isAlive", true}, {"sockets", Json::array()}}});
            return FakeResponse::envelope(Json{{"extensions", rows}});
        });
        hub(SignalRService::kPath).onInvoke("ChangeSocketStatus", [](const FakeSignalRHub::Invocation&) {
            return FakeSignalRHub::Reply::value(true);
        });
        hub("/ConnectionsChatHub").onInvoke("SendMessage", [](const FakeSignalRHub::Invocation&) {
            return FakeSignalRHub::Reply::none();
        });
        MessageService::instance()->attachHost(&noticeHost);
        // The signal's context object is noticeHost, so the connection ends with the fixture. Only
        // a change that leaves a notice visible is recorded; one that hides it adds nothing to the
        // list.
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &noticeHost, [this] {
            if (MessageService::instance()->isVisible())
                shown << MessageService::instance()->text();
        });
        auto fake = std::make_unique<FakeAnnouncer>();
        // The plain pointer is taken before the fake is moved into the registry, which owns it
        // from then on. It is for reading only and must not be deleted here.
        announcer = fake.get();
        ServiceRegistry::current().replace<Announcer>(std::move(fake)).reset();
    }
    void TearDown() override
    {
        // The host is a member of this fixture, so the long-lived message service has to let go of
        // it before the fixture is destroyed.
        MessageService::instance()->attachHost(nullptr);
        // The hub clients run on this test's clock: they stop first.
        runSync(DMSSignalRService::instance().disconnect());
        // The command service goes while the backend and hubs still stand; the base teardown comes
        // last for the same reason.
        ServiceRegistry::current().replace<IotCommandService>(nullptr).reset();
        HubFixture::TearDown();
    }

    ShortcutRunResult run(const UserShortcut& s, ShortcutRunOptions o = {})
    {
        return runSync(ShortcutRunner::instance().run(s, o), 20000);
    }
    // The socket commands sent over the device hub: "D1/2 off".
    QStringList switched()
    {
        // Reads the hub's recorded calls in the order they came and skips other targets, so an
        // expected list checks both which commands were sent and their sequence.
        QStringList out;
        for (const auto& i : hub(SignalRService::kPath).invocations()) {
            if (i.target != QLatin1String("ChangeSocketStatus"))
                continue;
            // The command may arrive as a JSON object or as a string that holds one; both forms
            // are read the same way.
            const Json command =
                i.arguments.at(0).is_string() ? Json::parse(i.arguments.at(0).get<std::string>()) : i.arguments.at(0);
            // Absent fields read as empty text and an absent status as off, so a command without
            // its ids shows up as "/ off" and fails the comparison instead of throwing.
            out << QString::fromStdString(command.value("deviceId", "") + "/" + command.value("socketId", "") +
                                          (command.value("status", false) ? " on" : " off"));
        }
        return out;
    }
    // Tests use this as the index of the latest notice. With none shown the index is -1, for which
    // QList::value gives an empty string, so the comparison fails cleanly.
    int noticeCount() const { return int(shown.size()); }

    FakeAnnouncer* announcer = nullptr;
    QObject noticeHost;
    QStringList shown;
};

TEST_F(ShortcutRunnerTest, AScreenStepOpensItAndEndsTheRunWithoutANotice)
{
    const int before = noticeCount();
    const ShortcutRunResult r =
        run(named("sc_1",
                  {step(ShortcutActionType::openScreen, {.route = QString(" /dashboard/devices ")}),
                   step(ShortcutActionType::toggleSocket, {.deviceId = QString("D1"), .socketId = QString("1")})}));
    // The three values are success, the spoken text and whether a screen was opened. The route is
    // stored with spaces around it and still opens, so it is trimmed first. Had the run gone on,
    // the second step would have left "D1/1 off" in the switched list.
    EXPECT_EQ(r, (ShortcutRunResult{true, "Opening.", true}));
    EXPECT_EQ(navigator.routeNames().last(), "/dashboard/devices");
    EXPECT_TRUE(switched().isEmpty());
    EXPECT_EQ(noticeCount(), before);
    EXPECT_EQ(announcer->said, QStringList{"Opening."});
}

// Step one names a plug that isn't there. Step two has the unknown socket id 9, so the name "FAN"
// finds socket 2 whatever its case. Step three is a plug without sockets. Step four finds "Desk"
// from "desk" and switches both its sockets.
TEST_F(ShortcutRunnerTest, DeviceStepsFindTheirPlugAndSocketAndAFailedStepDoesNotStopTheRun)
{
    const ShortcutRunResult r =
        run(named("sc_1",
                  {step(ShortcutActionType::toggleSocket,
                        {.deviceId = QString("GONE"), .deviceName = QString("Old plug"), .socketId = QString("1")}),
                   step(ShortcutActionType::toggleSocket,
                        {.deviceId = QString("D1"), .socketId = QString("9"), .socketName = QString("FAN")}),
                   step(ShortcutActionType::toggleSocket, {.deviceId = QString("D2")}),
                   step(ShortcutActionType::toggleDevice, {.deviceName = QString("desk")})}));
    // The first "D1/2 off" belongs to step two and the last two commands to step four; steps one
    // and three send nothing.
    EXPECT_EQ(switched(), (QStringList{"D1/2 off", "D1/1 off", "D1/2 off"})) << r.spoken.toStdString();
    // Two of the four steps failed, yet the run counts as ok: one step that worked is enough.
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.navigated);
    // Each step adds its sentence in order, joined by a space. Only the first three are fixed
    // here; the wording for the whole plug is left open.
    EXPECT_TRUE(r.spoken.startsWith("Old plug is not available. Turned off Fan. Device not found. "))
        << r.spoken.toStdString();
    EXPECT_EQ(shown.value(noticeCount() - 1), r.spoken);
    EXPECT_EQ(announcer->said, QStringList{r.spoken});
}

// An unknown id and an empty action list are both turned down before a step runs. The reason comes
// back in the result alone, so showing it is left to the caller.
TEST_F(ShortcutRunnerTest, RunsThatCannotStartSayWhyWithoutAnyNotice)
{
    const int before = noticeCount();
    EXPECT_EQ(runSync(ShortcutRunner::instance().runById("sc_404")),
              (ShortcutRunResult{false, "That shortcut no longer exists.", false}));
    EXPECT_EQ(run(named("sc_1", {})), (ShortcutRunResult{false, "This shortcut has no actions.", false}));
    EXPECT_EQ(noticeCount(), before);
    EXPECT_TRUE(announcer->said.isEmpty());
}

TEST_F(ShortcutRunnerTest, StepsWithoutWhatTheyNeedSayWhatIsMissing)
{
    struct Case {
        ShortcutAction action;
        QString spoken;
    };
    // A text or route of nothing but spaces counts as missing, the same as one that was never set.
    // Either half of a message being absent gives the same sentence.
    const Case cases[] = {
        {step(ShortcutActionType::sendMessage, {.text = QString("hi")}), "Message shortcut is incomplete."},
        {step(ShortcutActionType::sendMessage, {.recipientUserId = QString("U9"), .text = QString("  ")}),
         "Message shortcut is incomplete."},
        {step(ShortcutActionType::askVekAi, {.text = QString(" ")}), "No question set for the AI."},
        {step(ShortcutActionType::openScreen, {.route = QString("  ")}), "No screen set."},
    };
    // Each step is the run's only one, so its sentence is the whole spoken text and its failure
    // makes the run fail. Unlike a run that can't start, this one does show a notice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken.toStdString());
        EXPECT_EQ(run(named("sc_1", {c.action})), (ShortcutRunResult{false, c.spoken, false}));
        EXPECT_EQ(shown.value(noticeCount() - 1), c.spoken);
    }
    EXPECT_TRUE(backend->requestsTo("POST", "/ChatRoom/sendMessage").empty());
}

// The hub call carries the recipient, the text and an empty third argument, in that order. Both
// stored values have spaces around them and arrive trimmed.
TEST_F(ShortcutRunnerTest, AMessageGoesOverTheSignedInUsersHubAddressedToTheRecipient)
{
    const ShortcutRunResult r = run(named(
        "sc_1",
        {step(ShortcutActionType::sendMessage, {.recipientUserId = QString(" U9 "), .text = QString(" On my way ")})}));
    EXPECT_EQ(r, (ShortcutRunResult{true, "Message sent.", false}));
    std::vector<Json> sent;
    for (const auto& i : hub("/ConnectionsChatHub").invocations()) {
        if (i.target == QLatin1String("SendMessage"))
            sent.push_back(i.arguments);
    }
    // The count is asserted before the element is read, and it also rules out a message sent
    // twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Json::array({"U9", "On my way", ""})));
    // Nothing is posted to the assistant's rooms in the recipient's name.
    EXPECT_TRUE(backend->requestsTo("POST", "/ChatRoom/sendMessage").empty());

    // From here the hub answers the same call with an error, so the second run covers a refusal.
    // The user gets a fixed sentence, and the hub's own word "refused" does not reach it.
    hub("/ConnectionsChatHub").onInvoke("SendMessage", [](const FakeSignalRHub::Invocation&) {
        return FakeSignalRHub::Reply::fail("refused");
    });
    EXPECT_EQ(run(named("sc_1",
                        {step(ShortcutActionType::sendMessage,
                              {.recipientUserId = QString("U9"), .text = QString("again")})})),
              (ShortcutRunResult{false, "Could not send the message.", false}));
}

TEST_F(ShortcutRunnerTest, TheAssistantsLastAnswerIsSpokenShort)
{
    // Tidied, this becomes "Sunny", a line break, "High of 21 today. " and 300 letters: 324
    // characters, over the limit of 280. Its only full stop is at index 22, below the minimum cut
    // of 140, so the text is cut at 280 and not after the sentence.
    const std::string answer = "**Sunny**\n\n\nHigh of   21 today. " + std::string(300, 'x');
    // The room comes back with its whole conversation. The user's line and the earlier assistant
    // line are there to be passed over: the answer is the last message whose role is assistant.
    backend->route("POST", "/ChatRoom/sendMessage",
                   FakeResponse::envelope(Json{{"chatRoom",
                                                {{"id", "r1"},
                                                 {"messages",
                                                  Json::array({{{"role", "user"}, {"message", "q"}},
                                                               {{"role", "assistant"}, {"message", "old"}},
                                                               {{"role", "assistant"}, {"message", answer}}})}}}}));
    const ShortcutRunResult r =
        run(named("sc_1", {step(ShortcutActionType::askVekAi, {.text = QString(" Weather? ")})}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.spoken, concise(QString::fromStdString(answer), 280, 140));
    // Comparing with concise alone would also pass if both went wrong together, so the start of
    // the text is spelled out as well.
    EXPECT_TRUE(r.spoken.startsWith("Sunny\nHigh of 21 today. xxx"));
    const auto asked = backend->requestsTo("POST", "/ChatRoom/sendMessage");
    ASSERT_EQ(asked.size(), 1u);
    // The signed-in user's id travels in the query and only the trimmed question in the body.
    EXPECT_EQ(asked[0].rawPath, "/ChatRoom/sendMessage?userId=U1");
    EXPECT_EQ(asked[0].json, (Json{{"message", "Weather?"}}));

    // The same path now answers with status 500, which must turn into a spoken sentence and a
    // failed result, not an exception out of the run.
    backend->route("POST", "/ChatRoom/sendMessage", FakeResponse::json(500, Json{{"success", false}}));
    EXPECT_EQ(run(named("sc_1", {step(ShortcutActionType::askVekAi, {.text = QString("again")})})),
              (ShortcutRunResult{false, "Could not reach the assistant.", false}));
}

TEST_F(ShortcutRunnerTest, BeforeTheWindowHasANavigatorScreenStepsSaySoAndTheRunGoesOn)
{
    // With no root navigator there is nowhere to open a screen. Opening the on-device AI needs
    // one, so this step fails with its own sentence and, unlike a screen that did open, doesn't
    // end the run.
    NavigatorState::setRoot(nullptr);
    const ShortcutRunResult r =
        run(named("sc_1",
                  {step(ShortcutActionType::askLocalAi),
                   step(ShortcutActionType::toggleSocket, {.deviceId = QString("D1"), .socketId = QString("1")})}),
            {.announce = false, .showBanner = false});
    // The socket step after it still runs and makes the run ok, while navigated stays false
    // because no screen opened.
    EXPECT_EQ(r.spoken, "Open CaSORU to use this shortcut. Turned off Lamp.");
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.navigated);
    EXPECT_EQ(switched().size(), 1);
    // With announce off the sentences are still put together and returned, but nothing is spoken.
    EXPECT_TRUE(announcer->said.isEmpty());
}

TEST(SpokenText, MarksGoBlankLinesAndSpacesCollapseAndLongAnswersEndAtASentence)
{
    // Makes a text of one repeated letter with a single full stop at a chosen index, so the place
    // of the cut can only come from that stop or from the limit. stopAt must be less than length.
    auto withStop = [](int length, int stopAt) {
        QString s(length, QLatin1Char('a'));
        s[stopAt] = QLatin1Char('.');
        return s;
    };
    const QString ellipsis = QStringLiteral(" \u2026");
    struct Case {
        QString text;
        int max, minCut;
        QString spoken;
    };
    // With 280 and 140, a stop at 120 is too early and the cut falls at 280; a stop at 200 is late
    // enough, so 201 characters stay, the stop included. With 400 and 200, a stop at 350 keeps 351
    // and one at 150 gives 400. Exactly 280 characters pass unchanged, without an ellipsis.
    const Case cases[] = {
        {"**Yes**\n\n\nIt   is\t\tdone. `#>_`", 280, 140, "Yes\nIt is done."},
        {withStop(300, 120), 280, 140, withStop(300, 120).left(280) + ellipsis},
        {withStop(300, 200), 280, 140, withStop(300, 200).left(201) + ellipsis},
        {withStop(1000, 350), 400, 200, withStop(1000, 350).left(351) + ellipsis},
        {withStop(1000, 150), 400, 200, withStop(1000, 150).left(400) + ellipsis},
        {QString(280, QLatin1Char('b')), 280, 140, QString(280, QLatin1Char('b'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(concise(c.text, c.max, c.minCut), c.spoken);
}

}  // namespace
