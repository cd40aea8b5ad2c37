// Location sharing: the strict readers of the state and of one consumer, the
// exact request bodies the backend receives, and the computer's location
// consent flag over a real preferences file.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/core/service_registry.h"
#include "app/services/location_consent_gate.h"
#include "app/services/location_share.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

const QDateTime kShareNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);

Json parseShareJson(const char* text)
{
    return Json::parse(text);
}

TEST(LocationShareReaders, TheStateReadsOnlyTheStrictForms)
{
    struct Case {
        const char* data;
        bool enabled;
        qsizetype consumers;
        LocationSharingPrecision precision;
        std::optional<int> hours;
    };
    using P = LocationSharingPrecision;
    const Case cases[] = {
        {"null", false, 0, P::exact, std::nullopt},
        {R"({"value": [{"userId": "a"}]})", false, 0, P::exact, std::nullopt},  // a bare list, wrapped
        {R"([{"sharingEnabled": true}])", false, 0, P::exact, std::nullopt},
        {R"({"consumers": [3, {"userId": "a"}, "b", null]})", false, 1, P::exact, std::nullopt},
        {R"({"consumers": {"userId": "a"}})", false, 0, P::exact, std::nullopt},
        {R"({"sharingEnabled": "True"})", true, 0, P::exact, std::nullopt},
        {R"({"sharingEnabled": true})", true, 0, P::exact, std::nullopt},
        {R"({"sharingEnabled": 1})", false, 0, P::exact, std::nullopt},
        {R"({"sharingEnabled": "yes"})", false, 0, P::exact, std::nullopt},
        {R"({"SharingEnabled": true, "Precision": "approximate"})", false, 0, P::exact, std::nullopt},
        {R"({"precision": "APPROXIMATE"})", false, 0, P::approximate, std::nullopt},
        {R"({"precision": "approx"})", false, 0, P::exact, std::nullopt},
        {R"({"defaultExpiresAfterHours": "168"})", false, 0, P::exact, 168},
        {R"({"defaultExpiresAfterHours": 24})", false, 0, P::exact, 24},
        {R"({"defaultExpiresAfterHours": 1.5})", false, 0, P::exact, std::nullopt},
        {R"({"defaultExpiresAfterHours": 24.0})", false, 0, P::exact, std::nullopt},
        {R"({"defaultExpiresAfterHours": "24.0"})", false, 0, P::exact, std::nullopt},
        {R"({"defaultExpiresAfterHours": 99999999999})", false, 0, P::exact, std::nullopt},
    };
    for (const Case& c : cases) {
        const LocationSharingState s = LocationShareApi::readState(parseShareJson(c.data));
        EXPECT_EQ(s.sharingEnabled, c.enabled) << c.data;
        EXPECT_EQ(s.consumers.size(), c.consumers) << c.data;
        EXPECT_EQ(s.precision, c.precision) << c.data;
        EXPECT_EQ(s.defaultExpiresAfterHours, c.hours) << c.data;
    }
    EXPECT_EQ(LocationShareApi::readState(parseShareJson("null")), LocationSharingState::defaultState());
}

TEST(LocationShareReaders, AConsumerTakesItsNameAndExpiryByTheFirstKeyPresent)
{
    const QDateTime localTen(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime);
    struct Case {
        const char* map;
        QString name;
        std::optional<QDateTime> expires;
        LocationSharingPrecision precision = LocationSharingPrecision::exact;
    };
    const Case cases[] = {
        {R"({"userName": "mia"})", "mia", std::nullopt},
        {R"({"displayName": "", "userName": "mia"})", "", std::nullopt},
        {R"({"displayName": null, "userName": "mia"})", "mia", std::nullopt},
        {R"({"DisplayName": "Mia"})", "", std::nullopt},
        {R"({"expiresAtUtc": "2026-03-01T13:00:00Z", "expiresAt": "2026-03-05T13:00:00Z"})", "",
         kShareNow.addSecs(3600)},
        {R"({"expiresAtUtc": null, "expiresAt": "2026-03-01T14:00:00+02:00"})", "", kShareNow},
        {R"({"expiresAtUtc": "2026-03-01T10:00:00"})", "", localTen.toUTC()},
        {R"({"expiresAtUtc": "in a while"})", "", std::nullopt},
        {R"({"expiresAtUtc": 1772366400})", "", std::nullopt},
        {R"({"precision": "Approximate"})", "", std::nullopt, LocationSharingPrecision::approximate},
    };
    for (const Case& c : cases) {
        const LocationShareConsumer consumer = LocationShareConsumer::fromMap(parseShareJson(c.map));
        EXPECT_EQ(consumer.displayName, c.name) << c.map;
        EXPECT_EQ(consumer.expiresAt, c.expires) << c.map;
        EXPECT_EQ(consumer.precision, c.precision) << c.map;
        if (consumer.expiresAt) {
            EXPECT_EQ(consumer.expiresAt->timeSpec(), Qt::UTC) << c.map;
        }
    }
    EXPECT_EQ(LocationShareConsumer::fromMap(parseShareJson(R"({"userId": 42})")).userId, "42");
    EXPECT_FALSE(LocationShareConsumer::fromMap(parseShareJson(R"({"expiresAtUtc": "soon"})"))
                     .isExpired(kShareNow.addYears(50)));
}

