// This computer's MCP server as the service installs, starts, probes and
// stops it: real python3 -m venv and pip, the real casoru_mcp package, real
// child processes (small shell scripts standing in for the environment's
// interpreter where a test needs one that misbehaves), the fake backend on
// loopback for the tools and token checks, and a free port per test; the
// one run on the fixed port 8081 runs in a network namespace of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/local_mcp_service.h"
#include "app/features/ai_host/domain/local_mcp_tool_loop.h"
#include "app/features/ai_host/domain/on_device_mcp_client.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/widgets/host_dialogs.h"
#include "tests/support/app_process.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_backend.h"
#include "tests/support/local_mcp_install.h"
#include "tests/support/scripted_host_dialogs.h"
#include "tests/support/test_ca.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using testing::FakeBackend;
using testing::FakeResponse;
using testing::RecordedRequest;
using testing::runSync;
using testing::waitUntil;
using Json = nlohmann::ordered_json;
using Steps = QList<QPair<QString, QString>>;

const QString kShipped = QStringLiteral(":/assets/local_mcp");

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool processGone(qint64 pid)
{
    return pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// An HS256 token signed with key.
QString signedJwt(const QByteArray& key, const Json& payload)
{
    const auto b64 = [](const QByteArray& b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QByteArray head =
        b64(R"({"alg":"HS256","typ":"JWT"})") + '.' + b64(QByteArray::fromStdString(payload.dump()));
    return QString::fromLatin1(head + '.' +
                               b64(QMessageAuthenticationCode::hash(head, key, QCryptographicHash::Sha256)));
}

// Whether want occurs in got in this order (other steps may come between).
bool inOrder(const Steps& got, const Steps& want)
{
    qsizetype at = 0;
    for (const auto& step : got) {
        if (at < want.size() && step == want[at])
            ++at;
    }
    return at == want.size();
}

QString describe(const Steps& steps)
{
    QString out;
    for (const auto& s : steps)
        out += s.first + QStringLiteral(": ") + s.second + u'\n';
    return out;
}

class LocalMcpServiceTest : public testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_TRUE(tmp_.isValid());
        useAddress(QStringLiteral("127.0.0.1:") + QString::number(freeLoopbackPort()));
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("CASORU_MCP_DIR"), dir());
        env_.insert(QStringLiteral("HOME"), tmp_.filePath(QStringLiteral("home")));
        for (const char* name : {"CASORU_MCP_SRC", "CASORU_JWT_KEY", "USERPROFILE"})
            env_.remove(QString::fromLatin1(name));
        mcp().setEnvironment(env_);

        person_.emplace();

        backend_.route("GET", "/Account/whoami", [](const RecordedRequest& r) {
            if (r.header("authorization") != "Bearer T")
                return FakeResponse::json(401, Json{{"success", false}});
            return FakeResponse::envelope(Json{{"id", "u1"}});
        });
        backend_.route(
            "GET", "/dev/mcp/plugs",
            FakeResponse::envelope(Json{
                {"extensions",
                 Json::array(
                     {Json{{"deviceId", "P1"},
                           {"deviceName", "Living room plug"},
                           {"isAlive", true},
                           {"sockets", Json::array({Json{{"id", "1"}, {"name", "Lamp"}, {"status", true}}})}}})}}));
        backend_.route("POST", "/dev/mcp/toggle", [](const RecordedRequest& r) {
            return FakeResponse::envelope(nullptr, true,
                                          QStringLiteral("Turned off ") +
                                              QString::fromStdString(r.json.value("socketId", "")) +
                                              QStringLiteral("."));
        });
    }

    void TearDown() override
    {
        runSync(mcp().stop(), 10000);
        person_.reset();
        installAppConfig(AppConfig::builtInDefaults());
        CoreFixture::TearDown();
    }

    void useAddress(const QString& address, const std::function<void(AppConfig&)>& more = {})
    {
        AppConfig config = AppConfig::builtInDefaults();
        config.production.apiBaseUrl = backend_.baseUrl();
        config.trustedCaFile = testing::TestCa::shared().caCertificatePath();
        config.localMcp.address = address;
        if (more)
            more(config);
        installAppConfig(config);
    }

    LocalMcpService& mcp() { return LocalMcpService::instance(); }
    QString dir() const { return tmp_.filePath(QStringLiteral("mcp")); }
    QString path(const QString& relative) const { return QDir(dir()).filePath(relative); }
    void setEnv(const QString& name, const QString& value)
    {
        env_.insert(name, value);
        mcp().setEnvironment(env_);
    }

    // The shipped package already installed, with `python` as the
    // environment's interpreter and its dependencies marked done.
    void prepareInstall(const QByteArray& python, bool depsDone = true)
    {
        ASSERT_TRUE(testing::installShippedMcp(dir(), python, depsDone));
    }
    // A folder on PATH holding only the named programs, each a link to the
    // system's own.
    QString pathWith(const QStringList& programs)
    {
        const QString bin = tmp_.filePath(QStringLiteral("bin-") + programs.join(u'-'));
        QDir().mkpath(bin);
        for (const QString& p : programs)
            QFile::link(QStandardPaths::findExecutable(p), QDir(bin).filePath(p));
        return bin;
    }

    bool ensure(Steps* steps = nullptr, int ms = 120000)
    {
        return runSync(mcp().ensureReady([steps](const QString& stage, const QString& text) {
            if (steps)
                steps->append({stage, text});
        }),
                       ms);
    }

    QTemporaryDir tmp_;
    FakeBackend backend_;
    QProcessEnvironment env_;
    std::optional<testing::ScriptedHostDialogs> person_;
};

