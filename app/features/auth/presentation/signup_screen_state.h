/*
 * Holds the form as members that QML can write. With MEMBER, Qt's generated property code reads
 * and writes the field directly and emits the notify signal when the value changes, so these
 * properties need no setters. busy is the exception: it is read-only for QML and changes through
 * setBusy() alone.
 */
#pragma once
// The sign-up screen's logic: six fields, the one check the client makes
// (the two passwords agree), the request and what follows it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/screen_action.h"

namespace casoru {

class SignupScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString firstName MEMBER firstName_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString lastName MEMBER lastName_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone MEMBER phone_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString email MEMBER email_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER password_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmation MEMBER confirmation_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool passwordShown MEMBER passwordShown_ NOTIFY passwordShownChanged)
    Q_PROPERTY(bool confirmationShown MEMBER confirmationShown_ NOTIFY passwordShownChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit SignupScreenState(QObject* parent = nullptr);

    bool busy() const { return busy_; }
    // For C++ callers: it is not invokable, so QML fills the form through the properties.
    void setFields(const QString& firstName, const QString& lastName, const QString& phone, const QString& email,
                   const QString& password, const QString& confirmation);

    // "Create Account".
    Q_INVOKABLE void submit();
    QCoro::Task<> runSubmit();

signals:
    void fieldsChanged();
    // Shared by passwordShown and confirmationShown, so toggling one makes the bindings on both
    // evaluate again.
    void passwordShownChanged();
    void busyChanged();

private:
    static BusyFlag<SignupScreenState> busyFlag();
    // Takes a QPointer because the screen may be destroyed while the request is under way.
    static QCoro::Task<> submitBody(QPointer<SignupScreenState> self);
    void setBusy(bool busy);

    QString firstName_;
    QString lastName_;
    QString phone_;
    QString email_;
    QString password_;
    QString confirmation_;
    bool passwordShown_ = false;
    bool confirmationShown_ = false;
    bool busy_ = false;
};

}  // namespace casoru
