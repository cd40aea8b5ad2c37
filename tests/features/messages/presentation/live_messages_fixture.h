/*
 * SetUp hands scripted services to the registry and gives the backend and the hub empty default
 * answers before a screen exists; start() then builds the screen and waits until it has
 * initialized and the hub is connected. From there a test drives both ends: it calls the screen's
 * controllers, pushes server messages with event(), and reads the outcome from invoked(), the
 * cache and notices. TearDown takes this apart again, the screen first.
 */
#pragma once
// Ground for the live side of the messages screen: the whole screen state
// against the fake direct-message hub over TLS on loopback, a real chat
// cache, the virtual clock, a call source the test scripts, haptics that
// count their taps and the notices the screen shows.
//
//   start();                          // the screen's start-up, hub connected
//   open("P1");                       // P1's chat from the cache and the hub
//   event("DirectTyping", Json{{"from", "P1"}, {"isTyping", true}});
//   invoked("Typing");                // what the screen asked of the hub

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

#include "app/core/service_registry.h"
#include "app/features/messages/data/chat_outbox.h"
#include "app/features/messages/data/lan_messaging.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/observability/message_service.h"
#include "app/platform/haptics.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/fake_call_source.h"

namespace casoru::testing {

struct CountingHaptics : Haptics {
    void lightImpact() override { ++light; }
    void mediumImpact() override { ++medium; }
    int light = 0;
    int medium = 0;
};

class LiveMessagesTest : public HubFixture {
protected:
    using Hub = FakeSignalRHub;
    using Screen = messages::UnifiedMessagesScreenState;

    void SetUp() override
    {
        HubFixture::SetUp();
        auto fake = std::make_unique<FakeCallSource>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty; from then
        // on the registry owns the object and the test just borrows it.
        calls = fake.get();
        ServiceRegistry::current().provide<messages::CallSource>(std::move(fake));
        auto counting = std::make_unique<CountingHaptics>();
        haptics = counting.get();
        ServiceRegistry::current().provide<Haptics>(std::move(counting));
        backend->route("GET", "/DirectMessage/conversations",
                       FakeResponse::envelope(Json{{"total", 0}, {"conversations", Json::array()}}));
        backend->route("GET", "/user/get", FakeResponse::envelope(Json{{"firstName", "Uma"}, {"lastName", "One"}}));
        // Commands answer with no value and queries with an empty array, so start-up and opening a
        // chat find nothing on the hub. A test that needs another target, such as SendAttachment,
        // scripts it itself.
        for (const char* target : {"SendMessage", "EditMessage", "Typing", "MarkRead", "AcknowledgeReceived"})
            dm().onInvoke(target, [](const Hub::Invocation&) { return Hub::Reply::none(); });
        for (const char* target : {"GetMessages", "GetMessagesSince", "GetPresence"})
            dm().onInvoke(target, [](const Hub::Invocation&) { return Hub::Reply::value(Json::array()); });
        MessageService::instance()->attachHost(&host_);
        QObject::connect(MessageService::instance(), &MessageService::noticeChanged, &host_, [this] {
            const int serial = MessageService::instance()->serial();
            // A notice counts when it is visible and its serial is new. A signal for hiding a
            // notice, or a second signal for the same serial, adds nothing, while the same text
            // under a new serial is listed again.
            if (MessageService::instance()->isVisible() && serial != lastSerial_) {
                lastSerial_ = serial;
                notices << MessageService::instance()->text();
            }
        });
    }

    void TearDown() override
    {
        // The screen goes while the services it was built on are still registered; the disconnect
        // and settle() below then let pending work finish before the base fixture ends.
        screen.reset();
        MessageService::instance()->attachHost(nullptr);
        QObject::disconnect(MessageService::instance(), nullptr, &host_, nullptr);
        if (DMSSignalRService* service = ServiceRegistry::current().find<DMSSignalRService>())
            runSync(service->disconnect());
        settle();
        HubFixture::TearDown();
    }

    Hub& dm() { return hub(QStringLiteral("/ConnectionsChatHub")); }
    ChatLocalDb& db() { return ServiceRegistry::current().get<ChatLocalDb>(); }
    DMSSignalRService& dms() { return ServiceRegistry::current().get<DMSSignalRService>(); }
    ChatOutbox& outbox() { return ServiceRegistry::current().get<ChatOutbox>(); }
    LanMessaging& lan() { return ServiceRegistry::current().get<LanMessaging>(); }

    std::vector<Hub::Invocation> invoked(const QString& target)
    {
        std::vector<Hub::Invocation> out;
        for (const Hub::Invocation& i : dm().invocations())
            if (i.target == target)
                out.push_back(i);
        return out;
    }

    void start()
    {
        screen = std::make_unique<Screen>();
        screen->initState();
        ASSERT_TRUE(waitUntil([&] { return !screen->isInitializing() && dms().isConnected(); }));
        settle();
        // Start-up notices are dropped, so the lists a test compares hold just what its own steps
        // caused.
        notices.clear();
    }

    void open(const char* peer)
    {
        runSync(screen->openChat(Json{{"userId", peer}, {"displayName", peer}}));
        settle();
    }

    // A hub event with one map argument, as the server sends it.
    void event(const char* name, const Json& payload)
    {
        // Hub arguments travel as a list, so the one map is wrapped in an array.
        dm().invokeClient(QString::fromLatin1(name), Json::array({payload}));
    }

    // The cached rows of U1 with peer.
    std::vector<Json> cached(const char* peer) { return runSync(db().getMessages("U1", peer)); }
    static bool hasRow(const std::vector<Json>& rows, const char* key, const char* value)
    {
        // A value that isn't a string doesn't match, even where its digits would read the same as
        // the text asked for.
        for (const Json& r : rows)
            if (r.contains(key) && r[key].is_string() && r[key].get<std::string>() == value)
                return true;
        return false;
    }

    // These four dereference the screen, which is null before start() and after TearDown() has
    // reset it.
    messages::ChatThreadController& thread() { return screen->thread(); }
    messages::ConversationListModel& list() { return screen->conversations(); }
    messages::DmEventRouter& router() { return screen->events(); }
    messages::ComposerController& composer() { return screen->composer(); }

    FakeCallSource* calls = nullptr;
    CountingHaptics* haptics = nullptr;
    std::unique_ptr<Screen> screen;
    QStringList notices;

private:
    QObject host_;
    int lastSerial_ = -1;
};

}  // namespace casoru::testing