TEST(LocalMcpStatusTest, ACopyKeepsItsFieldsButNeverAnOldStepOrFailure)
{
    const LocalMcpStatus initial;
    EXPECT_FALSE(initial.installed || initial.running || initial.busy || initial.error || initial.url);
    EXPECT_EQ(initial.authMode, "api-verify");

    const LocalMcpStatus running = initial.copyWith({.installed = true,
                                                     .running = true,
                                                     .busy = QStringLiteral("step"),
                                                     .error = QStringLiteral("old"),
                                                     .url = QStringLiteral("http://127.0.0.1:8081/mcp"),
                                                     .authMode = QStringLiteral("jwt-key")});
    const LocalMcpStatus next = running.copyWith({});
    EXPECT_TRUE(next.installed && next.running);
    EXPECT_EQ(next.url, "http://127.0.0.1:8081/mcp");
    EXPECT_EQ(next.authMode, "jwt-key");
    EXPECT_FALSE(next.busy);
    EXPECT_FALSE(next.error);
    EXPECT_EQ(running.copyWith({.error = running.error}).error, "old");
    EXPECT_EQ(running.busy, "step");  // the original is untouched
}

TEST(LocalMcpSettingsTest, OnlyALoopbackAddressAndAFullPinAreTaken)
{
    struct Case {
        const char* json;
        LocalMcpSettings want;
        int problems;
    };
    const LocalMcpSettings defaults;
    LocalMcpSettings pinned;
    pinned.address = QStringLiteral("localhost:9000");
    pinned.repositoryUrl = QStringLiteral("https://git.example/casoru/mcp.git");
    pinned.repositoryName = QStringLiteral("casoru/mcp");
    pinned.repositoryCommit = QString(40, u'a');
    for (const Case& c : {
             Case{R"({"localMcp": {"address": "localhost:9000", "repositoryUrl": "https://git.example/casoru/mcp.git",
                    "repositoryName": "casoru/mcp", "repositoryCommit": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}})",
                  pinned, 0},
             Case{R"({"localMcp": {"address": "192.168.1.5:8081"}})", defaults, 1},
             Case{R"({"localMcp": {"address": "127.0.0.1"}})", defaults, 1},
             Case{R"({"localMcp": {"repositoryUrl": "https://user:secret@git.example/x.git"}})", defaults, 1},
             Case{R"({"localMcp": {"repositoryName": "owner/name; rm -rf ~"}})", defaults, 1},
             Case{R"({"localMcp": {"repositoryCommit": "main"}})", defaults, 1},
             Case{R"({"localMcp": 7})", defaults, 1},
         }) {
        QStringList problems;
        const AppConfig config = AppConfig::fromJson(c.json, &problems);
        EXPECT_EQ(config.localMcp, c.want) << c.json;
        EXPECT_EQ(problems.size(), c.problems) << c.json << " " << problems.join(u'|').toStdString();
        // The credentials of a refused address are never repeated.
        EXPECT_FALSE(problems.join(u' ').contains(QStringLiteral("secret"))) << c.json;
    }
}

TEST_F(LocalMcpServiceTest, AMarkLeftByAnEarlierRunClaimsNoServer)
{
    EXPECT_FALSE(LocalMcpService::isActive());
    EXPECT_FALSE(LocalMcpService::activeUrl());
    // The application ended with its server; the mark stayed behind.
    prefs().setBool(QStringLiteral("local_mcp_active"), true);
    prefs().setString(QStringLiteral("local_mcp_url"), QStringLiteral("http://127.0.0.1:8081/mcp"));
    EXPECT_FALSE(LocalMcpService::isActive());
    EXPECT_FALSE(LocalMcpService::activeUrl());
    EXPECT_TRUE(mcp().localKey().isEmpty());
    EXPECT_FALSE(LocalMcpService::isActive());
}

