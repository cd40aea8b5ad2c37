// The local backend's scheduled messages answer the application's own
// client: the demo account's schedule for its connection, a schedule added
// and deleted, bad requests refused, and nobody else's schedules shown.
#include <gtest/gtest.h>

#include "app/features/messages/data/message_schedules_api.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/connections_api.h"
#include "tests/support/api_fixture.h"
#include "tools/devserver/dev_server.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

class DevServerSchedules : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        server.log = [](const QString&) {};
        demo = server.createDemoAccount();
        useApiBase(server.baseUrl());
        signInAs(demo.userId);
    }
    void signInAs(const QString& userId)
    {
        AuthStorage::resetForTest();
        const devserver::IssuedTokens t = server.store().createSession(userId, "dev-test", "Test");
        signIn(userId, t.token, t.refreshToken);
    }
    devserver::DevServer server;
    devserver::DemoAccount demo;
};

TEST_F(DevServerSchedules, TheDemoScheduleAnAddedOneAndADelete)
{
    // The demo account's connection exists once its people are asked for.
    const QList<ConnectionListItem> people = runSync(ConnectionsApi::list("connected"));
    ASSERT_EQ(people.size(), 1);
    const QString mia = people[0].user.userId;

    // The list travels bare as the envelope's data.
    const ApiResponse raw = runSync(ApiClient::request(QStringLiteral("/messages/schedule")));
    ASSERT_TRUE(raw.data && raw.data->contains("value"));
    QList<MessageSchedule> list = runSync(MessageSchedulesApi::list());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].recipientUserId, mia);
    EXPECT_TRUE(list[0].when().has_value());

    const QDateTime when = QDateTime::currentDateTimeUtc().addDays(3);
    runSync(MessageSchedulesApi::create(mia, QStringLiteral("see you"), when));
    list = runSync(MessageSchedulesApi::list());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].text, "see you");
    EXPECT_EQ(list[1].whenUtc, toIsoUtc(when));

    EXPECT_THROW(runSync(MessageSchedulesApi::create(QStringLiteral("nobody"), QStringLiteral("x"), when)),
                 ApiException);
    EXPECT_THROW(runSync(MessageSchedulesApi::create(mia, QStringLiteral("  "), when)), ApiException);
    EXPECT_THROW(runSync(MessageSchedulesApi::remove(QStringLiteral("no-such-id"))), ApiException);

    runSync(MessageSchedulesApi::remove(list[0].id));
    list = runSync(MessageSchedulesApi::list());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].text, "see you");

    // Another account sees none of them.
    signInAs(mia);
    EXPECT_TRUE(runSync(MessageSchedulesApi::list()).isEmpty());
}

}  // namespace
