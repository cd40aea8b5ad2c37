#pragma once
// The "/twofactor/" endpoints: the status of the three second factors
// (authenticator app, e-mail, SMS) and switching each on and off. Each
// operation is one authenticated request of ApiClient::request; a refused
// request raises ApiException. Codes are sent trimmed.

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

struct TwoFactorStatus {
    bool totp = false;
    bool email = false;
    bool sms = false;

    // From the status answer's data; no map reads as all off.
    static TwoFactorStatus fromJson(const std::optional<nlohmann::ordered_json>& data);
};

struct TotpSetup {
    QString otpauthUri;  // what the authenticator app reads from the QR code
    QString secret;      // the same key, for typing in by hand
};

class TwoFactorService {
public:
    // The data of a successful answer, else nothing.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> status();
    static QCoro::Task<std::optional<TotpSetup>> totpSetup();
    static QCoro::Task<bool> totpEnable(QString code);
    static QCoro::Task<bool> totpDisable(QString code);
    static QCoro::Task<bool> emailSend();
    static QCoro::Task<bool> emailEnable(QString code);
    static QCoro::Task<bool> emailDisable();
    static QCoro::Task<bool> smsSend();
    static QCoro::Task<bool> smsEnable(QString code);
    static QCoro::Task<bool> smsDisable();
};

}  // namespace casoru