TEST_F(LocalMcpServiceTest, TheInstallFolderComesFromTheEnvironment)
{
    struct Case {
        QList<QPair<const char*, const char*>> vars;
        QString want;
    };
    for (const Case& c : {
             Case{{{"CASORU_MCP_DIR", "/opt/mcp/"}, {"HOME", "/home/a"}}, QStringLiteral("/opt/mcp")},
             Case{{{"HOME", "/home/a"}, {"USERPROFILE", "/users/b"}}, QStringLiteral("/home/a/.casoru/mcp")},
             Case{{{"USERPROFILE", "/users/b"}}, QStringLiteral("/users/b/.casoru/mcp")},
             Case{{}, QStringLiteral(".casoru/mcp")},
         }) {
        QProcessEnvironment env;
        for (const auto& [name, value] : c.vars)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        mcp().setEnvironment(env);
        EXPECT_EQ(mcp().installDir(), c.want);
    }
}

TEST_F(LocalMcpServiceTest, ACopyLeavesOutVersionControlEnvironmentsCachesAndLinks)
{
    const QString src = tmp_.filePath(QStringLiteral("src"));
    for (const char* file : {"requirements.txt", "src/casoru_mcp/__init__.py", ".git/HEAD", ".gitignore",
                             ".venv/bin/python", ".venvrc", "src/casoru_mcp/__pycache__/x.pyc", "docs/a.md"})
        writeFile(QDir(src).filePath(QString::fromLatin1(file)), "x");
    QFile::link(QStringLiteral("/etc/passwd"), QDir(src).filePath(QStringLiteral("docs/link")));
    // A file already there is replaced.
    writeFile(path(QStringLiteral("docs/a.md")), "old");
    ASSERT_TRUE(LocalMcpService::copyTree(src, dir()));

    QStringList copied;
    QDirIterator it(dir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        copied << QDir(dir()).relativeFilePath(it.next());
    copied.sort();
    EXPECT_EQ(
        copied,
        QStringList({"docs", "docs/a.md", "requirements.txt", "src", "src/casoru_mcp", "src/casoru_mcp/__init__.py"}));
    EXPECT_EQ(readFile(path(QStringLiteral("docs/a.md"))), "x");
    EXPECT_FALSE(LocalMcpService::copyTree(tmp_.filePath(QStringLiteral("missing")), QStringLiteral("/proc/none")));
}

// The one run on the fixed port: in a network namespace of its own, so that
// nothing else on this computer meets it and nothing here is in its way.
TEST_F(LocalMcpServiceTest, AFullRunOnTheFixedPortInstallsStartsServesAndStops)
{
    if (qEnvironmentVariableIsEmpty("CASORU_MCP_IN_NAMESPACE")) {
        if (!testing::networkIsolationAvailable())
            GTEST_SKIP() << "no network namespaces here";
        QProcess inner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CASORU_MCP_IN_NAMESPACE"), QStringLiteral("1"));
        inner.setProcessEnvironment(env);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("ip link set lo up || exit 77; exec \"$0\" \"$@\""),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=LocalMcpServiceTest."
                                    "AFullRunOnTheFixedPortInstallsStartsServesAndStops")});
        ASSERT_TRUE(inner.waitForFinished(170000));
        const QString output = QString::fromUtf8(inner.readAll());
        if (inner.exitCode() == 77)
            GTEST_SKIP() << "loopback cannot be brought up in a namespace here";
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    useAddress(LocalMcpSettings().address);
    ASSERT_EQ(mcp().endpoint(), "http://127.0.0.1:8081/mcp");

    // A working copy of the package, with what a checkout and a run leave.
    const QString src = tmp_.filePath(QStringLiteral("checkout"));
    ASSERT_TRUE(LocalMcpService::copyTree(kShipped, src));
    writeFile(src + QStringLiteral("/.git/HEAD"), "ref: refs/heads/main\n");
    writeFile(src + QStringLiteral("/.venv/planted.txt"), "x");
    writeFile(src + QStringLiteral("/src/casoru_mcp/__pycache__/planted.pyc"), "x");
    setEnv(QStringLiteral("CASORU_MCP_SRC"), src);

    Steps steps;
    ASSERT_TRUE(ensure(&steps, 150000)) << describe(steps).toStdString()
                                        << mcp().status().error.value_or(QString()).toStdString();
    EXPECT_TRUE(inOrder(steps,
                        {{"installing", QStringLiteral("Copying the MCP server from ") + src + "…"},
                         {"installing", "Creating the Python environment…"},
                         {"installing", "Installing Python dependencies (pip)…"},
                         {"starting", "Starting the local MCP server…"},
                         {"done", "Local MCP running at http://127.0.0.1:8081/mcp"}}))
        << describe(steps).toStdString();
    EXPECT_EQ(steps.last(),
              qMakePair(QStringLiteral("done"), QStringLiteral("Local MCP running at http://127.0.0.1:8081/mcp")));
    EXPECT_EQ(person_->asked(), 1);
    EXPECT_EQ(person_->titles, QStringList({"Install the local MCP server on this computer?"}));
    for (const char* left : {".git", ".venv/planted.txt", "src/casoru_mcp/__pycache__/planted.pyc"})
        EXPECT_FALSE(QFileInfo::exists(path(QString::fromLatin1(left)))) << left;
    EXPECT_TRUE(QDateTime::fromString(QString::fromUtf8(readFile(path(".venv/.deps_ok"))), Qt::ISODate).isValid());
    const LocalMcpStatus& s = mcp().status();
    EXPECT_TRUE(s.installed && s.running);
    EXPECT_EQ(s.url, "http://127.0.0.1:8081/mcp");
    EXPECT_EQ(s.authMode, "api-verify");
    EXPECT_FALSE(s.busy || s.error);
    EXPECT_TRUE(prefs().getBool("local_mcp_active").value_or(false));
    EXPECT_EQ(prefs().getString("local_mcp_url"), "http://127.0.0.1:8081/mcp");

    // The user's own client, with the key: the three tools, acting through
    // the backend with the user's bearer.
    OnDeviceMcpClient client(*LocalMcpService::activeUrl(), QStringLiteral("T"), mcp().localKey());
    ASSERT_TRUE(runSync(client.initialize(), 20000));
    QStringList names;
    for (const McpToolDef& t : runSync(client.listTools(), 20000))
        names << t.name;
    EXPECT_EQ(names, QStringList({"list_my_devices", "list_extensions", "toggle_socket"}));
    const McpToolResult off = runSync(client.callTool("toggle_socket", {{"id", "Lamp"}, {"on", false}}), 20000);
    EXPECT_EQ(off.content, "Turned off Lamp.");
    EXPECT_FALSE(off.isError);
    const QList<RecordedRequest> toggles = backend_.requestsTo("POST", "/dev/mcp/toggle");
    ASSERT_EQ(toggles.size(), 1);
    EXPECT_EQ(toggles[0].header("authorization"), "Bearer T");
    EXPECT_EQ(toggles[0].json, (Json{{"socketId", "Lamp"}, {"on", false}}));
    client.close();

    // Without the key nothing gets in, not even the health check.
    OnDeviceMcpClient stranger(mcp().endpoint(), QStringLiteral("T"));
    ScopedDebugCapture debug;
    EXPECT_FALSE(runSync(stranger.initialize(), 20000));
    EXPECT_TRUE(debug.contains("MCP HTTP 401")) << debug.lines().join(u'\n').toStdString();
    PinnedHttpClient http;
    const HttpResponse health = runSync(http.send({"GET", QUrl("http://127.0.0.1:8081/health"), {}, {}}), 20000);
    EXPECT_EQ(health.status, 401);

    const qint64 pid = mcp().serverPid();
    runSync(mcp().stop(), 10000);
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(prefs().getBool("local_mcp_active").value_or(true));
    EXPECT_FALSE(mcp().status().running);

    // A second run finds everything done and only starts the server.
    steps.clear();
    ASSERT_TRUE(ensure(&steps, 60000)) << describe(steps).toStdString();
    EXPECT_EQ(steps,
              (Steps{{"starting", "Starting the local MCP server…"},
                     {"done", "Local MCP running at http://127.0.0.1:8081/mcp"}}));
    EXPECT_EQ(person_->asked(), 1);
}

