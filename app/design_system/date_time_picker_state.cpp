/*
 * Runs a two-step pick as a small state machine: begin() enters DateStep, confirmDay() goes on to
 * TimeStep, and confirmTime() or cancel() returns to Idle. Selecting or confirming in the wrong
 * step is ignored, but the hour, the minute and the shown month can change at any step. The
 * constructor fills in today's range, so the getters give valid dates before the first begin().
 */
#include "app/design_system/date_time_picker_state.h"

#include <QLocale>

#include <algorithm>

#include "app/core/clock.h"

namespace casoru {

DateTimePickerState::DateTimePickerState(QObject* parent) : QObject(parent)
{
    const QDate today = Clock::instance().now().toLocalTime().date();
    first_ = today;
    last_ = today.addDays(kRangeDays);
    selected_ = today;
    showMonthOf(today);
}

void DateTimePickerState::setHour(int h)
{
    // Out-of-range hours stop at the edge and do not wrap: 24 becomes 23 and -1 becomes 0. The
    // comparison comes after the clamp, so setting 24 on an hour of 23 emits nothing.
    h = std::clamp(h, 0, 23);
    if (h == hour_)
        return;
    hour_ = h;
    emit changed();
}

void DateTimePickerState::setMinute(int m)
{
    m = std::clamp(m, 0, 59);
    if (m == minute_)
        return;
    minute_ = m;
    emit changed();
}

QString DateTimePickerState::monthTitle() const
{
    // QString::number keeps the year free of digit grouping, which QLocale would write as "2,024".
    return QLocale(QLocale::English).standaloneMonthName(shownMonth_.month()) + QLatin1Char(' ') +
        QString::number(shownMonth_.year());
}

QString DateTimePickerState::selectedText() const
{
    return QLocale(QLocale::English).toString(selected_, QStringLiteral("ddd d MMM yyyy"));
}

bool DateTimePickerState::canGoBack() const
{
    return shownMonth_ > QDate(first_.year(), first_.month(), 1);
}

bool DateTimePickerState::canGoForward() const
{
    return shownMonth_ < QDate(last_.year(), last_.month(), 1);
}

void DateTimePickerState::showMonthOf(const QDate& day)
{
    shownMonth_ = QDate(day.year(), day.month(), 1);
}

void DateTimePickerState::begin(const QDateTime& initial)
{
    const QDate today = Clock::instance().now().toLocalTime().date();
    first_ = today;
    last_ = today.addDays(kRangeDays);
    const QDateTime local = initial.isValid() ? initial.toLocalTime() : Clock::instance().now().toLocalTime();
    // An old reminder's day is not offered: the nearest allowed day is.
    selected_ = std::clamp(local.date(), first_, last_);
    // Only the day is held to the range; on today's date the time may already have passed.
    hour_ = local.time().hour();
    minute_ = local.time().minute();
    showMonthOf(selected_);
    step_ = DateStep;
    emit changed();
}

bool DateTimePickerState::isSelectable(const QDate& day) const
{
    return day.isValid() && day >= first_ && day <= last_;
}

void DateTimePickerState::selectDay(const QDate& day)
{
    if (step_ != DateStep || !isSelectable(day))
        return;
    selected_ = day;
    showMonthOf(day);
    emit changed();
}

void DateTimePickerState::previousMonth()
{
    if (!canGoBack())
        return;
    // shownMonth_ is kept on day 1, so addMonths() never has to shorten the day for a shorter
    // month. selected_ stays as it is.
    shownMonth_ = shownMonth_.addMonths(-1);
    emit changed();
}

void DateTimePickerState::nextMonth()
{
    if (!canGoForward())
        return;
    shownMonth_ = shownMonth_.addMonths(1);
    emit changed();
}

void DateTimePickerState::confirmDay()
{
    if (step_ != DateStep)
        return;
    step_ = TimeStep;
    emit changed();
}

void DateTimePickerState::confirmTime()
{
    if (step_ != TimeStep)
        return;
    // The step is Idle before picked() goes out, so a directly connected slot can call begin()
    // without its new step being overwritten here.
    step_ = Idle;
    emit changed();
    emit picked(QDateTime(selected_, QTime(hour_, minute_, 0), Qt::LocalTime));
}

void DateTimePickerState::cancel()
{
    if (step_ == Idle)
        return;
    step_ = Idle;
    emit changed();
    emit cancelled();
}

}  // namespace casoru
