#pragma once
// The logic of CasoruDatePicker.qml: one day from a month grid, between a
// first and a last day the caller names. Days cross to QML as "yyyy-MM-dd"
// texts, so no time zone can shift them.
//
//   picker.pick("2024-03-05", "2023-03-06", "2024-03-05")
//   onPicked: function (day) { range.pickFrom(day) }

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class DatePickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString firstDay READ firstDay NOTIFY changed)
    Q_PROPERTY(QString lastDay READ lastDay NOTIFY changed)
    Q_PROPERTY(QString selectedDay READ selectedDay NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed)  // 0-based, as MonthGrid wants it
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
public:
    explicit DatePickerState(QObject* parent = nullptr);

    bool active() const { return active_; }
    QString firstDay() const { return first_.toString(Qt::ISODate); }
    QString lastDay() const { return last_.toString(Qt::ISODate); }
    QString selectedDay() const { return selected_.toString(Qt::ISODate); }
    int month() const { return shownMonth_.month() - 1; }
    int year() const { return shownMonth_.year(); }
    QString monthTitle() const;
    QString selectedText() const;
    bool canGoBack() const;
    bool canGoForward() const;

    // Starts a pick on `initial`, kept within first..last. Unreadable limits
    // leave that side open.
    Q_INVOKABLE void begin(const QString& initial, const QString& firstDay, const QString& lastDay);
    // month is 1-based here, as a calendar writes it.
    Q_INVOKABLE static QString keyOf(int year, int month, int day);
    Q_INVOKABLE bool isSelectable(const QString& day) const;
    Q_INVOKABLE void selectDay(const QString& day);
    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    void picked(const QString& day);
    void cancelled();

private:
    bool active_ = false;
    QDate first_, last_, selected_, shownMonth_;
};

}  // namespace casoru