TEST(LocationShareReaders, ExpiryCountsFromTheInstantAfterTheEnd)
{
    LocationShareConsumer c;
    c.expiresAt = kShareNow;
    EXPECT_FALSE(c.isExpired(kShareNow));
    EXPECT_TRUE(c.isExpired(kShareNow.addMSecs(1)));

    VirtualClock clock;
    clock.setNow(kShareNow.addSecs(-60));
    EXPECT_FALSE(c.isExpired());
    clock.setNow(kShareNow.addSecs(60));
    EXPECT_TRUE(c.isExpired());
}

TEST(LocationShareReaders, ExpiredGrantsStayListedButAreNotActive)
{
    const LocationSharingState s = LocationShareApi::readState(parseShareJson(R"({
        "sharingEnabled": true, "defaultExpiresAfterHours": 24,
        "consumers": [{"userId": "a", "expiresAtUtc": "2026-03-01T11:00:00Z"},
                      {"userId": "b", "expiresAtUtc": "2026-03-01T11:59:59.999Z"}]})"));
    EXPECT_TRUE(s.activeConsumers(kShareNow).isEmpty());
    EXPECT_EQ(s.consumers.size(), 2);
    const QList<LocationShareConsumer> one = s.activeConsumers(kShareNow.addSecs(-3000));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].userId, "b");

    const LocationSharingState off =
        s.copyWith(false, QList<LocationShareConsumer>{}, LocationSharingPrecision::approximate);
    EXPECT_FALSE(off.sharingEnabled);
    EXPECT_TRUE(off.consumers.isEmpty());
    EXPECT_EQ(off.precision, LocationSharingPrecision::approximate);
    EXPECT_EQ(off.defaultExpiresAfterHours, 24);
    EXPECT_EQ(s.consumers.size(), 2);  // the old state is untouched
    EXPECT_EQ(s.copyWith(std::nullopt), s);
}

class LocationShareRequests : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    }
};

TEST_F(LocationShareRequests, TheBodiesCarryOnlyWhatWasGiven)
{
    backend->route("PUT", "/location-share/settings", FakeResponse::envelope(Json{{"ignored", true}}));
    backend->route("POST", "/location-share/grant", FakeResponse::envelope(nullptr));
    backend->route("DELETE", "/location-share/revoke", FakeResponse::envelope(nullptr));

    runSync(LocationShareApi::setSharingEnabled(true));
    runSync(LocationShareApi::setSharingEnabled(true, LocationSharingPrecision::approximate));
    const auto settings = backend->requestsTo("PUT", "/location-share/settings");
    ASSERT_EQ(settings.size(), 2);
    EXPECT_EQ(settings[0].json, Json({{"sharingEnabled", true}}));
    EXPECT_EQ(settings[1].json, Json({{"sharingEnabled", true}, {"precision", "approximate"}}));
    EXPECT_EQ(settings[1].header("authorization"), "Bearer access-1");

    const LocationShareConsumer granted = runSync(LocationShareApi::grant("mia", LocationSharingPrecision::exact));
    runSync(LocationShareApi::grant("u-leo", LocationSharingPrecision::approximate, 8));
    const auto grants = backend->requestsTo("POST", "/location-share/grant");
    ASSERT_EQ(grants.size(), 2);
    EXPECT_EQ(grants[0].jsonKeys(), (QStringList{"targetUserId", "precision"}));
    EXPECT_EQ(grants[0].json, Json({{"targetUserId", "mia"}, {"precision", "exact"}}));
    EXPECT_EQ(grants[1].json,
              Json({{"targetUserId", "u-leo"}, {"precision", "approximate"}, {"expiresAfterHours", 8}}));
    // No data in the answer: an empty consumer, never a failure.
    EXPECT_EQ(granted, LocationShareConsumer{});

    runSync(LocationShareApi::revoke("a b&c"));
    const auto revokes = backend->requestsTo("DELETE", "/location-share/revoke");
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_EQ(revokes[0].query.queryItemValue("targetUserId", QUrl::FullyDecoded), "a b&c");
    EXPECT_TRUE(revokes[0].body.isEmpty());
}

