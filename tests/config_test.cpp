#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/core/debug_print.h"
#include "app/platform/app_config.h"
#include "app/platform/tls_trust.h"

namespace casoru {
namespace {

AppConfig testConfig()
{
    AppConfig c;
    c.production = {"https://api.prod.test", "https://web.prod.test", "wss://mqtt.prod.test/mqtt"};
    c.staging = {"https://api.stg.test", "https://web.stg.test", "wss://mqtt.stg.test/mqtt"};
    return c;
}

class Environment : public ::testing::Test {
protected:
    void SetUp() override { installAppConfig(testConfig()); }
    void TearDown() override { installAppConfig(AppConfig::builtInDefaults()); }
};

TEST_F(Environment, ProductionUntilChosen)
{
    EXPECT_FALSE(isStaging());
    EXPECT_EQ(apiBaseUrl(), "https://api.prod.test");
    EXPECT_EQ(environmentName(), "production");
}

TEST_F(Environment, ProjectIdChoosesEnvironmentIgnoringCase)
{
    struct Case {
        const char* projectId;
        bool staging;
    };
    for (const Case& c : {Case{"Casoru-STAGING-1", true}, Case{"casoru-staging", true}, Case{"my-StAgInG", true},
                          Case{"casoru-prod", false}, Case{"", false}, Case{"stage-1", false}}) {
        installAppConfig(testConfig());
        applyEnvFromProject(QString::fromLatin1(c.projectId));
        EXPECT_EQ(isStaging(), c.staging) << c.projectId;
        const EnvironmentBases& want = c.staging ? testConfig().staging : testConfig().production;
        EXPECT_EQ(apiBaseUrl(), want.apiBaseUrl) << c.projectId;
        EXPECT_EQ(webBaseUrl(), want.webBaseUrl) << c.projectId;
        EXPECT_EQ(mqttUrl(), want.mqttUrl) << c.projectId;
    }
}

TEST_F(Environment, LaterCallWinsWhileNoAddressWasBuilt)
{
    applyEnvFromProject("casoru-staging");
    applyEnvFromProject("casoru-prod");
    EXPECT_FALSE(isStaging());
    applyEnvFromProject("casoru-staging");
    EXPECT_TRUE(isStaging());
    EXPECT_EQ(apiBaseUrl(), "https://api.stg.test");
}

TEST_F(Environment, LateSwitchAfterFirstRequestIsLoggedAndNotApplied)
{
    ScopedDebugCapture log;
    EXPECT_EQ(apiBaseUrl(), "https://api.prod.test");  // a request was built
    EXPECT_TRUE(environmentFixed());
    applyEnvFromProject("Casoru-STAGING-1");
    EXPECT_FALSE(isStaging());
    EXPECT_EQ(mqttUrl(), "wss://mqtt.prod.test/mqtt");
    ASSERT_EQ(log.matching("[App] environment stays production").size(), 1);
    EXPECT_TRUE(log.contains("selects staging from the next start"));
    // Confirming the environment in force is no switch and says nothing.
    log.clear();
    applyEnvFromProject("casoru-prod");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AppConfigFile, ReadsProjectAndBasesAndRejectsUnsafeValues)
{
    QStringList problems;
    const AppConfig c = AppConfig::fromJson(R"({
        "cloudProjectId": " casoru-staging ",
        "production": {"apiBaseUrl": "https://127.0.0.1:8443", "webBaseUrl": "http://web.test",
                       "mqttUrl": "wss://127.0.0.1:8443/mqtt"},
        "staging": {"apiBaseUrl": "https://api.test/", "mqttUrl": "wss://m.test/other"}
    })",
                                            &problems);
    EXPECT_EQ(c.cloudProjectId, "casoru-staging");
    EXPECT_EQ(c.production.apiBaseUrl, "https://127.0.0.1:8443");
    EXPECT_EQ(c.production.mqttUrl, "wss://127.0.0.1:8443/mqtt");
    // Plain http, a trailing slash and a wrong broker path keep the defaults.
    const AppConfig d = AppConfig::builtInDefaults();
    EXPECT_EQ(c.production.webBaseUrl, d.production.webBaseUrl);
    EXPECT_EQ(c.staging.apiBaseUrl, d.staging.apiBaseUrl);
    EXPECT_EQ(c.staging.mqttUrl, d.staging.mqttUrl);
    EXPECT_EQ(problems.size(), 3) << problems.join("; ").toStdString();
}

