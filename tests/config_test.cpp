#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/core/debug_print.h"
#include "app/platform/app_config.h"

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
    }})").arg(pin, backup).toUtf8(), &problems);
    EXPECT_EQ(c.certificatePins, (QHash<QString, QStringList>{{"api.example.com", {pin, backup}}}));
    EXPECT_EQ(problems.size(), 4) << problems.join("; ").toStdString();
    EXPECT_TRUE(AppConfig::builtInDefaults().certificatePins.isEmpty());

    problems.clear();
    EXPECT_TRUE(AppConfig::fromJson(R"({"certificatePins": ["x"]})", &problems).certificatePins.isEmpty());
    EXPECT_EQ(problems.size(), 1);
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

}  // namespace
}  // namespace casoru
