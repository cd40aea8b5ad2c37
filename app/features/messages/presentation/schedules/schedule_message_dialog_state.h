#pragma once
// The logic of ScheduleMessageDialog.qml: the composer's text sent later.
// A long press on the send button (no edit under way, a chat open and a
// text that is not blank) asks for a day from today up to a year ahead,
// then a time of day; the moment, in local time, goes to the service with
// the open chat's peer and the trimmed text.
//
//   ScheduleMessageDialogState d;
//   d.setScreenState(&screen);
//   if (d.begin()) ... the view asks for d.firstDay()..d.lastDay()
//   d.pickDay("2026-12-14");
//   d.pickTime(9, 30);           // POST, then the composer empties
//
// A schedule that fails keeps the composer's text; one that succeeds empties
// the composer only when it still holds what was sent.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru::messages {

class UnifiedMessagesScreenState;

class ScheduleMessageDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* screenState READ screenStateObject WRITE setScreenStateObject NOTIFY screenStateChanged)
    Q_PROPERTY(QString firstDay READ firstDay NOTIFY changed)
    Q_PROPERTY(QString lastDay READ lastDay NOTIFY changed)
    Q_PROPERTY(int initialHour READ initialHour NOTIFY changed)
    Q_PROPERTY(int initialMinute READ initialMinute NOTIFY changed)
    Q_PROPERTY(bool scheduling READ scheduling NOTIFY changed)
public:
    static constexpr qint64 kRangeSeconds = 31'536'000;

    explicit ScheduleMessageDialogState(QObject* parent = nullptr);

    QObject* screenStateObject() const;
    void setScreenStateObject(QObject* screen);
    void setScreenState(UnifiedMessagesScreenState* screen);

    QString firstDay() const { return first_.toString(Qt::ISODate); }
    QString lastDay() const { return last_.toString(Qt::ISODate); }
    int initialHour() const { return initialHour_; }
    int initialMinute() const { return initialMinute_; }
    bool scheduling() const { return scheduling_; }

    // True when a schedule can start now; the day limits and the time
    // picker's start are taken from the clock.
    Q_INVOKABLE bool begin();
    // The picked day ("yyyy-MM-dd"); true when the time is to be asked next.
    Q_INVOKABLE bool pickDay(const QString& day);
    // The picked time of day on the picked day: the schedule goes out.
    Q_INVOKABLE void pickTime(int hour, int minute);
    // POSTs the composer's text for that local moment; true when the
    // service took it.
    QCoro::Task<bool> schedule(QDateTime moment);

    // "Message scheduled for Dec 14, 2026 9:30 AM", in local time.
    static QString scheduledNotice(const QDateTime& moment);

signals:
    void changed();
    void screenStateChanged();

private:
    static QCoro::Task<bool> doSchedule(QPointer<ScheduleMessageDialogState> self,
                                        QPointer<UnifiedMessagesScreenState> screen, QDateTime moment);
    bool canSchedule() const;

    QPointer<UnifiedMessagesScreenState> screen_;
    QDate first_, last_, day_;
    int initialHour_ = 0;
    int initialMinute_ = 0;
    bool scheduling_ = false;
};

}  // namespace casoru::messages
