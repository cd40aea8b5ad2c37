#pragma once
// The phone verification sheet's logic: the six-digit code, the busy flag
// and the error line, with the two actions it is given (request a new code,
// confirm a code). By default the actions are PhoneVerificationService's.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

namespace casoru {

class PhoneVerifySheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    using RequestAction = std::function<QCoro::Task<bool>(QString phone)>;
    using ConfirmAction = std::function<QCoro::Task<bool>(QString phone, QString code)>;

    explicit PhoneVerifySheetState(QObject* parent = nullptr);

    void setActions(RequestAction request, ConfirmAction confirm);

    QString phone() const { return phone_; }
    void setPhone(const QString& phone);
    QString code() const { return code_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    QString subtitle() const;

    // The code field reports six filled boxes: keep the code and verify at once.
    Q_INVOKABLE void codeCompleted(const QString& code);
    Q_INVOKABLE void verify();
    Q_INVOKABLE void resend();
    Q_INVOKABLE void verifyLater() { emit closeWith(false); }

signals:
    void changed();
    void closeWith(bool verified);

private:
    void setBusy(bool busy, const QString& error);

    QString phone_;
    QString code_;
    bool busy_ = false;
    QString error_;
    RequestAction request_;
    ConfirmAction confirm_;
};

}  // namespace casoru
