#pragma once
// Saved sign-in credentials per user in the secure store, released only
// after the user authenticated locally, and the one door to the operating
// system's local authentication. DeviceIdentity names this installation.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace casoru {

struct SavedCredentials {
    QString userName;
    QString password;
};

class SecureCredentials {
public:
    static QCoro::Task<> saveForUser(QString userId, QString userName, QString password);
    static QCoro::Task<bool> hasSavedCredentials();
    static QCoro::Task<std::optional<QString>> peekUsername();
    // The password leaves the secure store only after a local
    // authentication; none without one (or where none is available).
    static QCoro::Task<std::optional<QString>> peekPassword();
    static QCoro::Task<std::optional<SavedCredentials>> getWithBiometric(std::optional<QString> userId = std::nullopt);
    static QCoro::Task<std::optional<QString>> userIdForIdentifier(QString identifier, QStringList userIds);
    static QCoro::Task<> clearForUser(QString userId);
    static QCoro::Task<> clear();

    // Whether secrets go to the private file because no Secret Service
    // answered. The first time it finds so for the store in force it tells
    // the user (a notice); saving a password is then not offered.
    static QCoro::Task<bool> secretsKeptInFile();
    static constexpr const char* kSecretsInFileNotice =
        "No keyring answered: your sign-in is kept in a private file that only your user can read.";

    static QCoro::Task<bool> isBiometricAvailable();
    static QCoro::Task<bool> hasFaceUnlock();
    static QCoro::Task<bool> deviceHasNoLock();
    // The app-lock prompt: biometrics or the device's own PIN or password.
    static QCoro::Task<bool> authenticate();
};

class DeviceIdentity {
public:
    static constexpr const char* deviceIdKey = "casoru_push_device_id";
    // The installation's id (a UUID kept in the preferences).
    static QCoro::Task<QString> id();
    static QString name();
    // "CaSORU on Linux (<host>)", without brackets for an empty host name.
    static QString nameFor(const std::optional<QString>& hostName);
    static void forgetForTests();
};

}  // namespace casoru
