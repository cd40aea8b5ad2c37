#pragma once
// The logic of TwoFactorScreen.qml: the status of the three second factors
// and the steps that switch each on and off. Each card has its own busy
// flag, so an action on one card never frees or blocks another. A status or
// set-up request that fails shows the failure with a way to try again.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

namespace casoru {

class TwoFactorScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool totpOn READ totpOn NOTIFY changed)
    Q_PROPERTY(bool emailOn READ emailOn NOTIFY changed)
    Q_PROPERTY(bool smsOn READ smsOn NOTIFY changed)
    Q_PROPERTY(bool totpBusy READ totpBusy NOTIFY changed)
    Q_PROPERTY(bool emailBusy READ emailBusy NOTIFY changed)
    Q_PROPERTY(bool smsBusy READ smsBusy NOTIFY changed)
    Q_PROPERTY(bool hasSetup READ hasSetup NOTIFY changed)
    Q_PROPERTY(QString setupUri READ setupUri NOTIFY changed)
    Q_PROPERTY(QString setupSecret READ setupSecret NOTIFY changed)
    Q_PROPERTY(bool emailCodeSent READ emailCodeSent NOTIFY changed)
    Q_PROPERTY(bool smsCodeSent READ smsCodeSent NOTIFY changed)
    Q_PROPERTY(QString totpCode READ totpCode WRITE setTotpCode NOTIFY codesChanged)
    Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY codesChanged)
    Q_PROPERTY(QString smsCode READ smsCode WRITE setSmsCode NOTIFY codesChanged)
    // The screen's own notice bar: the text and a counter raised per notice.
    Q_PROPERTY(QString toast READ toast NOTIFY toastChanged)
    Q_PROPERTY(int toastSerial READ toastSerial NOTIFY toastChanged)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit TwoFactorScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString loadError() const { return loadError_; }
    bool totpOn() const { return totpOn_; }
    bool emailOn() const { return emailOn_; }
    bool smsOn() const { return smsOn_; }
    bool totpBusy() const { return totpBusy_; }
    bool emailBusy() const { return emailBusy_; }
    bool smsBusy() const { return smsBusy_; }
    bool hasSetup() const { return hasSetup_; }
    QString setupUri() const { return setupUri_; }
    QString setupSecret() const { return setupSecret_; }
    bool emailCodeSent() const { return emailCodeSent_; }
    bool smsCodeSent() const { return smsCodeSent_; }
    QString totpCode() const { return totpCode_; }
    QString emailCode() const { return emailCode_; }
    QString smsCode() const { return smsCode_; }
    void setTotpCode(const QString& v);
    void setEmailCode(const QString& v);
    void setSmsCode(const QString& v);
    QString toast() const { return toast_; }
    int toastSerial() const { return toastSerial_; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void startTotpSetup();
    Q_INVOKABLE void enableTotp();
    // `code` is the prompt's answer; an empty answer sends nothing.
    Q_INVOKABLE void disableTotp(const QString& code);
    Q_INVOKABLE void sendEmailCode();
    Q_INVOKABLE void enableEmail();
    Q_INVOKABLE void disableEmail();
    Q_INVOKABLE void sendSmsCode();
    Q_INVOKABLE void enableSms();
    Q_INVOKABLE void disableSms();

    // Everything above runs through these; tests await them.
    QCoro::Task<> loadNow();
    QCoro::Task<> startTotpSetupNow();
    enum class Action { totpEnable, totpDisable, emailSend, emailEnable, emailDisable, smsSend, smsEnable, smsDisable };
    QCoro::Task<bool> runNow(Action action, QString code = {});

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void codesChanged();
    void toastChanged();

private:
    static QCoro::Task<bool> doLoad(QPointer<TwoFactorScreenState> self);
    static QCoro::Task<> doSetup(QPointer<TwoFactorScreenState> self);
    static QCoro::Task<bool> doAction(QPointer<TwoFactorScreenState> self, Action action, QString code);
    bool* busyFlag(Action action);
    void showToast(const QString& text);
    void spawnAction(Action action, QString code);

    bool loading_ = true;
    QString loadError_;
    bool totpOn_ = false;
    bool emailOn_ = false;
    bool smsOn_ = false;
    bool totpBusy_ = false;
    bool emailBusy_ = false;
    bool smsBusy_ = false;
    bool hasSetup_ = false;
    QString setupUri_;
    QString setupSecret_;
    bool emailCodeSent_ = false;
    bool smsCodeSent_ = false;
    QString totpCode_;
    QString emailCode_;
    QString smsCode_;
    QString toast_;
    int toastSerial_ = 0;
    bool autoLoad_ = false;
};

}  // namespace casoru
