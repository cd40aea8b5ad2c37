#pragma once
// The logic of CasoruDateTimePicker.qml: a day from a month grid, then an
// hour and a minute, in local time.
//
// Only days from firstDate to lastDate can be picked; an initial moment
// outside that range starts the selection on the nearest allowed day.
// Cancelling at either step ends the pick without a moment, so a day picked
// before a cancelled time step is dropped.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class DateTimePickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY changed)
    Q_PROPERTY(QDate firstDate READ firstDate NOTIFY changed)
    Q_PROPERTY(QDate lastDate READ lastDate NOTIFY changed)
    Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY changed)
    // The selected day as "yyyy-MM-dd", for views to compare without zones.
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY changed)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY changed)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed)  // 0-based, as MonthGrid wants it
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
public:
    enum Step { Idle, DateStep, TimeStep };
    Q_ENUM(Step)
    static constexpr int kRangeDays = 3650;

    explicit DateTimePickerState(QObject* parent = nullptr);

    Step step() const { return step_; }
    QDate firstDate() const { return first_; }
    QDate lastDate() const { return last_; }
    QDate selectedDate() const { return selected_; }
    QString selectedKey() const { return selected_.toString(Qt::ISODate); }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    void setHour(int h);
    void setMinute(int m);
    int month() const { return shownMonth_.month() - 1; }
    int year() const { return shownMonth_.year(); }
    QString monthTitle() const;
    QString selectedText() const;
    bool canGoBack() const;
    bool canGoForward() const;

    // Starts a pick at the initial local moment: days from today (by the
    // clock) to today + 3650 days.
    Q_INVOKABLE void begin(const QDateTime& initial);
    Q_INVOKABLE bool isSelectable(const QDate& day) const;
    Q_INVOKABLE void selectDay(const QDate& day);
    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    // From the day to the time step.
    Q_INVOKABLE void confirmDay();
    // Ends the pick with the chosen day at hour:minute:00 local time.
    Q_INVOKABLE void confirmTime();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void picked(const QDateTime& local);
    void cancelled();

private:
    void showMonthOf(const QDate& day);

    Step step_ = Idle;
    QDate first_, last_, selected_, shownMonth_;
    int hour_ = 0;
    int minute_ = 0;
};

}  // namespace casoru