TEST_F(LocalMcpServiceTest, DenyInstallsNothingAndASecondRunMeanwhileAnswersNo)
{
    person_->answer.reset();
    std::optional<bool> first;
    spawnGuarded([this, &first]() -> QCoro::Task<> { first = co_await mcp().ensureReady(); });
    ASSERT_TRUE(waitUntil([&] { return person_->asked() == 1; }));
    EXPECT_TRUE(mcp().isPreparing());
    EXPECT_FALSE(runSync(mcp().ensureReady()));
    EXPECT_EQ(person_->asked(), 1);

    HostDialogs::instance()->answer(false);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(QFileInfo::exists(dir()));
    EXPECT_TRUE(mcp().status().error.value_or(QString()).contains(QStringLiteral("declined")));
    EXPECT_FALSE(mcp().status().busy);
    EXPECT_FALSE(mcp().isPreparing());
}

TEST_F(LocalMcpServiceTest, TheServerGetsItsEnvironmentAndNoLogLineHoldsAKey)
{
    struct Case {
        const char* name;
        QString envKey, secureKey, prefKey;
        QString wantKey;
    };
    for (const Case& c : {
             Case{"none", {}, {}, {}, {}},
             Case{"environment",
                  QStringLiteral("env-secret-1"),
                  QStringLiteral("stored"),
                  {},
                  QStringLiteral("env-secret-1")},
             Case{"secure store", {}, QStringLiteral("stored-secret-2"), {}, QStringLiteral("stored-secret-2")},
             Case{"old preference", {}, {}, QStringLiteral("pref-secret-3"), QStringLiteral("pref-secret-3")},
         }) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        prepareInstall("env > \"$CASORU_MCP_DIR/child-env.txt\"\nexec python3 \"$@\"");
        env_.remove(QStringLiteral("CASORU_JWT_KEY"));
        if (!c.envKey.isEmpty())
            env_.insert(QStringLiteral("CASORU_JWT_KEY"), c.envKey);
        mcp().setEnvironment(env_);
        secure().data().clear();
        if (!c.secureKey.isEmpty())
            secure().data()["local_mcp_jwt_key"] = c.secureKey;
        if (!c.prefKey.isEmpty())
            prefs().setString("local_mcp_jwt_key", c.prefKey);

        ScopedDebugCapture debug;
        Steps steps;
        ASSERT_TRUE(ensure(&steps, 60000))
            << describe(steps).toStdString() << mcp().status().error.value_or(QString()).toStdString();
        EXPECT_EQ(person_->asked(), 0);  // nothing to install
        EXPECT_TRUE(LocalMcpService::isActive());
        EXPECT_EQ(LocalMcpService::activeUrl(), mcp().endpoint());
        prefs().setString(QStringLiteral("local_mcp_url"), QString());
        EXPECT_EQ(LocalMcpService::activeUrl(), mcp().endpoint());
        QMap<QString, QString> child;
        for (const QString& line : QString::fromUtf8(readFile(path("child-env.txt"))).split(u'\n')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                child.insert(line.left(eq), line.mid(eq + 1));
        }
        QUrl address;
        address.setAuthority(appConfig().localMcp.address);
        EXPECT_EQ(child.value("CASORU_API_BASE"), backend_.baseUrl());
        EXPECT_EQ(child.value("MCP_HOST"), "127.0.0.1");
        EXPECT_EQ(child.value("MCP_PORT"), QString::number(address.port()));
        EXPECT_EQ(child.value("MCP_PUBLIC_URL"), "http://" + appConfig().localMcp.address);
        EXPECT_EQ(child.value("PYTHONPATH"), path("src"));
        EXPECT_EQ(child.value("PYTHONUNBUFFERED"), "1");
        EXPECT_EQ(child.value("CASORU_MCP_KEY"), mcp().localKey());
        EXPECT_GE(mcp().localKey().size(), 32);
        EXPECT_EQ(child.contains("CASORU_JWT_KEY"), !c.wantKey.isEmpty());
        EXPECT_EQ(child.value("CASORU_JWT_KEY"), c.wantKey);
        EXPECT_EQ(mcp().status().authMode, c.wantKey.isEmpty() ? "api-verify" : "jwt-key");
        EXPECT_TRUE(debug.contains(c.wantKey.isEmpty()
                                       ? "[LocalMCP] No local JWT key — MCP will verify tokens via /Account/whoami "
                                         "(standard loopback mode)."
                                       : "[LocalMCP] Starting with local JWT key (dev/isolated-LAN mode)."));
        // The secret left the plain preferences file for the secure store.
        EXPECT_FALSE(prefs().contains("local_mcp_jwt_key"));
        if (!c.prefKey.isEmpty()) {
            EXPECT_EQ(secure().data().value("local_mcp_jwt_key"), c.prefKey);
        }

        if (!c.wantKey.isEmpty()) {
            // The server takes a token signed with that key and no other.
            OnDeviceMcpClient good(mcp().endpoint(), signedJwt(c.wantKey.toUtf8(), {{"sub", "u1"}}), mcp().localKey());
            EXPECT_TRUE(runSync(good.initialize(), 20000));
            OnDeviceMcpClient forged(mcp().endpoint(), testing::jwt({{"sub", "u1"}}), mcp().localKey());
            EXPECT_FALSE(runSync(forged.initialize(), 20000));
            OnDeviceMcpClient expired(mcp().endpoint(), signedJwt(c.wantKey.toUtf8(), {{"sub", "u1"}, {"exp", 1000}}),
                                      mcp().localKey());
            EXPECT_FALSE(runSync(expired.initialize(), 20000));
        } else {
            // The backend vouches for the bearer.
            OnDeviceMcpClient good(mcp().endpoint(), QStringLiteral("T"), mcp().localKey());
            EXPECT_TRUE(runSync(good.initialize(), 20000));
            OnDeviceMcpClient unknown(mcp().endpoint(), QStringLiteral("nobody"), mcp().localKey());
            EXPECT_FALSE(runSync(unknown.initialize(), 20000));
        }
        const QString key = mcp().localKey();
        const qint64 pid = mcp().serverPid();
        runSync(mcp().stop(), 10000);
        EXPECT_TRUE(processGone(pid));
        EXPECT_FALSE(prefs().getBool("local_mcp_active").value_or(true));
        EXPECT_TRUE(mcp().localKey().isEmpty());
        for (const QString& line : debug.lines()) {
            EXPECT_FALSE(line.contains(key)) << line.toStdString();
            if (!c.wantKey.isEmpty()) {
                EXPECT_FALSE(line.contains(c.wantKey)) << line.toStdString();
            }
        }
    }
}