TEST(AppConfigFile, PinTableKeepsOnlyHostsWhosePinsAreAllValid)
{
    const QString pin = QString(43, 'A') + '=';
    const QString backup = QString(43, 'B') + '=';
    QStringList problems;
    const AppConfig c = AppConfig::fromJson(QStringLiteral(R"({"certificatePins": {
        " Api.Example.com ": ["%1", "%2"],
        "typo.example.com": ["%1", "not a pin"],
        "short.example.com": ["QUJD"],
        "empty.example.com": [],
        "text.example.com": "%1"
    }})")
                                                .arg(pin, backup)
                                                .toUtf8(),
                                            &problems);
    EXPECT_EQ(c.certificatePins, (QHash<QString, QStringList>{{"api.example.com", {pin, backup}}}));
    EXPECT_EQ(problems.size(), 4) << problems.join("; ").toStdString();
    EXPECT_TRUE(AppConfig::builtInDefaults().certificatePins.isEmpty());

    problems.clear();
    EXPECT_TRUE(AppConfig::fromJson(R"({"certificatePins": ["x"]})", &problems).certificatePins.isEmpty());
    EXPECT_EQ(problems.size(), 1);
}

TEST(AppConfigFile, MediaHostsAreBareHostNames)
{
    QStringList problems;
    EXPECT_EQ(
        AppConfig::fromJson(R"({"mediaHosts": [" Media.Example.com ", "cdn.example.net"]})", &problems).mediaHosts,
        (QStringList{"media.example.com", "cdn.example.net"}));
    EXPECT_TRUE(problems.isEmpty());
    for (const char* bad : {R"({"mediaHosts": "media.example.com"})", R"({"mediaHosts": ["https://x.example.com"]})",
                            R"({"mediaHosts": ["x.example.com:8443"]})", R"({"mediaHosts": ["ok.example.com", ""]})",
                            R"({"mediaHosts": ["a b"]})"}) {
        problems.clear();
        EXPECT_TRUE(AppConfig::fromJson(bad, &problems).mediaHosts.isEmpty()) << bad;
        EXPECT_EQ(problems.size(), 1) << bad;
    }
    EXPECT_TRUE(AppConfig::builtInDefaults().mediaHosts.isEmpty());
}

TEST(AppConfigFile, TheDevicesAccessPointIsAnAddressWithAnOptionalPort)
{
    EXPECT_EQ(AppConfig::builtInDefaults().deviceAccessPoint, "192.168.4.1");
    QStringList problems;
    EXPECT_EQ(AppConfig::fromJson(R"({"deviceAccessPoint": " 127.0.0.1:8031 "})", &problems).deviceAccessPoint,
              "127.0.0.1:8031");
    EXPECT_TRUE(problems.isEmpty());
    for (const char* bad : {R"({"deviceAccessPoint": ""})", R"({"deviceAccessPoint": 80})",
                            R"({"deviceAccessPoint": "me@192.168.4.1"})", R"({"deviceAccessPoint": "1.2.3.4:x"})"}) {
        problems.clear();
        EXPECT_EQ(AppConfig::fromJson(bad, &problems).deviceAccessPoint, "192.168.4.1") << bad;
        EXPECT_EQ(problems.size(), 1) << bad;
    }
}

TEST(AppConfigFile, CallLoopbackCandidatesOnlyWhenSaidSo)
{
    EXPECT_FALSE(AppConfig::builtInDefaults().callLoopbackCandidates);
    QStringList problems;
    EXPECT_TRUE(AppConfig::fromJson(R"({"callLoopbackCandidates": true})", &problems).callLoopbackCandidates);
    EXPECT_TRUE(problems.isEmpty());
    for (const char* bad : {R"({"callLoopbackCandidates": "yes"})", R"({"callLoopbackCandidates": 1})"}) {
        problems.clear();
        EXPECT_FALSE(AppConfig::fromJson(bad, &problems).callLoopbackCandidates) << bad;
        EXPECT_EQ(problems.size(), 1) << bad;
    }
}

