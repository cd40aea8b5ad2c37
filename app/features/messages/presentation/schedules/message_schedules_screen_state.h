#pragma once
// The logic of MessageSchedulesScreen.qml ("/dashboard/messages/schedules"):
// the pending scheduled messages with their delete buttons, and a form that
// schedules a text for the recipient the route names.
//
//   MessageSchedulesScreenState st;
//   st.open(QVariantMap{{"recipient", "u7"}, {"text", "Happy birthday"}});
//   st.setWhenText("2026-12-14T09:30");   // local time
//   co_await st.add();                    // POST, then the list again
//
// Route arguments: "recipient" (a user id) and "text" (the message), each
// taken when not empty. Every load replaces the whole body by the spinner
// until it ends; a failed load keeps the list it had. The recipient's e-mail
// comes from the user's connections at every load.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/messages/data/message_schedules_api.h"

namespace casoru::messages {

class MessageSchedulesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList schedules READ scheduleRows NOTIFY changed)
    Q_PROPERTY(QString recipientText READ recipientText NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText WRITE setMessageText NOTIFY changed)
    Q_PROPERTY(QString whenText READ whenText WRITE setWhenText NOTIFY changed)
public:
    static constexpr qint64 kRangeSeconds = 31'536'000;

    explicit MessageSchedulesScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    const QList<MessageSchedule>& schedules() const { return schedules_; }
    // {id, title, text} per schedule.
    QVariantList scheduleRows() const;
    QString recipientUserId() const { return recipientUserId_; }
    QString recipientEmail() const { return recipientEmail_; }
    // The "Recipient" field: the e-mail, else "User <id>", else a hint.
    QString recipientText() const;
    QString messageText() const { return messageText_; }
    void setMessageText(const QString& text);
    QString whenText() const { return whenText_; }
    void setWhenText(const QString& text);

    // Takes the route's arguments and loads (its failure goes to the error guard).
    Q_INVOKABLE void open(const QVariant& arguments);
    QCoro::Task<> load();
    Q_INVOKABLE void addPressed();
    QCoro::Task<> add();
    Q_INVOKABLE void deletePressed(const QString& id);
    QCoro::Task<> remove(QString id);

    // The pickers of the "When" field: {firstDay, lastDay, hour, minute}
    // from today up to a year ahead, starting at the current time.
    Q_INVOKABLE QVariantMap pickLimits() const;
    // The picked local moment, written as "yyyy-MM-ddTHH:mm".
    Q_INVOKABLE void pickWhen(const QString& day, int hour, int minute);

    // An ISO-8601 moment; local time when it names no zone.
    static std::optional<QDateTime> parseWhen(const QString& text);
    // The moment in local time as "yyyy-MM-dd HH:mm:ss.zzz", else the raw text.
    static QString rowTitle(const MessageSchedule& schedule);

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<MessageSchedulesScreenState> self);
    static QCoro::Task<> doAdd(QPointer<MessageSchedulesScreenState> self);
    static QCoro::Task<> doRemove(QPointer<MessageSchedulesScreenState> self, QString id);
    static QCoro::Task<QString> lookUpEmail(QString userId);

    bool loading_ = true;
    bool opened_ = false;
    QList<MessageSchedule> schedules_;
    QString recipientUserId_;
    QString recipientEmail_;
    QString messageText_;
    QString whenText_;
};

}  // namespace casoru::messages