TEST_F(LocalMcpServiceTest, RequestsWithoutTheKeyOrWithBrokenJsonAreRefused)
{
    prepareInstall("exec python3 \"$@\"");
    ASSERT_TRUE(ensure(nullptr, 60000)) << mcp().status().error.value_or(QString()).toStdString();
    const QString base = QStringLiteral("http://") + appConfig().localMcp.address;
    const QByteArray key = mcp().localKey().toUtf8();
    struct Case {
        const char* what;
        QByteArray method, route, body;
        HttpHeaders headers;
        int status;
        int rpcCode;
    };
    PinnedHttpClient http;
    for (const Case& c : {
             Case{"no key",
                  "POST",
                  "/mcp",
                  R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
                  {{"Authorization", "Bearer T"}},
                  401,
                  0},
             Case{"wrong key", "GET", "/health", {}, {{"X-Casoru-Mcp-Key", key + "x"}}, 401, 0},
             Case{"key", "GET", "/health", {}, {{"X-Casoru-Mcp-Key", key}}, 200, 0},
             Case{"broken JSON",
                  "POST",
                  "/mcp",
                  "{\"jsonrpc\": ",
                  {{"X-Casoru-Mcp-Key", key}, {"Authorization", "Bearer T"}},
                  400,
                  -32700},
             Case{"no bearer",
                  "POST",
                  "/mcp",
                  R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
                  {{"X-Casoru-Mcp-Key", key}},
                  401,
                  -32001},
             Case{"no session",
                  "POST",
                  "/mcp",
                  R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
                  {{"X-Casoru-Mcp-Key", key}, {"Authorization", "Bearer T"}},
                  400,
                  -32000},
         }) {
        HttpRequest request{c.method, QUrl(base + QString::fromLatin1(c.route)), c.headers, {}};
        if (c.method == "POST") {
            request.body = c.body;
            request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        }
        const HttpResponse answer = runSync(http.send(request), 20000);
        EXPECT_EQ(answer.status, c.status) << c.what << " " << answer.body.toStdString();
        if (c.rpcCode != 0) {
            const Json body = Json::parse(answer.body.toStdString(), nullptr, false);
            EXPECT_EQ(body["error"].value("code", 0), c.rpcCode) << c.what << " " << answer.body.toStdString();
        }
    }
    // The server runs on after all of them.
    OnDeviceMcpClient client(mcp().endpoint(), QStringLiteral("T"), mcp().localKey());
    EXPECT_TRUE(runSync(client.initialize(), 20000));
}

