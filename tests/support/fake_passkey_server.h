#pragma once
// The service's passkey endpoints on the fake backend: it issues a fresh
// challenge per ceremony, and on completion checks what a relying party
// checks that a fake can: the ceremony handle, the client data's type,
// challenge and origin, the authenticator data's rpIdHash, the credential
// being one it registered, and (by the fake key's convention) a signature
// over this ceremony's client data.
//
//   FakeBackend backend;
//   FakePasskeyServer passkeys(backend);     // rpId "casoru.test"
//   passkeys.pascalCaseSession = true;       // "Token", "RefreshToken", "UserId"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "tests/support/fake_backend.h"

namespace casoru::testing {

class FakePasskeyServer {
public:
    struct Credential {
        QByteArray id;
        QString userId;
        QString deviceName;
        QString createdAt;  // as the list sends it (may be malformed on purpose)
        QString lastUsedAt;
    };

    explicit FakePasskeyServer(FakeBackend& backend, QString rpId = QStringLiteral("localhost"));

    QString rpId;
    QString userId = QStringLiteral("u-passkey");  // the account the sign-in opens
    bool pascalCaseSession = false;
    bool listUnderData = false;     // {"data": [...]} instead of {"items": [...]}
    bool beginGivesNoData = false;  // a successful begin answer without data
    bool registerCompleteGivesNoData = false;
    bool deleteRefuses = false;
    QList<Credential> credentials;
    QStringList rejections;  // why completions were refused

private:
    FakeResponse authenticateBegin(const RecordedRequest& r);
    FakeResponse authenticateComplete(const RecordedRequest& r);
    FakeResponse registerBegin(const RecordedRequest& r);
    FakeResponse registerComplete(const RecordedRequest& r);
    FakeResponse list(const RecordedRequest& r);
    FakeResponse remove(const RecordedRequest& r);
    bool checkClientData(const Json& response, const char* type, const QString& challenge);

    QMap<QString, QString> pendingSignIns_;  // sessionId -> challenge
    QString pendingRegistration_;            // challenge
    int counter_ = 0;
};

}  // namespace casoru::testing