TEST_F(LocationShareRequests, AnswersAreReadAndRefusalsRaise)
{
    backend->route("POST", "/location-share/grant",
                   FakeResponse::envelope(Json{{"userId", "u-mia"},
                                               {"displayName", "Mia Chen"},
                                               {"precision", "approximate"},
                                               {"grantedAtUtc", "2026-03-01T12:00:00Z"},
                                               {"expiresAtUtc", "2026-03-01T20:00:00Z"}}));
    const LocationShareConsumer c = runSync(LocationShareApi::grant("u-mia", LocationSharingPrecision::approximate, 8));
    EXPECT_EQ(c.userId, "u-mia");
    EXPECT_EQ(c.displayName, "Mia Chen");
    EXPECT_EQ(c.precision, LocationSharingPrecision::approximate);
    EXPECT_EQ(c.expiresAt, kShareNow.addSecs(8 * 3600));

    backend->route("GET", "/location-share/state", FakeResponse::envelope(Json::array({{{"userId", "a"}}})));
    EXPECT_EQ(runSync(LocationShareApi::getState()), LocationSharingState::defaultState());
    backend->route(
        "GET", "/location-share/state",
        FakeResponse::envelope(Json{{"sharingEnabled", true}, {"consumers", Json::array({{{"userId", "a"}}})}}));
    const LocationSharingState s = runSync(LocationShareApi::getState());
    EXPECT_TRUE(s.sharingEnabled);
    ASSERT_EQ(s.consumers.size(), 1);

    backend->route("DELETE", "/location-share/revoke", FakeResponse::json(404, {{"success", false}, {"message", ""}}));
    try {
        runSync(LocationShareApi::revoke("nobody"));
        ADD_FAILURE() << "a refused revoke must raise";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.message(), "Request failed");
    }
}

class LocationConsent : public ApiFixture {
protected:
    LocationConsentGate& gate() { return ServiceRegistry::current().get<LocationConsentGate>(); }
};

TEST_F(LocationConsent, SettingStoresOnePerComputerKeyAndNotifiesOnChange)
{
    signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
    int changes = 0;
    QObject listening;
    QObject::connect(&gate(), &LocationConsentGate::enabledChanged, &listening, [&] { ++changes; });
    EXPECT_FALSE(gate().isOn());
    runSync(gate().setEnabled(true));
    runSync(gate().setEnabled(true));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(gate().isOn());
    EXPECT_TRUE(gate().isLoaded());
    EXPECT_EQ(PreferencesStore::instance().getBool("location_tracking_consent"), std::optional<bool>(true));
    EXPECT_TRUE(PreferencesStore::instance().keysWithPrefix("location").filter("u1").isEmpty());
    runSync(gate().setEnabled(false));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(PreferencesStore::instance().getBool("location_tracking_consent"), std::optional<bool>(false));
}

TEST_F(LocationConsent, OnceLoadedTheFileIsNotReadAgain)
{
    PreferencesStore::instance().setBool("location_tracking_consent", true);
    EXPECT_FALSE(gate().isOn());  // not loaded: off
    EXPECT_TRUE(runSync(gate().ensureLoaded()));
    EXPECT_TRUE(gate().isOn());
    {
        // Another program changes the file; the store is even opened afresh.
        SQLite::Database other(PreferencesStore::instance().filePath().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("UPDATE prefs SET value = 'false' WHERE key = 'location_tracking_consent'");
    }
    PreferencesStore::resetInstance();
    EXPECT_TRUE(runSync(gate().ensureLoaded()));
    EXPECT_EQ(PreferencesStore::instance().getBool("location_tracking_consent"), std::optional<bool>(false));

    // A new run reads what the file holds; anything but a boolean is no.
    LocationConsentGate fresh;
    EXPECT_FALSE(runSync(fresh.ensureLoaded()));
    PreferencesStore::instance().setString("location_tracking_consent", "true");
    LocationConsentGate text;
    EXPECT_FALSE(runSync(text.ensureLoaded()));
}

TEST_F(LocationConsent, AFailedWriteKeepsTheChoiceForThisRunOnly)
{
    runSync(gate().ensureLoaded());
    {
        // Another writer holds the file: the write cannot commit.
        SQLite::Database other(PreferencesStore::instance().filePath().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        runSync(gate().setEnabled(true));
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(gate().isOn());
    EXPECT_TRUE(runSync(gate().ensureLoaded()));
    EXPECT_FALSE(PreferencesStore::instance().contains("location_tracking_consent"));
    LocationConsentGate nextStart;
    EXPECT_FALSE(runSync(nextStart.ensureLoaded()));
}

}  // namespace
