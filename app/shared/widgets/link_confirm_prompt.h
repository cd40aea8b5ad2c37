#pragma once
// The question a link asks before it acts for the user ("Start a call?").
// The root screen hosts LinkConfirmDialog.qml, which binds to this object
// (QML singleton LinkConfirmPrompt, module Casoru) and answers through
// answer(). Without a host nothing can be asked, and the answer is no.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include <qcoro/qcorotask.h>

#include <coroutine>

#include "app/shared/services/link_confirmer.h"

class QJSEngine;
class QQmlEngine;

namespace casoru {

class LinkConfirmPrompt : public QObject, public LinkConfirmer {
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY promptChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY promptChanged)
    Q_PROPERTY(QString title READ title NOTIFY promptChanged)
    Q_PROPERTY(QString text READ text NOTIFY promptChanged)
    Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY promptChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY promptChanged)
    Q_PROPERTY(quint64 serial READ serial NOTIFY promptChanged)
public:
    static LinkConfirmPrompt* instance();

    // Shows the question and answers the user's choice. A newer question
    // replaces an open one, which then answers no; so does closing the
    // dialog any other way than through its confirm button.
    QCoro::Task<bool> ask(LinkConfirmation question) override;

    Q_INVOKABLE void attachHost(QObject* host);
    // The user's choice for the question on screen.
    Q_INVOKABLE void answer(bool yes);
    // The dialog that showed question `serial` was closed some other way.
    Q_INVOKABLE void dismiss(quint64 serial);
    // The application's root is going: every question still waiting for its
    // asker answers no, and each asker is resumed before this returns (no
    // event loop may come to do it). Answers how many were resumed.
    int endOpenQuestions();

    bool hasHost() const { return !host_.isNull(); }
    bool isVisible() const { return visible_; }
    QString icon() const { return question_.icon; }
    QString title() const { return question_.title; }
    QString text() const { return question_.text; }
    QString cancelLabel() const { return question_.cancelLabel; }
    QString confirmLabel() const { return question_.confirmLabel; }
    quint64 serial() const { return serial_; }

signals:
    void promptChanged();
    void answered(quint64 serial, bool yes);

private:
    using QObject::QObject;
    void settle(quint64 serial, bool yes);
    struct Answer {
        LinkConfirmPrompt* prompt;
        quint64 serial;
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume();
    };
    QHash<quint64, bool> answers_;
    QHash<quint64, std::coroutine_handle<>> waiters_;
    QPointer<QObject> host_;
    LinkConfirmation question_;
    bool visible_ = false;
    quint64 serial_ = 0;
};

// QML's `LinkConfirmPrompt` singleton: the one instance the application owns, which
// every engine reaches and none deletes. (A singleton class QML could
// construct itself would get a new one per engine instead.)
struct LinkConfirmPromptSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::LinkConfirmPrompt)
    QML_NAMED_ELEMENT(LinkConfirmPrompt)
    QML_SINGLETON
public:
    static LinkConfirmPrompt* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