TEST(AppConfigFile, TheModelHubIsAnHttpsBaseWithItsHostName)
{
    QStringList problems;
    const AppConfig own = AppConfig::fromJson(R"({"modelHubBaseUrl": "https://127.0.0.1:8443/hf"})", &problems);
    EXPECT_EQ(own.modelHubBaseUrl, "https://127.0.0.1:8443/hf");
    EXPECT_EQ(own.modelHubHostName, "127.0.0.1");
    const AppConfig named = AppConfig::fromJson(
        R"({"modelHubHostName": "Hub.Example", "modelHubBaseUrl": "https://mirror.example"})", &problems);
    EXPECT_EQ(named.modelHubHostName, "hub.example");
    EXPECT_TRUE(problems.isEmpty());
    for (const char* bad : {R"({"modelHubBaseUrl": "http://hub.example"})", R"({"modelHubBaseUrl": "https://h/"})",
                            R"({"modelHubHostName": "a b"})", R"({"modelHubHostName": 3})"}) {
        problems.clear();
        const AppConfig c = AppConfig::fromJson(bad, &problems);
        EXPECT_EQ(c.modelHubBaseUrl, AppConfig::builtInDefaults().modelHubBaseUrl) << bad;
        EXPECT_EQ(c.modelHubHostName, AppConfig::builtInDefaults().modelHubHostName) << bad;
        EXPECT_EQ(problems.size(), 1) << bad;
    }
}

TEST(AppConfigFile, TheSupportServiceIsAnHttpsBaseOfItsOwn)
{
    QStringList problems;
    const AppConfig own = AppConfig::fromJson(R"({"supportBaseUrl": "https://127.0.0.1:9443"})", &problems);
    EXPECT_EQ(own.supportBaseUrl, "https://127.0.0.1:9443");
    EXPECT_EQ(own.production.apiBaseUrl, AppConfig::builtInDefaults().production.apiBaseUrl);
    EXPECT_TRUE(problems.isEmpty());
    for (const char* bad : {R"({"supportBaseUrl": "http://support.example"})", R"({"supportBaseUrl": "https://s/"})",
                            R"({"supportBaseUrl": "https://u:p@s.example"})", R"({"supportBaseUrl": 7})"}) {
        problems.clear();
        const AppConfig c = AppConfig::fromJson(bad, &problems);
        EXPECT_EQ(c.supportBaseUrl, AppConfig::builtInDefaults().supportBaseUrl) << bad;
        EXPECT_EQ(problems.size(), 1) << bad;
    }
}

TEST(AppConfigFile, MissingFileGivesDefaultsAndBrokenFileSaysSo)
{
    QTemporaryDir dir;
    QStringList problems;
    const AppConfig missing = AppConfig::fromFile(dir.filePath("none.json"), &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(missing.production, AppConfig::builtInDefaults().production);
    EXPECT_TRUE(missing.cloudProjectId.isEmpty());

    const AppConfig broken = AppConfig::fromJson("{not json", &problems);
    EXPECT_EQ(broken.staging, AppConfig::builtInDefaults().staging);
    EXPECT_EQ(problems.size(), 1);
}

// A setting may name anything: a device that never ends, a pipe nobody
// writes, a folder, a huge file. Each is refused at once with a reason, and
// the built-in settings stay.
TEST(AppConfigFile, OnlyASmallRegularFileIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.json");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"cloudProjectId\": \"");
        f.write(QByteArray(1024 * 1024, 'a'));
        f.write("\"}");
    }
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, dir.path(), huge}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer clock;
        clock.start();
        QStringList problems;
        const AppConfig c = AppConfig::fromFile(path, &problems);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(c.production, AppConfig::builtInDefaults().production);
        EXPECT_TRUE(c.cloudProjectId.isEmpty());
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.first().contains(path)) << problems.first().toStdString();
    }
}

TEST(AppConfigFile, UnusableCaFileIsNamedAndNothingIsTrusted)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("ca-fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString notPem = dir.filePath("not.pem");
    {
        QFile f(notPem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just text");
    }
    // Whatever an earlier test of this program trusted stays as it is.
    const auto trustedBefore = TlsTrust::extraCaCertificates();
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, notPem, dir.filePath("missing.pem")}) {
        SCOPED_TRACE(path.toStdString());
        AppConfig c = AppConfig::builtInDefaults();
        c.trustedCaFile = path;
        QStringList problems;
        installAppConfig(c, &problems);
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems.first().contains(path)) << problems.first().toStdString();
        EXPECT_EQ(TlsTrust::extraCaCertificates(), trustedBefore);
    }
    installAppConfig(AppConfig::builtInDefaults());
}

TEST(AppConfigFile, PasswordInABaseAddressIsNeverShown)
{
    QStringList problems;
    const AppConfig c = AppConfig::fromJson(R"({
        "production": {"apiBaseUrl": "https://anna:s3cret@127.0.0.1:8443", "webBaseUrl": "ftp://bob:hunter2@web.test"},
        "staging": {"mqttUrl": "wss:/carl:pa55@broker/mqtt"},
        "githubAuthorizeUrl": "https://dora:letmein@github.example"
    })",
                                            &problems);
    EXPECT_EQ(c.production, AppConfig::builtInDefaults().production);
    ASSERT_EQ(problems.size(), 4) << problems.join("; ").toStdString();
    const QString all = problems.join('\n');
    for (const char* secret : {"s3cret", "hunter2", "pa55", "letmein", "anna", "bob", "carl", "dora"})
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << all.toStdString();
    // What is left still says which address it was.
    EXPECT_TRUE(all.contains("https://***@127.0.0.1:8443")) << all.toStdString();
    EXPECT_EQ(redactedAddress("https://api.test/x"), "https://api.test/x");
}

}  // namespace
}  // namespace casoru