TEST_F(LocalMcpServiceTest, AServerThatEndsOnItsOwnSaysHowUnlessItWasClean)
{
    for (const auto& [code, error] :
         {std::pair{3, std::optional<QString>("Local MCP exited (3).")}, std::pair{0, std::optional<QString>()}}) {
        SCOPED_TRACE(code);
        QDir(dir()).removeRecursively();
        prepareInstall("exit " + QByteArray::number(code));
        EXPECT_FALSE(ensure(nullptr, 20000));
        EXPECT_FALSE(mcp().status().running);
        EXPECT_EQ(mcp().status().error, error);
        EXPECT_FALSE(mcp().status().busy);
        EXPECT_FALSE(prefs().getBool("local_mcp_active").value_or(false));
        EXPECT_EQ(mcp().serverPid(), 0);
    }
}

TEST_F(LocalMcpServiceTest, AServerThatNeverAnswersIsEndedAfterThirtyProbes)
{
    // The port takes each request and never says a word, so every probe is
    // counted and ends at its own time limit.
    QTcpServer mute;
    QUrl address;
    address.setAuthority(appConfig().localMcp.address);
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, static_cast<quint16>(address.port())));
    int probes = 0;
    QObject::connect(&mute, &QTcpServer::newConnection, &mute, [&] {
        while (QTcpSocket* socket = mute.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &probes] {
                if (socket->readAll().startsWith("GET /health "))
                    ++probes;
            });
        }
    });
    prepareInstall("exec sleep 60");
    testing::VirtualClock clock;
    std::optional<bool> started;
    Steps steps;
    spawnGuarded([this, &started, &steps]() -> QCoro::Task<> {
        started = co_await mcp().startServer([&steps](const QString& stage, const QString& text) {
            steps.append({stage, text});
        });
    });
    const qint64 begun = clock.monotonicMs();
    qint64 pid = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (pid == 0)
                pid = mcp().serverPid();
            if (!started)
                clock.advance(100);
            return started.has_value();
        },
        30000));
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(*started);
    // One look before the start, then thirty probes, each waiting out its
    // limit: the time says how many there were. On a busy machine the last
    // probe can be given up before its request reached the mute server.
    waitUntil([&] { return probes >= 1 + 30; }, 2000);
    EXPECT_GE(probes, 30);
    EXPECT_LE(probes, 1 + 30);
    EXPECT_GE(clock.monotonicMs() - begun, 31 * LocalMcpService::kProbeTimeoutMs + 29 * 500);
    EXPECT_EQ(
        steps,
        (Steps{{"error", "Local MCP did not start (port " + QString::number(address.port()) + " never answered)."}}));
    EXPECT_EQ(mcp().status().error, "Local MCP did not start.");
    EXPECT_FALSE(mcp().status().running);
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(prefs().getBool("local_mcp_active").value_or(false));
}

