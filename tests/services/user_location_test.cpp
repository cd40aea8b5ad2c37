// One location fix read from the backend's JSON, and the upload body it
// makes: which key wins, the number and date rules, and figures that must
// never go out as NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/services/user_location.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using casoru::testing::VirtualClock;

namespace {

using Json = nlohmann::ordered_json;

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);

TEST(UserLocationFromMap, TheFirstKeyPresentWinsAndEachRuleFallsBack)
{
    VirtualClock clock(kNow);
    struct Case {
        const char* map;
        double latitude;
        std::optional<double> accuracy;
        QDateTime reported;
        QString platform;
    };
    const QDateTime localNine(QDate(2026, 2, 1), QTime(9, 0), Qt::LocalTime);
    const Case cases[] = {
        {R"({"Latitude": "52.1"})", 52.1, std::nullopt, kNow, ""},
        {R"({"latitude": "north", "Latitude": 52.1})", 0, std::nullopt, kNow, ""},
        {R"({"latitude": null, "Latitude": 52.1})", 52.1, std::nullopt, kNow, ""},
        {R"({"latitude": "NaN"})", 0, std::nullopt, kNow, ""},
        {R"({"reportedAtUtc": 1772366400})", 0, std::nullopt, kNow, ""},
        {R"({"reportedAtUtc": "", "reportedAt": "2026-01-01T00:00:00Z"})", 0, std::nullopt, kNow, ""},
        {R"({"reportedAt": "2026-01-01T00:00:00Z"})", 0, std::nullopt,
         QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), ""},
        {R"({"ReportedAtUtc": "2026-02-01T09:00:00"})", 0, std::nullopt, localNine.toUTC(), ""},
        {R"({"accuracy": 7.5})", 0, 7.5, kNow, ""},
        {R"({"accuracyMeters": "3", "accuracy": 7.5})", 0, 3, kNow, ""},
        {R"({"accuracyMeters": true, "accuracy": 7.5})", 0, std::nullopt, kNow, ""},
        {R"({"Platform": "Android"})", 0, std::nullopt, kNow, "android"},
    };
    for (const Case& c : cases) {
        const UserLocation l = UserLocation::fromMap(Json::parse(c.map));
        EXPECT_DOUBLE_EQ(l.latitude, c.latitude) << c.map;
        EXPECT_EQ(l.accuracyMeters, c.accuracy) << c.map;
        EXPECT_EQ(l.reportedAtUtc, c.reported) << c.map;
        EXPECT_EQ(l.platform, c.platform) << c.map;
    }
    const UserLocation full = UserLocation::fromMap(Json::parse(R"({
        "Id": 7, "UserId": "u1", "longitude": -0.1, "AltitudeMeters": 12, "speed": "1.5",
        "batteryLevel": 80, "CreatedAtUtc": "2026-03-01T11:59:00Z"})"));
    EXPECT_EQ(full.id, "7");
    EXPECT_EQ(full.userId, "u1");
    EXPECT_DOUBLE_EQ(full.longitude, -0.1);
    EXPECT_EQ(full.altitudeMeters, 12);
    EXPECT_EQ(full.speedMetersPerSecond, 1.5);
    EXPECT_EQ(full.batteryLevelPercent, 80);
    EXPECT_EQ(full.createdAtUtc, kNow.addSecs(-60));
    EXPECT_EQ(UserLocation::fromMap(Json::array()).reportedAtUtc, kNow);
}

TEST(UserLocationBody, MissingFiguresGoAsNullNeverAsNaN)
{
    UserLocation l;
    l.latitude = 51.5;
    l.longitude = -0.08;
    l.accuracyMeters = 4;
    l.altitudeMeters = std::numeric_limits<double>::quiet_NaN();
    l.reportedAtUtc = kNow;
    l.platform = "linux";
    const Json body = l.trackBody();
    EXPECT_EQ(body.dump(),
              R"({"latitude":51.5,"longitude":-0.08,"accuracyMeters":4.0,"altitudeMeters":null,)"
              R"("speedMetersPerSecond":null,"batteryLevelPercent":null,)"
              R"("reportedAtUtc":"2026-03-01T12:00:00.000Z","platform":"linux"})");
}

}  // namespace
