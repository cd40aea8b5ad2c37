#pragma once
// The account deletion screen: type the confirmation word, prove ownership
// with the password or an e-mailed code, and the account is erased; a data
// export can be requested on the same screen at any time.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/auth/data/account_deletion_service.h"

namespace casoru {

class ClockTimer;

class DeleteAccountScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "confirm" or "reauth".
    Q_PROPERTY(Step step READ step NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText WRITE setConfirmText NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool passwordShown READ passwordShown WRITE setPasswordShown NOTIFY changed)
    Q_PROPERTY(QString enteredCode READ enteredCode NOTIFY changed)
    Q_PROPERTY(bool codeForm READ codeForm NOTIFY changed)
    Q_PROPERTY(QString codeSentText READ codeSentText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    Q_PROPERTY(QString exportStatus READ exportStatus NOTIFY changed)
    Q_PROPERTY(QString exportLine READ exportLine NOTIFY changed)
    Q_PROPERTY(bool exportLineIsError READ exportLineIsError NOTIFY changed)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY changed)
    Q_PROPERTY(int codeBoxGeneration READ codeBoxGeneration NOTIFY changed)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY changed)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY changed)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY changed)
    Q_PROPERTY(bool continueEnabled READ continueEnabled NOTIFY changed)
    Q_PROPERTY(bool deleteEnabled READ deleteEnabled NOTIFY changed)

public:
    // Typing the confirmation word, then proving it is the account's owner.
    enum Step { ConfirmStep, ReauthStep };
    Q_ENUM(Step)

    explicit DeleteAccountScreenState(QObject* parent = nullptr);
    ~DeleteAccountScreenState() override;

    Step step() const { return reauth_ ? ReauthStep : ConfirmStep; }
    QString confirmText() const { return confirmText_; }
    void setConfirmText(const QString& text);
    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool passwordShown() const { return passwordShown_; }
    void setPasswordShown(bool shown);
    QString enteredCode() const { return enteredCode_; }
    bool codeForm() const { return codeInfo_ && codeInfo_->codeRequired; }
    QString codeSentText() const;
    bool busy() const { return busy_; }
    QString error() const { return error_.value_or(QString()); }
    bool exporting() const { return exporting_; }
    QString exportStatus() const { return exportStatus_.value_or(QString()); }
    QString exportLine() const;
    bool exportLineIsError() const;
    bool exportEnabled() const;
    int codeBoxGeneration() const { return generation_; }
    qint64 resendRemainingMs() const;
    int resendSeconds() const { return static_cast<int>(resendRemainingMs() / 1000); }
    QString resendLabel() const;
    bool resendEnabled() const { return !busy_ && resendSeconds() == 0; }
    // The word typed in any letter case, blanks around it ignored.
    bool confirmTyped() const { return confirmText_.trimmed().toUpper() == QLatin1String("DELETE"); }
    bool continueEnabled() const { return confirmTyped() && !busy_; }
    bool deleteEnabled() const;

    Q_INVOKABLE void continueDeletion();
    Q_INVOKABLE void resend();
    // All six boxes are filled: the code is kept and the deletion sent at once.
    Q_INVOKABLE void codeCompleted(const QString& code);
    // "Delete my account" in the current form.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void requestExport();

    // Awaitable forms (tests).
    QCoro::Task<> continueAsync();
    QCoro::Task<> resendAsync();
    QCoro::Task<> submitAsync(std::optional<QString> password, std::optional<QString> code);
    QCoro::Task<> requestExportAsync();

signals:
    void changed();

private:
    QCoro::Task<> requestCode(bool first);
    void startCooldownTicker();
    void setError(std::optional<QString> error);

    bool reauth_ = false;
    QString confirmText_;
    QString password_;
    bool passwordShown_ = false;
    QString enteredCode_;
    std::optional<AccountDeletionCodeInfo> codeInfo_;
    bool busy_ = false;
    std::optional<QString> error_;
    bool exporting_ = false;
    std::optional<QString> exportStatus_;
    int generation_ = 0;
    std::optional<qint64> codeSentAtMs_;
    ClockTimer* ticker_ = nullptr;
};

}  // namespace casoru