TEST_F(LocalMcpServiceTest, AnotherProgramOnThePortIsNeverTakenForOurs)
{
    // It even claims to be ours.
    QTcpServer impostor;
    QUrl address;
    address.setAuthority(appConfig().localMcp.address);
    ASSERT_TRUE(impostor.listen(QHostAddress::LocalHost, static_cast<quint16>(address.port())));
    QObject::connect(&impostor, &QTcpServer::newConnection, &impostor, [&impostor] {
        QTcpSocket* socket = impostor.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            const QByteArray body = R"({"ok":true,"service":"casoru_mcp"})";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    prepareInstall("touch \"$CASORU_MCP_DIR/started\"\nexec sleep 60");
    prefs().setBool("local_mcp_active", false);

    Steps steps;
    EXPECT_FALSE(ensure(&steps, 20000));
    const QString busy = "Port " + QString::number(address.port()) + " is used by another program.";
    EXPECT_EQ(mcp().status().error, busy);
    EXPECT_TRUE(inOrder(steps, {{"error", busy}})) << describe(steps).toStdString();
    EXPECT_FALSE(mcp().status().running);
    EXPECT_FALSE(LocalMcpService::isActive());
    EXPECT_FALSE(QFileInfo::exists(path("started")));
}

TEST_F(LocalMcpServiceTest, FoldersItDidNotMakeAreNeverDeleted)
{
    struct Case {
        const char* name;
        QString dir;
        QString errorPart;
    };
    writeFile(path("notes.txt"), "mine");
    for (const Case& c : {
             Case{"foreign files", dir(), QStringLiteral("holds files that CaSORU did not put there")},
             Case{"relative", QStringLiteral("relative/mcp"), QStringLiteral("must be a full path")},
         }) {
        SCOPED_TRACE(c.name);
        setEnv(QStringLiteral("CASORU_MCP_DIR"), c.dir);
        Steps steps;
        EXPECT_FALSE(ensure(&steps));
        EXPECT_TRUE(mcp().status().error.value_or(QString()).contains(c.errorPart))
            << mcp().status().error.value_or(QString()).toStdString();
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.last().first, "needs_install");
    }
    EXPECT_EQ(readFile(path("notes.txt")), "mine");
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative"))));
}

TEST_F(LocalMcpServiceTest, AHalfFilledFolderOfOursIsRedoneFromTheShippedCopy)
{
    // What an earlier attempt left: our mark, no package.
    writeFile(path(LocalMcpService::kOwnMarker), "2026-01-01T00:00:00Z\n");
    writeFile(path("src/stale.py"), "x");
    setEnv(QStringLiteral("PATH"), pathWith({}));
    Steps steps;
    EXPECT_FALSE(ensure(&steps));
    EXPECT_FALSE(QFileInfo::exists(path("src/stale.py")));
    EXPECT_EQ(readFile(path("src/casoru_mcp/server.py")), readFile(kShipped + "/src/casoru_mcp/server.py"));
    EXPECT_FALSE(readFile(path("src/casoru_mcp/server.py")).isEmpty());
    EXPECT_TRUE(mcp().status().installed);
    // With no Python on this computer the run stops there.
    const QString noPython =
        QStringLiteral("Python 3 is not installed on this computer — install it to run the local MCP.");
    EXPECT_EQ(mcp().status().error, noPython);
    EXPECT_EQ(steps.last(), qMakePair(QStringLiteral("needs_install"), noPython));
    EXPECT_TRUE(inOrder(steps,
                        {{"installing", "Copying the MCP server from " + kShipped + "…"},
                         {"installing", "Creating the Python environment…"}}));
}

TEST_F(LocalMcpServiceTest, ARepositoryIsTakenOnlyAtItsPinnedCommit)
{
    // A bare repository of the package, as a git server would hold it.
    const QString work = tmp_.filePath(QStringLiteral("work"));
    ASSERT_TRUE(LocalMcpService::copyTree(kShipped, work));
    const QString bare = tmp_.filePath(QStringLiteral("mcp.git"));
    auto git = [](const QStringList& args, const QString& in = {}) {
        QProcess p;
        p.setWorkingDirectory(in);
        p.start(QStringLiteral("git"),
                QStringList{"-c", "user.name=t", "-c", "user.email=t@x", "-c", "init.defaultBranch=main"} + args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    git({"init", "-q"}, work);
    git({"add", "-A"}, work);
    git({"commit", "-q", "-m", "package"}, work);
    const QString commit = git({"rev-parse", "HEAD"}, work);
    ASSERT_EQ(commit.size(), 40);
    git({"clone", "-q", "--bare", work, bare});
    // git alone: no gh, no python.
    setEnv(QStringLiteral("PATH"), pathWith({QStringLiteral("git")}));

    const QString url = QUrl::fromLocalFile(bare).toString();
    for (const auto& [pin, fetched] : {std::pair{commit, true}, std::pair{QString(40, u'b'), false}}) {
        SCOPED_TRACE(fetched);
        QDir(dir()).removeRecursively();
        useAddress(appConfig().localMcp.address, [&](AppConfig& c) {
            c.localMcp.repositoryUrl = url;
            c.localMcp.repositoryName = QStringLiteral("casoru/mcp");
            c.localMcp.repositoryCommit = pin;
        });
        Steps steps;
        EXPECT_FALSE(ensure(&steps));  // no python here either way
        EXPECT_TRUE(inOrder(steps, {{"installing", "Downloading the CaSORU MCP server…"}}));
        EXPECT_EQ(mcp().isInstalled(), fetched);
        if (fetched) {
            EXPECT_EQ(git({"rev-parse", "HEAD"}, dir()), commit);
            EXPECT_TRUE(mcp().status().error.value_or(QString()).startsWith("Python 3 is not installed"));
        } else {
            const QString message = "Could not download the MCP server (private repo). Authorize git on this "
                                    "computer (`gh auth login`) or clone it manually: git clone " +
                url + " " + dir();
            EXPECT_EQ(mcp().status().error, message);
            EXPECT_EQ(steps.last(), qMakePair(QStringLiteral("needs_install"), message));
        }
    }
}

TEST_F(LocalMcpServiceTest, AFailedPipLeavesItsCodeAndNoMark)
{
    prepareInstall("exit 1", false);
    Steps steps;
    EXPECT_FALSE(ensure(&steps));
    EXPECT_EQ(mcp().status().error, "pip install failed (exit 1) — check internet.");
    EXPECT_FALSE(mcp().status().busy);
    EXPECT_FALSE(QFileInfo::exists(path(".venv/.deps_ok")));
    EXPECT_TRUE(inOrder(steps, {{"installing", "Installing Python dependencies (pip)…"}}));
    EXPECT_NE(steps.last().first, "starting");
}

TEST_F(LocalMcpServiceTest, ADeviceControlTurnOfTheLocalProviderPreparesTheServerFirst)
{
    person_->answer = false;
    EXPECT_FALSE(runSync(LocalMcpToolLoop::instance().askLocal(QStringLiteral("turn off the lamp"), true)));
    EXPECT_EQ(person_->titles, QStringList({"Install the local MCP server on this computer?"}));
    // A turn that cannot use devices leaves it alone.
    EXPECT_FALSE(runSync(LocalMcpToolLoop::instance().tryAsk(QStringLiteral("hello"))));
    EXPECT_EQ(person_->asked(), 1);
}

}  // namespace
}  // namespace casoru
