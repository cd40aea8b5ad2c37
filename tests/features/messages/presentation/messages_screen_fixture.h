/*
 * Sets up quiet default answers on the backend and the hub, then lets a test bring up the messages
 * screen in one of two ways. start() creates the state alone and keeps it in screen, while
 * openPage() loads the QML page, whose own state is reached through pageState(). Conversations
 * have to be cached before either, since both the cache and the server's list are read during
 * start-up. TearDown() drops the screens first and disconnects the service before the base fixture
 * goes.
 */
#pragma once
// Ground for the messages screen's pane and layout tests: the fake backend
// and direct-message hub over TLS on loopback, a real chat cache, a call
// source the test scripts, the signed-in "U1", and the screen's page loaded
// the way the navigator loads it.

#include <QQuickItem>

#include <memory>

#include "app/core/screen_registry.h"
#include "app/core/service_registry.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/services/chat_local_db.h"
#include "app/shared/services/dms_signalr_service.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_call_source.h"
#include "tests/support/qml_harness.h"

namespace casoru::testing {

class MessagesScreenFixture : public HubFixture {
protected:
    using Hub = FakeSignalRHub;
    using Screen = messages::UnifiedMessagesScreenState;

    void SetUp() override
    {
        // The base has to come first, because the backend and the hub are used right below.
        HubFixture::SetUp();
        auto fake = std::make_unique<FakeCallSource>();
        // The plain pointer is taken before the registry becomes the owner. Tests script the
        // source through it and must not delete it.
        calls = fake.get();
        ServiceRegistry::current().provide<messages::CallSource>(std::move(fake));
        backend->route("GET", "/user/get", FakeResponse::envelope(Json{{"firstName", "Uma"}, {"lastName", "One"}}));
        // An empty list by default; cacheConversations() puts its own route in place of this one.
        backend->route("GET", "/DirectMessage/conversations",
                       FakeResponse::envelope(Json{{"conversations", Json::array()}, {"total", 0}}));
        // Empty answers let the calls made during start-up finish without adding anything. A test
        // that needs data sets its own handler.
        dm().onInvoke("GetPresence", [](const Hub::Invocation&) { return Hub::Reply::value(Json::array()); });
        dm().onInvoke("GetMessagesSince", [](const Hub::Invocation&) { return Hub::Reply::value(Json::array()); });
        dm().onInvoke("GetMessages", [](const Hub::Invocation&) { return Hub::Reply::value(Json::array()); });
        for (const char* target : {"MarkRead", "AcknowledgeReceived"})
            dm().onInvoke(target, [](const Hub::Invocation&) { return Hub::Reply::none(); });
    }

    void TearDown() override
    {
        // The state and the page go while the services they use still exist. Only then is the
        // connection closed, if there is a service at all.
        screen.reset();
        harness_.reset();
        design_.reset();
        if (DMSSignalRService* service = ServiceRegistry::current().find<DMSSignalRService>())
            runSync(service->disconnect());
        settle();
        HubFixture::TearDown();
    }

    Hub& dm() { return hub(QStringLiteral("/ConnectionsChatHub")); }
    ChatLocalDb& db() { return ServiceRegistry::current().get<ChatLocalDb>(); }

