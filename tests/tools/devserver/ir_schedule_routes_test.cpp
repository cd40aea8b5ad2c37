// The local backend's infrared schedule and sends through the screens that
// read them: the demo remote opens with its saved week, a save is kept and
// comes back on the next opening, a schedule of another account's remote
// or with an unreadable time is refused, and the hub log holds the remote's
// sends beside a foreign one written as plain text.
#include <gtest/gtest.h>

#include "app/features/devices/presentation/ir_actions_screen_state.h"
#include "app/features/devices/presentation/ir_logs_screen_state.h"
#include "app/shared/services/api_client.h"
#include "app/widgets/logs/log_rows_model.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class DevServerIrSchedule : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [this](const QString& line) { lines << line; };
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        const devserver::IssuedTokens t = server.store().createSession(demo.userId, "dev-test", "Test");
        signIn(demo.userId, t.token, t.refreshToken);
        remote = "demo-ir-" + demo.userId;
    }
    static QStringList slotsOf(const IRActionsScreenState& st, const QString& day)
    {
        QStringList out;
        for (const Json& slot : st.daySlots(day))
            out << QString::fromStdString(slot["time"].get<std::string>() + " " + slot["key"].get<std::string>());
        return out;
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
    QString remote;
    QStringList lines;
};

TEST_F(DevServerIrSchedule, TheDemoRemotesWeekIsShownSavedAndShownAgain)
{
    IRActionsScreenState st;
    runSync(st.openNow(QVariantMap{{"irId", remote}}));
    EXPECT_EQ(st.errorText(), "");
    EXPECT_EQ(st.title(), "IR Schedule \u2014 Living room TV");
    EXPECT_EQ(st.key(), "Power");
    EXPECT_TRUE(st.savedScheduleShown());
    EXPECT_EQ(slotsOf(st, "Mon"), (QStringList{"07:00 Power", "23:30 Power"}));
    EXPECT_EQ(slotsOf(st, "Sun"), QStringList{"23:30 Power"});

    st.setKey("Mute");
    st.setTime("12:00");
    st.addSlot();
    st.setDayEnabled("Wed", false);
    runSync(st.saveNow());
    EXPECT_EQ(st.errorText(), "");
    EXPECT_TRUE(lines.last().contains("infrared schedule of Living room TV saved: 17 slots"))
        << lines.last().toStdString();

    IRActionsScreenState again;
    runSync(again.openNow(QVariantMap{{"irId", remote}}));
    EXPECT_EQ(slotsOf(again, "Tue"), (QStringList{"07:00 Power", "12:00 Mute", "23:30 Power"}));
    EXPECT_FALSE(again.dayEnabled("Wed"));
    EXPECT_TRUE(again.dayEnabled("Thu"));

    // What the service cannot run, or a remote that is not the caller's, is refused.
    const auto put = [&](Json body) {
        ApiRequestOptions o;
        o.method = "PUT";
        o.query = {{"userId", demo.userId}};
        o.body = std::move(body);
        return runSync(ApiClient::request("/IRSchedule/upsert", o));
    };
    Json body = again.saveBody("CET");
    body["schedule"]["Mon"][0]["time"] = "7:00";
    EXPECT_THROW(put(body), ApiException);
    body = again.saveBody("CET");
    body["irDeviceId"] = "demo-ir-someone-else";
    EXPECT_THROW(put(body), ApiException);
}

TEST_F(DevServerIrSchedule, TheHubLogHoldsTheRemotesSends)
{
    IRLogsScreenState one;
    runSync(one.openNow(QVariantMap{{"irId", remote}}));
    EXPECT_EQ(one.errorText(), "");
    ASSERT_GE(one.rows()->count(), 20);
    for (int i = 0; i < one.rows()->count(); ++i)
        // Each send under the remote's own name and the key it sent.
        EXPECT_TRUE(one.rows()->get(i).value("summary").toString().startsWith("Living room TV \u2014 "))
            << i << " " << one.rows()->get(i).value("summary").toString().toStdString();

    IRLogsScreenState all;
    runSync(all.openNow(QVariant()));
    EXPECT_EQ(all.rows()->count(), one.rows()->count() + 1);
    bool raw = false;
    for (int i = 0; i < all.rows()->count(); ++i)
        raw = raw || all.rows()->get(i).value("summary").toString().startsWith("NEC 0x20DF10EF");
    EXPECT_TRUE(raw);

    // A range of the last day holds three sends at most.
    all.setFromText(IRLogsScreenState::toLocal(server.store().now().addDays(-1)));
    runSync(all.loadNow());
    EXPECT_GE(all.rows()->count(), 2);
    EXPECT_LE(all.rows()->count(), 3);
}

}  // namespace
