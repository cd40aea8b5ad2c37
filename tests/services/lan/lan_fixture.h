#pragma once
// Ground for the LAN tests: the fake backend as the API base, an in-memory
// secure store, a signed-in user, virtual time and the LAN services.

#include "app/services/lan/lan_credentials.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

namespace casoru::testing {

inline const QString kLanKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");

class LanFixture : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        credentials = std::make_unique<LanCredentials>();
    }
    void TearDown() override
    {
        credentials.reset();
        ApiFixture::TearDown();
    }

    void signInAs(const QString& userId)
    {
        signIn(userId, QStringLiteral("token-") + userId, QStringLiteral("r-") + userId);
    }
    // The user's pair as an earlier refresh left it.
    void storeKey(const QString& userId, const QString& keyId, const QString& psk = kLanKey)
    {
        secure->data()[LanCredentials::idKeyFor(userId)] = keyId;
        secure->data()[LanCredentials::pskKeyFor(userId)] = psk;
    }
    void serveKey(const QString& keyId, const QString& psk = kLanKey)
    {
        backend->route("GET", "/account/lan-key",
                       FakeResponse::json(200, {{"pskId", keyId.toStdString()}, {"psk", psk.toStdString()}}));
    }
    int keyRequests() const { return static_cast<int>(backend->requestsTo("GET", "/account/lan-key").size()); }

    VirtualClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<LanCredentials> credentials;
};

}  // namespace casoru::testing
