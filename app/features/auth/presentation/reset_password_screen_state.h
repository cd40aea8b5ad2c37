/*
 * Exposes four editable texts, an error text for each and a busy flag to QML. The properties are
 * grouped under three signals, so one errorsChanged() refreshes all four error texts. An empty
 * error text means that the field has no error, because the getters turn an unset optional into an
 * empty QString. Typing reaches the members through the setters, and submit() sets the errors
 * before it decides whether to send the request.
 */
#pragma once
// The reset screen's logic: four fields checked at once, the reset request
// and the way back to the sign-in screen.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/screen_action.h"

namespace casoru {

class ResetPasswordScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY fieldsChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY errorsChanged)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY errorsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ResetPasswordScreenState(QObject* parent = nullptr);

    QString email() const { return email_; }
    QString code() const { return code_; }
    QString newPassword() const { return newPassword_; }
    QString confirmation() const { return confirmation_; }
    void setEmail(const QString& text);
    void setCode(const QString& text);
    void setNewPassword(const QString& text);
    void setConfirmation(const QString& text);
    QString emailError() const { return emailError_.value_or(QString()); }
    QString codeError() const { return codeError_.value_or(QString()); }
    QString newPasswordError() const { return newPasswordError_.value_or(QString()); }
    QString confirmationError() const { return confirmationError_.value_or(QString()); }
    bool busy() const { return busy_; }

    // "Reset".
    Q_INVOKABLE void submit();
    // Does the same work as submit(), but hands the caller a task to await.
    QCoro::Task<> runSubmit();

signals:
    void fieldsChanged();
    void errorsChanged();
    void busyChanged();

private:
    static BusyFlag<ResetPasswordScreenState> busyFlag();
    // Static, with the screen passed as a QPointer, so the coroutine can notice that the screen
    // was destroyed while it waited.
    static QCoro::Task<> submitBody(QPointer<ResetPasswordScreenState> self);
    void setBusy(bool busy);
    // field and error must belong to the same input, since error is the mark that an edit of field
    // removes.
    void edit(QString& field, std::optional<QString>& error, const QString& text);

    QString email_;
    QString code_;
    QString newPassword_;
    QString confirmation_;
    // The four errors are set together at each submit and cleared one at a time through edit().
    std::optional<QString> emailError_;
    std::optional<QString> codeError_;
    std::optional<QString> newPasswordError_;
    std::optional<QString> confirmationError_;
    bool busy_ = false;
};

}  // namespace casoru
