#pragma once
// Ground for the LAN call tests: a signed-in user whose LAN key is stored,
// the key reached the way the LAN call code reaches it, and beacons and
// requests signed as another installation holding the same key would.

#include <QHostAddress>

#include <nlohmann/json.hpp>

#include "app/core/service_registry.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_call_auth.h"
#include "app/services/lan/lan_call_discovery.h"
#include "app/services/lan/lan_installation_identity.h"
#include "app/services/lan/lan_nonce_record.h"
#include "tests/services/lan/lan_fixture.h"
#include "tests/support/async_test.h"

namespace casoru::testing {

// A header as another holder of the test key makes it, skewSecs away from our clock.
inline QString lanTestSign(const QString& body, const QString& method, const QString& path, qint64 skewSecs = 0,
                           const QString& key = kLanKey)
{
    return LanAuth::sign(body, method, LanAuth::newNonce(), path, key, QStringLiteral("K1"),
                         LanAuth::nowSecs() + skewSecs);
}

// The wire text of a beacon: the signed part as the other side encodes it,
// and "auth" appended (signedPort: the port the signature covers, when the
// datagram writes it otherwise).
inline QByteArray lanTestBeacon(const QString& uid, const QString& name, const nlohmann::ordered_json& port,
                                qint64 skewSecs = 0, const QString& key = kLanKey, int signedPort = -1)
{
    nlohmann::ordered_json signedPart = {
        {"t", "casoru-call"}, {"uid", uid.toStdString()}, {"name", name.toStdString()}, {"port", port}};
    nlohmann::ordered_json sent = signedPart;
    if (signedPort >= 0)
        signedPart["port"] = signedPort;
    const QString text = QString::fromStdString(signedPart.dump());
    sent["auth"] =
        lanTestSign(text, QStringLiteral("BEACON"), QStringLiteral("/lan/beacon"), skewSecs, key).toStdString();
    return QByteArray::fromStdString(sent.dump());
}

// A beacon as current installations send it: also signed by the
// installation `who`, which names itself (or, to forge, claims `iid`).
inline QByteArray lanTestInstallationBeacon(const QString& uid, const QString& name, int port,
                                            const LanInstallationIdentity& who, const QString& iid = QString())
{
    const QString named = iid.isEmpty() ? who.id() : iid;
    const QString auth = lanTestSign(LanCallDiscovery::signedBeaconText(uid, name, port), QStringLiteral("BEACON"),
                                     QStringLiteral("/lan/beacon"));
    const nlohmann::ordered_json sent = {
        {"t", "casoru-call"},
        {"uid", uid.toStdString()},
        {"name", name.toStdString()},
        {"port", port},
        {"iid", named.toStdString()},
        {"auth", auth.toStdString()},
        {"isig", who.sign(LanCallDiscovery::installationSignedText(uid, name, port, named, auth)).toStdString()}};
    return QByteArray::fromStdString(sent.dump());
}

class LanCallFixture : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        // Installations of one test process meet on loopback.
        LanCallDiscovery::setInterfaceForTest(QStringLiteral("lo"));
        ServiceRegistry::current().borrow<LanCredentials>(credentials.get());
        signInAs(QStringLiteral("U1"));
        storeKey(QStringLiteral("U1"), QStringLiteral("K1"));
    }

    static QString signAs(const QString& body, const QString& method, const QString& path, qint64 skewSecs = 0,
                          const QString& key = kLanKey)
    {
        return lanTestSign(body, method, path, skewSecs, key);
    }
    static QByteArray beacon(const QString& uid, const QString& name, const nlohmann::ordered_json& port,
                             qint64 skewSecs = 0, const QString& key = kLanKey, int signedPort = -1)
    {
        return lanTestBeacon(uid, name, port, skewSecs, key, signedPort);
    }
};

}  // namespace casoru::testing
