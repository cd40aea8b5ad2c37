#pragma once
// The AI host's own dialogs on this computer: a notice the person at the
// computer acknowledges ("Got it") and a question before anything is
// installed or signed in here ("Deny" / "Allow"). Jobs may come from the
// user's other devices, so the window is brought to the front first.
// The root screen hosts HostDialog.qml (QML singleton HostDialogs, module
// Casoru.Widgets); without it nothing is shown: a notice returns at once and
// a confirmation answers no, because nobody is there to allow anything.
// Questions wait their turn: a second job never answers the first one's
// question.
//
//   const bool yes = co_await HostDialogs::instance()->confirm(title, body);
//   co_await HostDialogs::instance()->notify(title, body);

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include <qcoro/qcorotask.h>

#include <coroutine>

class QJSEngine;
class QQmlEngine;

namespace casoru {

class HostDialogs : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY shownChanged)
    Q_PROPERTY(bool confirmation READ isConfirmation NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString body READ body NOTIFY shownChanged)
    Q_PROPERTY(quint64 serial READ serial NOTIFY shownChanged)
public:
    static HostDialogs* instance();
    HostDialogs() = default;
    ~HostDialogs() override;

    // True only when "Allow" closed the dialog.
    QCoro::Task<bool> confirm(QString title, QString body);
    // Waits until the notice was closed.
    QCoro::Task<> notify(QString title, QString body);

    Q_INVOKABLE void attachHost(QObject* host);
    // The answer to the dialog on screen (a notice takes any answer).
    Q_INVOKABLE void answer(bool yes);
    // The dialog that showed `serial` was closed some other way: no.
    Q_INVOKABLE void dismiss(quint64 serial);
    // The application's root is going: every open question answers no and
    // its asker is resumed before this returns. Answers how many were.
    int endOpenQuestions();

    bool hasHost() const { return !host_.isNull(); }
    bool isVisible() const { return !queue_.isEmpty(); }
    bool isConfirmation() const { return !queue_.isEmpty() && queue_.front().confirmation; }
    QString title() const { return queue_.isEmpty() ? QString() : queue_.front().title; }
    QString body() const { return queue_.isEmpty() ? QString() : queue_.front().body; }
    quint64 serial() const { return queue_.isEmpty() ? 0 : queue_.front().serial; }

signals:
    void shownChanged();
    void answered(quint64 serial, bool yes);

private:
    struct Question {
        quint64 serial;
        bool confirmation;
        QString title;
        QString body;
    };
    struct Answer {
        HostDialogs* dialogs;
        quint64 serial;
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume();
    };
    QCoro::Task<bool> ask(bool confirmation, QString title, QString body);
    void settleFront(bool yes);
    void bringWindowForward();

    QList<Question> queue_;
    QHash<quint64, bool> answers_;
    QHash<quint64, std::coroutine_handle<>> waiters_;
    QPointer<QObject> host_;
    quint64 nextSerial_ = 0;
};

// QML's `HostDialogs` singleton: the application's one instance.
struct HostDialogsSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::HostDialogs)
    QML_NAMED_ELEMENT(HostDialogs)
    QML_SINGLETON
public:
    static HostDialogs* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
