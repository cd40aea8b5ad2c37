// The real program, signed in against the fake backend, with a call ringing
// (its chime playing on a sound server) when the session ends it with
// SIGTERM: the run ends as an ordinary quit, with exit status 0 and nothing
// reported by the sanitizers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "app/platform/preferences_store.h"
#include "app/shared/services/account_store.h"
#include "tests/support/app_process.h"
#include "tests/support/async_test.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_call_hub.h"
#include "tests/support/fake_signalr_hub.h"
#include "tests/support/private_pulse_audio.h"
#include "tests/support/test_ca.h"

namespace casoru {
namespace {

using testing::FakeCallHub;
using testing::FakeResponse;
using testing::FakeSignalRHub;
using testing::Json;
using testing::waitUntil;

class RingingQuit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        backend.setFallback([](const testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
        backend.route("GET", "/Call/ice-config", FakeResponse::envelope(Json{{"iceServers", Json::array()}}));
        writeConfig();
        writeSignedInProfile();
    }

    // Every backend address is the fake backend's; only the tests' CA is trusted.
    void writeConfig()
    {
        const QJsonObject bases{{"apiBaseUrl", backend.baseUrl()},
                                {"webBaseUrl", backend.baseUrl()},
                                {"mqttUrl", QStringLiteral("wss://127.0.0.1:9/mqtt")}};
        const QJsonObject config{{"production", bases},
                                 {"staging", bases},
                                 {"trustedCaFile", testing::TestCa::shared().caCertificatePath()}};
        QFile f(configPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(config).toJson());
    }

    // The profile as a run signed in as u1 leaves it: the session in the
    // private secrets file (no session bus), the fresh-install guard passed.
    void writeSignedInProfile()
    {
        const QString support = QDir(root.path()).filePath(QStringLiteral("support"));
        ASSERT_TRUE(QDir().mkpath(support));
        QFile::setPermissions(support, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QJsonObject secrets{{"auth_token", "access-1"},
                                  {"auth_refresh_token", "refresh-1"},
                                  {"auth_user_id", "u1"},
                                  {"auth_expire_date", "2999-01-01T00:00:00Z"},
                                  {"auth_refresh_expire_date", "2999-02-01T00:00:00Z"}};
        QFile f(QDir(support).filePath(QStringLiteral("secure_store.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(secrets).toJson(QJsonDocument::Compact));
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        PreferencesStore prefs(QDir(support).filePath(QStringLiteral("preferences.db")));
        prefs.setBool(QString::fromLatin1(FreshInstallGuard::markerKey), true);
    }

    // Something of the program's plays on the server (a stream on its speakers).
    static bool chimePlaysOn(const testing::PrivatePulseAudio& pulse)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("-s"), pulse.address(), QStringLiteral("list"), QStringLiteral("short"),
                     QStringLiteral("sink-inputs")});
        return pactl.waitForFinished(5000) && !pactl.readAllStandardOutput().trimmed().isEmpty();
    }

    QString configPath() const { return QDir(root.path()).filePath(QStringLiteral("config.json")); }

    bool ringingSentBy(const QString& user) const
    {
        for (const FakeSignalRHub::Invocation& i : callHub.invocations()) {
            if (calls.userOf(i) == user && i.target == QLatin1String("SendReaction") &&
                QString::fromStdString(i.arguments.dump()).contains(QLatin1String("ringing")))
                return true;
        }
        return false;
    }

    QTemporaryDir root;
    testing::FakeBackend backend;
    FakeSignalRHub callHub{backend, QStringLiteral("/CallHub")};
    FakeCallHub calls{callHub,
                      [](const FakeSignalRHub::Client& c) { return c.token == "access-1" ? QStringLiteral("u1") : QString(); }};
};

TEST_F(RingingQuit, SigtermWhileACallRingsEndsTheRunCleanly)
{
    testing::PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.start(440.0)) << pulse.log().toStdString();
    testing::AppProcess app(root.path());
    app.setEnvironmentValue(QStringLiteral("PULSE_SERVER"), pulse.address());
    app.start({}, configPath());
    ASSERT_TRUE(waitUntil([&] { return calls.liveConnections("u1") == 1; }, 60000)) << app.output().toStdString();

    calls.toUser("u1", "ReceiveOffer",
                 Json::array({"u2", {{"sdp", "v=0\r\nm=audio 9\r\nm=video 9\r\n"}, {"type", "offer"}, {"callId", "c-1"}}}));
    ASSERT_TRUE(waitUntil([&] { return ringingSentBy("u1"); }, 20000)) << app.output().toStdString();
    // The chime plays on the sound server before the session ends the program.
    ASSERT_TRUE(waitUntil([&] { return chimePlaysOn(pulse); }, 20000)) << app.output().toStdString();

    ASSERT_EQ(::kill(pid_t(app.pid()), SIGTERM), 0);
    ASSERT_TRUE(app.waitForExit(30000)) << app.output().toStdString();
    const QString output = app.output();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("AddressSanitizer"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("runtime error"))) << output.toStdString();
}

}  // namespace
}  // namespace casoru
