#pragma once
// The service's passkey endpoints ("/Passkey/…"), through ApiClient. The
// sign-in ceremony is anonymous (no bearer token, no refresh); registration,
// the list and removal belong to the signed-in user. Transport failures and
// error statuses arrive as ApiException and pass through unchanged.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class PasskeyServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PasskeyService {
public:
    using Json = nlohmann::ordered_json;

    // {"username": name} with a name, else {}; the begin data map, or none.
    static QCoro::Task<std::optional<Json>> authenticateBegin(std::optional<QString> username);
    // Stores the session of a successful completion; otherwise fails with
    // PasskeyServiceError("Passkey authentication failed").
    static QCoro::Task<> authenticateComplete(Json assertion, QString sessionId);
    static QCoro::Task<std::optional<Json>> registerBegin();
    static QCoro::Task<std::optional<Json>> registerComplete(Json attestation, QString deviceName);
    // The passkey entries (maps only, in their order); empty when the answer
    // is not successful or has no data.
    static QCoro::Task<QList<Json>> list();
    // DELETE "/Passkey/<credentialId>"; the answer's success flag.
    static QCoro::Task<bool> remove(QString credentialId);
    // The name a passkey added here is listed under.
    static QString defaultDeviceName();

    // The entries of a list answer's data (public for its tests).
    static QList<Json> itemsOf(const Json& data);
};

}  // namespace casoru
