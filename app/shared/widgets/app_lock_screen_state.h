#pragma once
// The lock screen's state: the biometric button and the account password
// field, one unlock attempt at a time. AppLockScreen.qml binds to it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class AppLockScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool biometricsAvailable READ biometricsAvailable NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool passwordObscured READ passwordObscured NOTIFY changed)
    Q_PROPERTY(bool passwordFieldShown READ passwordFieldShown NOTIFY changed)
    Q_PROPERTY(bool passwordSectionShown READ passwordSectionShown NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString promptLine READ promptLine NOTIFY changed)
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY changed)
public:
    explicit AppLockScreenState(QObject* parent = nullptr);

    QString password() const { return password_; }
    void setPassword(const QString& p);
    bool biometricsAvailable() const { return biometricsAvailable_; }
    bool busy() const { return busy_; }
    bool passwordObscured() const { return passwordObscured_; }
    bool passwordFieldShown() const { return passwordFieldShown_; }
    bool passwordSectionShown() const { return !biometricsAvailable_ || passwordFieldShown_; }
    QString userName() const { return userName_; }
    QString errorText() const { return errorText_; }
    QString promptLine() const;
    QString toggleLabel() const;

    // Asks for biometrics and the account name; with biometrics it starts
    // the biometric unlock on the next turn, without a tap.
    Q_INVOKABLE void open();
    Q_INVOKABLE void unlockWithBiometrics();
    Q_INVOKABLE void unlockWithPassword();
    Q_INVOKABLE void togglePasswordField();
    Q_INVOKABLE void toggleObscured();

signals:
    void changed();

private:
    QString password_;
    bool biometricsAvailable_ = false;
    bool busy_ = false;
    bool passwordObscured_ = true;
    bool passwordFieldShown_ = false;
    QString userName_;
    QString errorText_;
};

}  // namespace casoru
