// How the log screens read, order and print times, under Europe/Berlin
// (UTC+01:00 in winter, +02:00 in summer): the backend's ISO forms, local
// reading of zone-less texts, the newest-first order and the query form.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/widgets/logs/log_dates.h"

using namespace casoru;
using Json = nlohmann::ordered_json;

namespace {

QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

}  // namespace

TEST(LogDates, TheMachineIsInBerlin)
{
    // Every expectation below assumes it; the test program's launcher sets TZ.
    EXPECT_EQ(local(2024, 1, 15).offsetFromUtc(), 3600);
    EXPECT_EQ(local(2024, 7, 15).offsetFromUtc(), 7200);
}

TEST(LogDates, CreatedReadsEveryFormTheBackendSends)
{
    struct Case {
        Json entry;
        std::optional<QDateTime> created;
        QString shown;  // formatLocal of it
    };
    const Case cases[] = {
        {{{"createdDate", "2024-03-05T08:04:09Z"}}, utc("2024-03-05T08:04:09Z"), "2024-03-05 09:04:09"},
        {{{"CreatedDate", "2024-03-05 08:04:09"}}, local(2024, 3, 5, 8, 4, 9), "2024-03-05 08:04:09"},
        {{{"createdDate", nullptr}, {"CreatedDate", "2024-03-05"}}, local(2024, 3, 5), "2024-03-05 00:00:00"},
        {Json::object(), std::nullopt, ""},
        {{{"createdDate", "yesterday"}}, std::nullopt, ""},
        {{{"createdDate", 1709625849}}, std::nullopt, ""},
        // .NET writes seven fraction digits; the milliseconds stay.
        {{{"createdDate", "2024-03-05T08:04:09.1234567Z"}}, utc("2024-03-05T08:04:09.123Z"), "2024-03-05 09:04:09"},
        {{{"createdDate", "2024-03-05T08:04:09+01:00"}}, utc("2024-03-05T07:04:09Z"), "2024-03-05 08:04:09"},
        {{{"createdDate", "2024-03-05T08:04:09+0100"}}, utc("2024-03-05T07:04:09Z"), "2024-03-05 08:04:09"},
        {{{"createdDate", "2024-03-05T08:04:09+01"}}, utc("2024-03-05T07:04:09Z"), "2024-03-05 08:04:09"},
        {{{"createdDate", "2024-03-05T08:04:09-05:30"}}, utc("2024-03-05T13:34:09Z"), "2024-03-05 14:34:09"},
        {{{"createdDate", "20240305T080409Z"}}, utc("2024-03-05T08:04:09Z"), "2024-03-05 09:04:09"},
        {{{"createdDate", "2024-03-05T08:04"}}, local(2024, 3, 5, 8, 4), "2024-03-05 08:04:00"},
        // Summer: two hours ahead.
        {{{"createdDate", "2024-07-01T10:00:00.5Z"}}, utc("2024-07-01T10:00:00.500Z"), "2024-07-01 12:00:00"},
        {{{"createdDate", "2024-02-30T08:00:00Z"}}, std::nullopt, ""},
        {{{"createdDate", "2024-03-05T25:00:00Z"}}, std::nullopt, ""},
        {{{"createdDate", " 2024-03-05T08:04:09Z"}}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> got = LogDates::created(c.entry);
        ASSERT_EQ(got.has_value(), c.created.has_value()) << c.entry.dump();
        if (got) {
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.created->toMSecsSinceEpoch()) << c.entry.dump();
        }
        EXPECT_EQ(LogDates::formatLocal(got), c.shown) << c.entry.dump();
    }
}

TEST(LogDates, PrintingDropsTheFractionAndKeepsTheCalendarFields)
{
    EXPECT_EQ(LogDates::formatLocal(std::nullopt), "");
    EXPECT_EQ(LogDates::formatLocal(local(2024, 1, 2, 3, 4, 5, 678)), "2024-01-02 03:04:05");
    EXPECT_EQ(LogDates::fmtDate(local(2024, 3, 5, 23, 59, 59)), "2024-03-05");
    EXPECT_EQ(LogDates::fmtDate(local(2024, 12, 9, 0, 0, 1)), "2024-12-09");
    // fmtDate converts nothing: a UTC date-time gives its own UTC day.
    EXPECT_EQ(LogDates::fmtDate(utc("2024-03-05T23:30:00Z")), "2024-03-05");
    EXPECT_EQ(LogDates::fmtDate(QDateTime()), "");

    // The hub screen's form: milliseconds always, microseconds when there are any.
    EXPECT_EQ(LogDates::formatLocalMillis(*LogDates::parseIso("2024-03-05T08:04:09Z")), "2024-03-05 09:04:09.000");
    EXPECT_EQ(LogDates::formatLocalMillis(*LogDates::parseIso("2024-03-05T08:04:09.1234567Z")),
              "2024-03-05 09:04:09.123456");
    EXPECT_EQ(LogDates::formatLocalMillis(*LogDates::parseIso("0999-03-05T08:04:09.120Z")).left(10), "0999-03-05");

    EXPECT_EQ(LogDates::queryTime(local(2024, 3, 5, 9, 4, 9)), "2024-03-05T08:04:09.000Z");
    EXPECT_EQ(LogDates::queryTime(local(2024, 3, 5, 9, 4, 9, 123)), "2024-03-05T08:04:09.123Z");
}

TEST(LogDates, NewestFirstPutsEntriesWithoutATimeLast)
{
    QList<Json> entries{
        {{"n", 1}, {"createdDate", "2024-03-05T08:00:00Z"}},
        {{"n", 2}},
        {{"n", 3}, {"CreatedDate", "1970-01-01T00:00:01Z"}},
        {{"n", 4}, {"createdDate", "2024-03-05T10:00:00+01:00"}},  // 09:00 UTC
        {{"n", 5}, {"createdDate", "n/a"}},
        {{"n", 6}, {"createdDate", "2024-03-05T08:00:00Z"}},
    };
    LogDates::sortNewestFirst(entries);
    std::vector<int> order;
    for (const Json& e : entries)
        order.push_back(e["n"].get<int>());
    // Equal times keep the server's order.
    EXPECT_EQ(order, (std::vector<int>{4, 1, 6, 3, 2, 5}));
}
