/*
 * Declares the state of one form for QML: a writable email, with the error and the busy flag
 * read-only there and changed through private setters that emit the signals.
 */
#pragma once
// The forgot-password screen's logic: the e-mail check and the request for
// a reset code.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/screen_action.h"

namespace casoru {

class ForgotPasswordScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY emailErrorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ForgotPasswordScreenState(QObject* parent = nullptr);

    QString email() const { return email_; }
    void setEmail(const QString& email);
    // No error reads as an empty string, so QML needs no separate null case.
    QString emailError() const { return emailError_.value_or(QString()); }
    bool busy() const { return busy_; }

    // "Send reset code".
    Q_INVOKABLE void submit();
    QCoro::Task<> runSubmit();

signals:
    void emailChanged();
    void emailErrorChanged();
    void busyChanged();

private:
    static BusyFlag<ForgotPasswordScreenState> busyFlag();
    // Static, with a QPointer in place of this: the coroutine can outlive the screen, and the
    // pointer turns null when that happens.
    static QCoro::Task<> submitBody(QPointer<ForgotPasswordScreenState> self);
    void setBusy(bool busy);
    void setEmailError(std::optional<QString> error);

    QString email_;
    std::optional<QString> emailError_;
    bool busy_ = false;
};

}  // namespace casoru