    // Conversations p0..p(n-1), newest first, the server's pages empty.
    void cacheConversations(int n, const std::function<void(Json&, int)>& shape = {})
    {
        std::vector<Json> rows;
        for (int i = 0; i < n; ++i) {
            // Each row is a minute older than the one before, so p0 is the newest and the order of
            // the list is known.
            Json row{{"userId", QStringLiteral("p%1").arg(i).toStdString()},
                     {"displayName", QStringLiteral("Peer %1").arg(i).toStdString()},
                     {"lastMessage", QStringLiteral("hello %1").arg(i).toStdString()},
                     {"lastAt",
                      QDateTime::fromMSecsSinceEpoch(1'714'557'900'000LL - i * 60'000LL, Qt::UTC)
                          .toString(Qt::ISODateWithMs)
                          .toStdString()}};
            // Runs after the defaults, so it can replace or add any field, and before the server's
            // copy is made, so both sides see the change.
            if (shape)
                shape(row, i);
            rows.push_back(std::move(row));
        }
        // The server lists the same people, so its first page keeps them.
        Json served = Json::array();
        // The same rows under the server's field names. A field that shape did not set falls back
        // to an empty text, null or false.
        for (const Json& row : rows)
            served.push_back(Json{{"OtherUserId", row["userId"]},
                                  {"DisplayName", row.value("displayName", Json(""))},
                                  {"Email", row.value("email", Json(""))},
                                  {"PictureUrl", row.value("pictureUrl", Json(""))},
                                  {"LastMessage", row.value("lastMessage", Json(""))},
                                  {"LastMessageAt", row.value("lastAt", Json(nullptr))},
                                  {"LastMessageOutgoing", row.value("lastOutgoing", Json(false))}});
        // The handler keeps its own copy of the list, as it answers requests long after this
        // function has returned.
        backend->route("GET", "/DirectMessage/conversations", [served](const RecordedRequest& r) {
            // Both ends count: from 0 to 19 gives 20 rows. A range running past the end gives a
            // shorter page, while total stays the full number.
            const int from = r.query.queryItemValue("from").toInt();
            const int to = r.query.queryItemValue("to").toInt();
            Json page = Json::array();
            for (int i = from; i <= to && i < int(served.size()); ++i)
                page.push_back(served[std::size_t(i)]);
            return FakeResponse::envelope(Json{{"conversations", page}, {"total", served.size()}});
        });
        // Comes last because it gives the rows away; the server's list was built from them above.
        runSync(db().saveConversations("U1", std::move(rows)));
    }

    // The screen's state alone, started as its view starts it.
    void start()
    {
        screen = std::make_unique<Screen>();
        screen->initState();
        ASSERT_TRUE(waitUntil([&] { return !screen->isInitializing(); }));
        settle();
    }

    // The screen's page in a window of that size; answers its state.
    QQuickItem* openPage(QSize size)
    {
        // The design is made once and kept when a test opens the page again, while the harness
        // with its window is new for each size.
        if (!design_)
            design_ = std::make_unique<DesignFixture>();
        harness_ = std::make_unique<QmlHarness>();
        const QByteArray qml = "import QtQuick\nLoader { source: \"" +
            ScreenRegistry::urlFor("UnifiedMessagesScreen").toString().toUtf8() + "\" }";
        QQuickItem* loader = harness_->show(qml, size);
        // Null if the page could not be loaded. The accessors below allow for that, so a test
        // fails on its check and doesn't crash.
        page_ = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (page_)
            page_->setSize(size);
        harness_->settle();
        return page_;
    }
    QQuickItem* page() const { return page_; }
    Screen* pageState() const { return page_ ? page_->property("screenState").value<Screen*>() : nullptr; }
    QmlHarness& harness() { return *harness_; }
    QQuickItem* find(const QString& name) const { return page_ ? QmlHarness::find(page_, name) : nullptr; }
    bool shown(const QString& name) const
    {
        QQuickItem* item = find(name);
        // False for an item that is missing as well as for one that is hidden, so a negative check
        // does not prove that the item exists.
        return item && item->isVisible();
    }
    static QString textOf(QQuickItem* root, const char* name)
    {
        QQuickItem* item = root ? QmlHarness::find(root, QString::fromLatin1(name)) : nullptr;
        // The placeholder keeps a missing item apart from one whose text is empty.
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            // Switches the design under the open page. The dark one comes last and stays in force
            // afterwards, also for checks and pages that follow.
            DesignFixture::use(d, p, mode);
            harness_->settle();
            harness_->saveScreenshot(prefix + QString::fromLatin1(name));
        }
    }

    FakeCallSource* calls = nullptr;
    std::unique_ptr<Screen> screen;

private:
    std::unique_ptr<DesignFixture> design_;
    std::unique_ptr<QmlHarness> harness_;
    // Belongs to the harness and is replaced by the next openPage(), so items found through it
    // must not be kept beyond that.
    QQuickItem* page_ = nullptr;
};

}  // namespace casoru::testing
