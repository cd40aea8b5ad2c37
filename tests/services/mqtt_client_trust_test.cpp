// What the MQTT client hands the library to verify the broker: the system's
// own CA files as they are, and the extra CAs of a run (here the test CA) in
// a small file of their own, written once; and, with the broker away for
// ten minutes, reconnect attempts that never hold the UI thread.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include "app/app_services.h"
#include "app/platform/app_config.h"
#include "app/platform/tls_trust.h"
#include "app/services/mqtt_client.h"
#include "app/services/mqtt_service.h"
#include "tests/services/mqtt_recorder.h"
#include "tests/shared/services/hub_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_network_monitor.h"
#include "tests/support/mqtt_broker_fixture.h"
#include "tests/support/test_ca.h"
#include "tests/support/timing_budget.h"
#include "tests/support/ui_stall_probe.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets an environment variable for its own life (unset when value is null).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            before_ = qEnvironmentVariable(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (before_)
            qputenv(name_, before_->toLocal8Bit());
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QString> before_;
};

// Opens a client against the broker and answers "" once connected, else why not.
QString openAgainst(MqttClient& client)
{
    auto opening = client.open();
    QString error;
    bool done = false;
    [](MqttClient::OpenAwaiter a, QString& e, bool& d) -> QCoro::Task<> {
        e = co_await a;
        d = true;
    }(opening, error, done);
    EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
    return error;
}

MqttClient::Options brokerOptions(const MqttBrokerFixture& broker)
{
    MqttClient::Options o;
    o.url = broker.url();
    o.clientId = QStringLiteral("trust-probe");
    o.userName = QStringLiteral("U1");
    o.password = QStringLiteral("tok-1");
    return o;
}

}  // namespace

TEST(MqttClientTrust, TheSystemsFilesAsTheyAreAndTheExtraCasInAFileOfTheirOwn)
{
    MqttBrokerFixture broker;  // presents the test CA's loopback certificate
    broker.setToken(QStringLiteral("U1"), QStringLiteral("tok-1"));
    ASSERT_TRUE(broker.start());
    const QByteArray caPem = TestCa::shared().caCertificate().toPem();
    const QString systemBundle = TlsTrust::systemCaBundleFile();
    ASSERT_FALSE(systemBundle.isEmpty()) << "the test needs the system's CA bundle";

    QTemporaryDir dir;
    // A system that trusts the test CA itself: its bundle holds it.
    const QString trustingBundle = dir.filePath(QStringLiteral("trusting.pem"));
    {
        QFile f(trustingBundle);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fileBytes(systemBundle) + caPem);
    }
    const QString plainFolder = dir.filePath(QStringLiteral("no-hashes"));
    ASSERT_TRUE(QDir().mkpath(plainFolder));

    struct Case {
        const char* name;
        std::optional<QString> certFile;  // SSL_CERT_FILE; none: the system's own
        std::optional<QString> certDir;   // SSL_CERT_DIR; none: the system's own
        bool extraCa;
        bool connects;
    } cases[] = {
        {"the system trusts the CA, nothing extra", trustingBundle, std::nullopt, false, true},
        {"the CA as the run's extra one", std::nullopt, std::nullopt, true, true},
        {"an extra CA on a system without a hashed folder", std::nullopt, plainFolder, true, true},
        {"nobody trusts the CA", std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv file("SSL_CERT_FILE", c.certFile);
        ScopedEnv folder("SSL_CERT_DIR", c.certDir);
        // A run of its own: the trust is prepared once per run.
        AppServices run;
        if (c.extraCa)
            TlsTrust::addExtraCaCertificates({TestCa::shared().caCertificate()});

        MqttClient first(brokerOptions(broker));
        EXPECT_EQ(openAgainst(first).isEmpty(), c.connects);
        const MqttClient::Trust trust = first.trust();
        if (!c.extraCa) {
            // Nothing written: the library reads the system's bundle itself.
            EXPECT_EQ(trust.caFile, c.certFile.value_or(systemBundle));
            continue;
        }
        const QByteArray handed = fileBytes(trust.caFile);
        EXPECT_NE(trust.caFile, systemBundle);
        EXPECT_FALSE(QFileInfo(trust.caFile).permissions() & (QFile::ReadGroup | QFile::ReadOther));
        if (c.certDir) {
            // No folder to look the system's CAs up in: its bundle goes in
            // the file too, as it is, before the extra one.
            EXPECT_TRUE(trust.caDirectory.isEmpty());
            EXPECT_TRUE(handed.startsWith(fileBytes(systemBundle)));
            EXPECT_TRUE(handed.endsWith(caPem));
        } else {
            EXPECT_EQ(handed, caPem);  // the extra CA alone
            EXPECT_EQ(trust.caDirectory, TlsTrust::systemCaDirectory());
            EXPECT_FALSE(trust.caDirectory.isEmpty());
        }
        // The next attempt of the run takes the same file, written once.
        first.close();
        MqttClient second(brokerOptions(broker));
        EXPECT_TRUE(openAgainst(second).isEmpty());
        EXPECT_EQ(second.trust().caFile, trust.caFile);
    }
}

namespace {

class MqttBrokerAway : public HubFixture {
protected:
    void TearDown() override
    {
        service.reset();
        broker.stop();
        HubFixture::TearDown();
    }
    MqttBrokerFixture broker;
    FakeNetworkMonitor network;
    std::unique_ptr<MqttService> service;
};

}  // namespace

TEST_F(MqttBrokerAway, TenMinutesOfReconnectAttemptsNeverHoldTheUiThread)
{
    broker.setToken(QStringLiteral("U1"), QStringLiteral("tok-1"));
    ASSERT_TRUE(broker.start());
    AppConfig config = AppConfig::builtInDefaults();
    config.production.apiBaseUrl = backend->baseUrl();
    config.production.mqttUrl = broker.url();
    installAppConfig(config);
    MqttService::Deps deps = MqttService::defaultDeps();
    deps.network = &network;
    service = std::make_unique<MqttService>(deps);
    MqttRecorder rec;
    MqttDeviceHandlers h = rec.handlers(true);
    runSync(service->connect(h.onAlive, h.onSocket, QStringLiteral("dashboard"), h.callbacks), 20000);
    ASSERT_TRUE(service->isConnected());

    UiStallProbe probe;
    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return service->pendingRetryDelayMs() >= 0; }, 20000));
    qint64 waited = 0;
    int attempts = 0;
    while (waited < 10 * 60 * 1000) {
        const qint64 delay = service->pendingRetryDelayMs();
        const int before = service->retryCount();
        clock.advance(delay);
        waited += delay;
        ++attempts;
        // The attempt failed and the next one waits.
        ASSERT_TRUE(waitUntil(
            [&] { return service->retryCount() > before && service->pendingRetryDelayMs() >= 0; }, 20000))
            << "attempt " << attempts;
    }
    probe.stop();
    EXPECT_GE(attempts, 9);  // 2, 4, ... 64 s, then every 120 s
    const UiStallProbe::Held held = probe.longestHeldBy({"casoru::MqttClient", "casoru::MqttService"});
    EXPECT_LT(held.ms, budgetMs(20)) << UiStallProbe::describe(held).toStdString();
}
