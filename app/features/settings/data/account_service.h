#pragma once
// The account's own profile at the backend: reading it, the public handle
// (check and save), names and phone, the picture, and the password (change,
// or a reset code by e-mail). Each call is one authenticated request of
// ApiClient; a refused request raises what ApiClient raises (ApiException,
// SessionExpiredException), and the helpers below read those failures.

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

struct AccountProfile {
    QString firstName;
    QString lastName;
    QString phone;
    bool phoneVerified = false;
    QString email;
    QString userName;
    QString accountName;  // the public handle, without "@"
    QString pictureUrl;   // as the backend wrote it
    bool hasPassword = false;

    // From the profile answer's data (camelCase or PascalCase keys).
    static AccountProfile fromJson(const nlohmann::ordered_json& data);
};

enum class HandleAvailability { available, taken, invalid };

class AccountService {
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // The signed-in user's id from the stored session (empty: none).
    static QCoro::Task<QString> storedUserId();

    static QCoro::Task<AccountProfile> profile(QString userId);
    // None when the check itself failed.
    static QCoro::Task<std::optional<HandleAvailability>> checkHandle(QString handle);
    // Answers the name the backend kept.
    static QCoro::Task<QString> saveHandle(QString handle);
    static QCoro::Task<> saveProfile(QString userId, QString firstName, QString lastName, QString phone);
    // Uploads a JPEG picture; answers the answer's data as JSON text (the
    // picture's address is in it).
    static QCoro::Task<QString> uploadPicture(QString userId, QByteArray jpeg, QString pickedName, Progress progress);
    static QCoro::Task<> deletePicture(QString userId);
    static QCoro::Task<> changePassword(QString userId, QString current, QString fresh, QString confirm);
    // Sends a one-time reset code to the address.
    static QCoro::Task<> sendPasswordResetCode(QString email);

    // A transport failure, or a failure that names the network.
    static bool isNetworkFailure(const std::exception_ptr& error);
    // The HTTP status of an ApiException (0: no answer); none for other failures.
    static std::optional<int> statusOf(const std::exception_ptr& error);
    static bool isSessionExpired(const std::exception_ptr& error);
    // The part's file name: the last piece of the picked name (either
    // slash), or "profile.jpg" when that piece is empty.
    static QString uploadName(const QString& picked);
};

}  // namespace casoru
