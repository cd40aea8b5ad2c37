// The day picker offers only the days between its limits and hands its day
// back as text, whatever the time zone.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/design_system/date_picker_state.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;

TEST(DatePickerState, OffersOnlyTheDaysBetweenItsLimits)
{
    casoru::testing::VirtualClock clock(QDateTime::fromString(QStringLiteral("2024-03-05T08:00:00Z"), Qt::ISODate));
    DatePickerState st;
    QSignalSpy picked(&st, &DatePickerState::picked);
    QSignalSpy cancelled(&st, &DatePickerState::cancelled);

    // An initial day outside the limits starts on the nearest allowed one.
    st.begin(QStringLiteral("2022-01-01"), QStringLiteral("2023-03-06"), QStringLiteral("2024-03-05"));
    EXPECT_EQ(st.selectedDay(), "2023-03-06");
    EXPECT_FALSE(st.canGoBack());
    EXPECT_TRUE(st.canGoForward());
    EXPECT_EQ(st.month(), 2);
    EXPECT_EQ(st.monthTitle(), "March 2023");

    st.selectDay(QStringLiteral("2023-03-05"));  // before the first day
    st.selectDay(QStringLiteral("2024-03-06"));  // after the last
    EXPECT_EQ(st.selectedDay(), "2023-03-06");
    st.selectDay(QStringLiteral("2024-02-29"));
    EXPECT_EQ(st.selectedDay(), "2024-02-29");
    EXPECT_EQ(st.monthTitle(), "February 2024");
    st.nextMonth();
    EXPECT_FALSE(st.canGoForward());
    st.nextMonth();
    EXPECT_EQ(st.monthTitle(), "March 2024");
    EXPECT_EQ(DatePickerState::keyOf(2024, 3, 1), "2024-03-01");

    st.confirm();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), "2024-02-29");
    st.confirm();  // a finished pick hands nothing more
    EXPECT_EQ(picked.count(), 1);

    st.begin(QStringLiteral("2024-03-01"), QStringLiteral("2023-03-06"), QStringLiteral("2024-03-05"));
    st.cancel();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(picked.count(), 1);
}
