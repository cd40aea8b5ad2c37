#pragma once
// The logic of RemindersScreen.qml: the upcoming list, the past list on
// request, and the dialog that creates or edits one reminder.
//
// The moment the dialog edits is kept in local time and sent in UTC. One
// busy id marks the reminder being saved or deleted ("create" for a new
// one); its card's buttons and the dialog's main button wait for it.
// A save that cannot happen (nobody signed in) or that fails keeps the
// dialog open with its contents and says why.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/misc/data/reminder_api.h"

namespace casoru {

class ClockTimer;
class RowListModel;

class RemindersScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showPast READ showPast NOTIFY changed)
    Q_PROPERTY(QString busyId READ busyId NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QObject* upcoming READ upcomingModel CONSTANT)
    Q_PROPERTY(QObject* past READ pastModel CONSTANT)
    Q_PROPERTY(bool hasPast READ hasPast NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY dialogChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY dialogChanged)
    Q_PROPERTY(QString title READ title WRITE editTitle NOTIFY dialogChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY dialogChanged)
    Q_PROPERTY(QString titleError READ titleError NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogError READ dialogError NOTIFY dialogChanged)
    Q_PROPERTY(QDateTime chosenTime READ chosenTime WRITE setChosenTime NOTIFY dialogChanged)
    Q_PROPERTY(QString whenText READ whenText NOTIFY dialogChanged)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr qint64 kDefaultLeadMs = 30 * 60 * 1000;
    // The lists are rebuilt this often, so a reminder that falls due moves
    // to the past ones while the page is open.
    static constexpr qint64 kRefreshMs = 30 * 1000;

    explicit RemindersScreenState(QObject* parent = nullptr);
    ~RemindersScreenState() override;

    bool loading() const { return loading_; }
    bool showPast() const { return showPast_; }
    QString busyId() const { return busyId_; }
    bool busy() const { return !busyId_.isEmpty(); }
    RowListModel* upcoming() const { return upcoming_; }
    RowListModel* past() const { return past_; }
    QObject* upcomingModel() const;
    QObject* pastModel() const;
    bool hasPast() const { return hasPast_; }
    QString userId() const { return userId_; }
    const QList<Reminder>& reminders() const { return reminders_; }

    bool dialogOpen() const { return dialogOpen_; }
    bool editing() const { return editing_.has_value(); }
    QString dialogTitle() const;
    QString confirmLabel() const;
    QString title() const { return title_; }
    QString note() const { return note_; }
    // A typed title clears a shown error.
    void editTitle(const QString& v);
    void setNote(const QString& v);
    QString titleError() const { return titleError_; }
    QString dialogError() const { return dialogError_; }
    QDateTime chosenTime() const { return chosen_; }
    void setChosenTime(const QDateTime& local);
    QString whenText() const;

    Q_INVOKABLE void load();
    // Lists the past reminders too (for as long as the page is open).
    Q_INVOKABLE void loadPast();
    // Opens the dialog for a new reminder, or for the listed one with id.
    Q_INVOKABLE void openNew();
    Q_INVOKABLE void openEdit(const QString& id);
    Q_INVOKABLE void closeDialog();
    Q_INVOKABLE void save();
    // Deletes at once; the view asks first.
    Q_INVOKABLE void remove(const QString& id);
    // The question the delete confirmation asks.
    Q_INVOKABLE QString deleteQuestion(const QString& id) const;

    // Awaitable forms (tests).
    QCoro::Task<> loadNow();
    QCoro::Task<> saveNow();
    QCoro::Task<> removeNow(QString id);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void dialogChanged();

private:
    static QCoro::Task<> doLoad(QPointer<RemindersScreenState> self);
    static QCoro::Task<> doSave(QPointer<RemindersScreenState> self);
    static QCoro::Task<> doRemove(QPointer<RemindersScreenState> self, QString id);
    void rebuild();
    void setBusy(const QString& id);
    const Reminder* find(const QString& id) const;

    bool loading_ = true;
    bool showPast_ = false;
    bool hasPast_ = false;
    bool userKnown_ = false;
    QString userId_;
    QString busyId_;
    QList<Reminder> reminders_;
    RowListModel* upcoming_;
    RowListModel* past_;
    ClockTimer* refresh_;

    bool dialogOpen_ = false;
    std::optional<Reminder> editing_;
    QString title_, note_, titleError_, dialogError_;
    QDateTime chosen_;
    bool autoLoad_ = false;
};

}  // namespace casoru
