// The message schedules screen in the real root window: opened from its
// route with a recipient, it shows that person's e-mail, the message from
// the route and the pending schedules; "Schedule" answers a missing time,
// then sends one; a row's bin deletes it. Screenshots in two designs and
// both brightnesses.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>

#include "app/features/messages/presentation/schedules/message_schedules_screen_state.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_input.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

using testing::FakeResponse;
using testing::Json;

class SchedulesInTheWindow : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        backend->setFallback([](const testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend->route(
            "GET", "/messages/schedule",
            FakeResponse::envelope(Json::array({
                Json{{"Id", "s1"},
                     {"RecipientUserId", "u7"},
                     {"Text", "Pick up the cake"},
                     {"WhenUtc", "2030-06-01T10:00:00Z"}},
                Json{
                    {"id", "s2"}, {"recipientUserId", "u7"}, {"text", "Old news"}, {"whenUtc", "2020-01-01T10:00:00Z"}},
            })));
        backend->route("GET", "/connections/list",
                       FakeResponse::envelope(Json::array({Json{
                           {"connectionId", "c7"},
                           {"user", Json{{"userId", "u7"}, {"email", "zed@casoru.test"}, {"firstName", "Zed"}}}}})));
        backend->route("POST", "/messages/schedule", FakeResponse::envelope(Json{{"id", "s3"}}));
        backend->route("DELETE", "/messages/schedule", FakeResponse::envelope(nullptr));
    }
};

TEST_F(SchedulesInTheWindow, TheRouteOpensTheScreenWithItsRecipientAndTheList)
{
    testing::DesignFixture design;
    ASSERT_TRUE(openSignedIn());
    testing::AppWindow& w = window();
    w.navigator()->pushNamed(QStringLiteral("/dashboard/messages/schedules"),
                             QVariantMap{{"recipient", "u7"}, {"text", "Happy birthday"}});
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (screen = find(w.topScreen(), "MessageSchedulesScreen")) != nullptr; }, 4000));
    auto* st = screen->property("screenState").value<messages::MessageSchedulesScreenState*>();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return !st->loading(); }, 4000));
    ASSERT_TRUE(w.waitFor([&] { return find(screen, "schedule:0") != nullptr; }, 2000));
    EXPECT_EQ(textOf(screen, "appBarTitle"), "Message Schedules");
    EXPECT_EQ(textOf(screen, "scheduleRecipient"), "zed@casoru.test");
    EXPECT_EQ(textOf(screen, "scheduleMessage"), "Happy birthday");
    QQuickItem* row = find(screen, "schedule:0");
    EXPECT_EQ(textOf(row, "scheduleTitle"), "2030-06-01 12:00:00.000");
    EXPECT_EQ(textOf(row, "scheduleText"), "Pick up the cake");
    EXPECT_EQ(find(screen, "schedule:1"), nullptr);
    EXPECT_FALSE(find(screen, "noSchedules")->isVisible());
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();

    const QString dir = casoru::testing::buildPath("/screenshots");
    QDir().mkpath(dir);
    for (auto [d, p, mode, name] :
         {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
          std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
          std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
        testing::DesignFixture::use(d, p, mode);
        w.waitFor([] { return false; }, 150);
        EXPECT_TRUE(w.window()->grabWindow().save(dir + "/message_schedules_" + name + ".png"));
    }

    testing::tapItem(w.window(), find(screen, "scheduleAdd"));
    ASSERT_TRUE(w.waitFor([&] { return notices.contains("Select date/time"); }, 2000));
    st->setWhenText(QStringLiteral("2030-07-01T09:30"));
    testing::tapItem(w.window(), find(screen, "scheduleAdd"));
    ASSERT_TRUE(w.waitFor([&] { return !backend->requestsTo("POST", "/messages/schedule").isEmpty(); }, 4000));
    EXPECT_EQ(backend->requestsTo("POST", "/messages/schedule")[0].json,
              (Json{{"recipientUserId", "u7"}, {"text", "Happy birthday"}, {"whenUtc", "2030-07-01T07:30:00.000Z"}}));
    ASSERT_TRUE(w.waitFor([&] { return !st->loading() && st->messageText().isEmpty(); }, 4000));

    ASSERT_TRUE(w.waitFor([&] { return find(screen, "schedule:0") != nullptr; }, 2000));
    testing::tapItem(w.window(), find(find(screen, "schedule:0"), "scheduleDelete"));
    ASSERT_TRUE(w.waitFor([&] { return !backend->requestsTo("DELETE", "/messages/schedule").isEmpty(); }, 4000));
    EXPECT_EQ(backend->requestsTo("DELETE", "/messages/schedule")[0].query.queryItemValue("id"), "s1");
}

}  // namespace
}  // namespace casoru
