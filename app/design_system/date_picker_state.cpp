/*
 * Holds one date pick from begin() to confirm() or cancel(), with limits that may be open on
 * either side. begin() sets the limits, the selection and the shown month; selectDay() moves the
 * selection, and the month steps change only the page in view. confirm() and cancel() clear
 * active_ before they signal, so calling either again without a new begin() does nothing.
 */
#include "app/design_system/date_picker_state.h"

#include <QLocale>

#include <algorithm>

#include "app/core/clock.h"

namespace casoru {
namespace {

QDate monthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

}  // namespace

DatePickerState::DatePickerState(QObject* parent) : QObject(parent)
{
    selected_ = Clock::instance().now().toLocalTime().date();
    shownMonth_ = monthOf(selected_);
}

QString DatePickerState::monthTitle() const
{
    return QLocale(QLocale::English).standaloneMonthName(shownMonth_.month()) + QLatin1Char(' ') +
        QString::number(shownMonth_.year());
}

QString DatePickerState::selectedText() const
{
    return QLocale(QLocale::English).toString(selected_, QStringLiteral("ddd d MMM yyyy"));
}

bool DatePickerState::canGoBack() const
{
    return !first_.isValid() || shownMonth_ > monthOf(first_);
}

bool DatePickerState::canGoForward() const
{
    // Both sides are first days of a month. With a last day of 2024-03-20 and March shown,
    // comparing 2024-03-01 with the day itself would still allow a step into April.
    return !last_.isValid() || shownMonth_ < monthOf(last_);
}

void DatePickerState::begin(const QString& initial, const QString& firstDay, const QString& lastDay)
{
    first_ = QDate::fromString(firstDay, Qt::ISODate);
    last_ = QDate::fromString(lastDay, Qt::ISODate);
    QDate day = QDate::fromString(initial, Qt::ISODate);
    if (!day.isValid())
        day = Clock::instance().now().toLocalTime().date();
    // std::clamp does not fit here, since either limit may be invalid. If the limits are reversed,
    // the later check wins and the day becomes last_.
    if (first_.isValid() && day < first_)
        day = first_;
    if (last_.isValid() && day > last_)
        day = last_;
    selected_ = day;
    shownMonth_ = monthOf(day);
    active_ = true;
    emit changed();
}

QString DatePickerState::keyOf(int year, int month, int day)
{
    // keyOf(2024, 3, 5) gives "2024-03-05"; a day that does not exist, such as 30 February, gives
    // an empty text, which isSelectable() refuses.
    return QDate(year, month, day).toString(Qt::ISODate);
}

bool DatePickerState::isSelectable(const QString& day) const
{
    const QDate d = QDate::fromString(day, Qt::ISODate);
    return d.isValid() && (!first_.isValid() || d >= first_) && (!last_.isValid() || d <= last_);
}

void DatePickerState::selectDay(const QString& day)
{
    if (!active_ || !isSelectable(day))
        return;
    selected_ = QDate::fromString(day, Qt::ISODate);
    shownMonth_ = monthOf(selected_);
    emit changed();
}

void DatePickerState::previousMonth()
{
    if (!canGoBack())
        return;
    shownMonth_ = shownMonth_.addMonths(-1);
    emit changed();
}

void DatePickerState::nextMonth()
{
    if (!canGoForward())
        return;
    shownMonth_ = shownMonth_.addMonths(1);
    emit changed();
}

void DatePickerState::confirm()
{
    if (!active_)
        return;
    active_ = false;
    emit changed();
    emit picked(selectedDay());
}

void DatePickerState::cancel()
{
    if (!active_)
        return;
    active_ = false;
    emit changed();
    emit cancelled();
}

}  // namespace casoru
