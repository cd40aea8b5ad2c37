// Backend discovery of the AI host against a loopback engine, fake programs
// on a PATH of their own and model folders under a temporary home; and the
// in-app model inventory over real files and links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/edge_inventory_probe.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/local_ai/local_ai_path_provider.h"
#include "app/local_ai/model_manager.h"
#include "app/platform/app_paths.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using testing::FakeEngineReply;
using testing::FakeEngineServer;
using testing::runSync;
using testing::waitUntil;
using Json = HostDiscovery::Json;

void writeFile(const QString& path, qint64 size, bool executable = false, const QByteArray& text = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    if (!text.isEmpty())
        f.write(text);
    else
        f.resize(size);
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void writeScript(const QString& path, const QByteArray& body)
{
    writeFile(path, 0, true, "#!/bin/sh\n" + body + "\n");
}

// Folder permissions as an ordinary user meets them, also when the tests
// run as root: the calling thread sets aside the capabilities that bypass
// them for its own length (they stay permitted, so they come back).
class FolderPermissionsApply {
public:
    FolderPermissionsApply()
    {
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FolderPermissionsApply()
    {
        if (active_)
            syscall(SYS_capset, &header_, saved_);
    }
    FolderPermissionsApply(const FolderPermissionsApply&) = delete;
    FolderPermissionsApply& operator=(const FolderPermissionsApply&) = delete;
    bool active() const { return active_ || getuid() != 0; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

template <typename T>
QCoro::Task<> storeInto(QCoro::Task<T> task, std::optional<T>* out)
{
    *out = co_await std::move(task);
}

class HostDiscoveryTest : public testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        savedPath_ = qgetenv("PATH");
        qputenv("HOME", home_.path().toUtf8());
        qputenv("PATH", bin().toUtf8());
        for (const char* name : {"CLAUDE_CODE_OAUTH_TOKEN", "CLAUDE_CONFIG_DIR", "OPENAI_API_KEY", "CODEX_HOME",
                                 "LOCALAPPDATA", "USERPROFILE"})
            qunsetenv(name);
        QDir().mkpath(bin());
        setLocalEngineBases({ollama_.baseUrl(), lmstudio_.baseUrl()});
        discovery_.setPocketsphinxModelDir(home_.filePath(QStringLiteral("no-pocketsphinx")));
        discovery_.setCatalogLoader([this]() -> QCoro::Task<QList<ModelEntry>> {
            ++catalogLoads_;
            co_return QList<ModelEntry>(catalog_);
        });
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome_);
        qputenv("PATH", savedPath_);
        setLocalEngineBases({});
        ServiceRegistry::current().reset<ExecutableFinder>();
        CoreFixture::TearDown();
    }

    QString bin() const { return home_.filePath(QStringLiteral("bin")); }
    QString modelDir() const { return LocalAiPathProvider::modelFilesDir(); }
    QList<Json> discover() { return runSync(discovery_.discover()); }
    static QStringList ids(const QList<Json>& records)
    {
        QStringList out;
        for (const Json& r : records)
            out.append(QString::fromStdString(r["id"].get<std::string>()));
        return out;
    }
    static ModelEntry chatEntry(const QString& id, const QString& url)
    {
        ModelEntry e;
        e.id = id;
        e.name = id.toUpper();
        e.tasks = {ModelTask::chat};
        e.modalities = {ModelModality::text};
        e.url = url;
        return e;
    }

    QTemporaryDir home_;
    QByteArray savedHome_, savedPath_;
    FakeEngineServer ollama_, lmstudio_;
    HostDiscovery discovery_;
    QList<ModelEntry> catalog_;
    int catalogLoads_ = 0;
};

TEST(LocalEngineBasesTest, OnlyLoopbackHttpBasesAreTaken)
{
    QStringList problems;
    const LocalEngineBases own = readLocalEngineBases(
        R"({"ollamaBaseUrl": "http://127.0.0.1:5000/", "lmStudioBaseUrl": "http://localhost:5001"})", &problems);
    EXPECT_EQ(own, (LocalEngineBases{"http://127.0.0.1:5000", "http://localhost:5001"}));
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(readLocalEngineBases("{}"), LocalEngineBases{});
    for (const char* bad :
         {R"({"ollamaBaseUrl": "http://engine.example:11434"})", R"({"ollamaBaseUrl": "https://127.0.0.1:1"})",
          R"({"ollamaBaseUrl": "http://127.0.0.1"})", R"({"ollamaBaseUrl": "http://127.0.0.1:1/x"})",
          R"({"ollamaBaseUrl": "http://u:p@127.0.0.1:1"})", R"({"ollamaBaseUrl": 7})"}) {
        problems.clear();
        EXPECT_EQ(readLocalEngineBases(bad, &problems), LocalEngineBases{}) << bad;
        EXPECT_EQ(problems.size(), 1) << bad;
    }
}

TEST_F(HostDiscoveryTest, ProbeReadsEachEnginesListAndTurnsEveryFailureIntoNone)
{
    struct Case {
        const char* id;
        FakeEngineReply reply;
        std::optional<QStringList> models;
    };
    const QByteArray deep = QByteArray(200, '[') + QByteArray(200, ']');
    // Well-formed, but longer than any model list.
    const QByteArray huge = R"({"models": [], "pad": ")" + QByteArray(HostDiscovery::kMaxProbeBody, 'x') + R"("})";
    const Case cases[] = {
        {"ollama", {200, R"({"models": []})"}, QStringList{}},
        {"ollama", {200, R"({"models": [{"name": "a"}, {"model": "x"}, 7]})"}, QStringList{"a", "", "7"}},
        {"ollama", {404, R"({"models": []})"}, std::nullopt},
        {"ollama", {200, "not json"}, std::nullopt},
        {"ollama", {200, deep}, std::nullopt},
        {"ollama", {200, huge}, std::nullopt},
        {"lmstudio", {200, R"({"data":[{"id":"a"},"b",{}]})"}, QStringList{"a", "b", ""}},
        {"lmstudio", {200, R"({"models":[{"name":"n"}]})"}, QStringList{}},
        {"lmstudio", {200, R"([1,2])"}, QStringList{}},
    };
    for (const Case& c : cases) {
        FakeEngineServer& server = QLatin1String(c.id) == QLatin1String("ollama") ? ollama_ : lmstudio_;
        const LocalEngine engine = *HostDiscovery::engine(QLatin1String(c.id));
        server.script("GET", engine.probeUrl.path().toUtf8(), c.reply);
        EXPECT_EQ(runSync(discovery_.probe(engine.id, engine.probeUrl)), c.models)
            << c.id << " " << c.reply.body.left(40).toStdString();
    }
}

TEST_F(HostDiscoveryTest, SilentOrEndlessEnginesAreGivenUpAfterTwoSecondsAndDiscoveryGoesOn)
{
    testing::VirtualClock clock;
    ollama_.script("GET", "/api/tags", FakeEngineReply::silence());
    // An answer that starts and never ends.
    FakeEngineReply endless{200, {}};
    endless.pieces = {R"({"data": [)"};
    for (int i = 0; i < 1000; ++i)
        endless.pieces.append(R"("m", )");
    endless.gapMs = 10;
    lmstudio_.script("GET", "/v1/models", endless);
    prefs().setBool(QStringLiteral("ai_host_serve_llm"), true);
    const qint64 start = clock.nowMs();
    std::optional<QList<Json>> records;
    QCoro::Task<> run = storeInto(discovery_.discover(), &records);
    ASSERT_TRUE(waitUntil([&] { return ollama_.requestsTo("/api/tags") == 1; }));
    clock.advance(1999);
    EXPECT_EQ(lmstudio_.requestsTo("/v1/models"), 0);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return lmstudio_.requestsTo("/v1/models") == 1; }));
    clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return records.has_value(); }));
    EXPECT_EQ(clock.nowMs() - start, 4000);
    EXPECT_TRUE(records->isEmpty());
}

TEST_F(HostDiscoveryTest, EnginesAnswerOnlyWhenUpAndServingOffLeavesTheEdgeRecordAlone)
{
    ollama_.script("GET", "/api/tags", {404, "{}"});
    lmstudio_.models = {"m1"};
    EXPECT_EQ(runSync(discovery_.probeLocalEngines()), QStringList{"lmstudio"});

    ollama_.script("GET", "/api/tags", {200, R"({"models": []})"});
    EXPECT_EQ(ids(discover()), (QStringList{"ollama", "lmstudio"}));

    writeFile(QDir(modelDir()).filePath("gemma.task"), 2 * 1048576);
    catalog_ = {chatEntry("gemma", "https://hub.example/r/gemma.task?download=1")};
    prefs().setBool(QStringLiteral("ai_host_serve_llm"), false);
    const QList<Json> only = discover();
    ASSERT_EQ(ids(only), QStringList{"edge"});
    EXPECT_EQ(only[0]["caps"]["llm"], true);
    EXPECT_EQ(only[0]["models"], Json::parse(R"(["gemma"])"));
}

TEST_F(HostDiscoveryTest, RecordsKeepTheirKeyOrder)
{
    EXPECT_EQ(HostDiscovery::engineRecord("ollama", "engine", "running", {"demo:latest"}, true).dump(),
              R"({"id":"ollama","kind":"engine","status":"running","models":["demo:latest"],)"
              R"("caps":{"llm":true,"stt":false,"tts":false},"tools":true,"vision":false,"stream":false})");
    EXPECT_EQ(HostDiscovery::sttRecord("whisper", "running", {"ggml-small.bin"}, {"en"}).dump(),
              R"({"id":"whisper","kind":"stt","status":"running","models":["ggml-small.bin"],"languages":["en"],)"
              R"("caps":{"llm":false,"stt":true,"tts":false},"tools":false,"vision":false,"stream":false})");

    writeScript(bin() + "/espeak-ng", "exit 0");
    prefs().setBool(QStringLiteral("ai_host_serve_llm"), false);
    prefs().setBool(QStringLiteral("ai_host_serve_tts"), true);
    const QList<Json> records = discover();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(
        records[0].dump(),
        R"({"id":"espeak-ng","kind":"tts","status":"running","models":[],"voices":[],"languages":["en"],)"
        R"("online":false,"caps":{"llm":false,"stt":false,"tts":true},"tools":false,"vision":false,"stream":false})");
    EXPECT_EQ(discovery_.ttsEngine(), "espeak-ng");
}

TEST_F(HostDiscoveryTest, FindersTryPathThenCandidatesThenEditorFoldersInTextOrder)
{
    const QString h = home_.path();
    // Candidates only.
    writeScript(h + "/.local/bin/codex", "exit 0");
    EXPECT_EQ(runSync(ExecutableFinder::instance().findCodexBin()), h + "/.local/bin/codex");
    // PATH goes before the candidates (a fresh finder: the first is remembered).
    writeScript(bin() + "/whisper-cli", "exit 0");
    writeScript(h + "/whisper.cpp/build/bin/whisper-cli", "exit 0");
    EXPECT_EQ(runSync(ExecutableFinder::instance().findWhisperBin()), bin() + "/whisper-cli");
    // A file that cannot be run is no program.
    writeFile(h + "/.local/bin/edge-tts", 10);
    EXPECT_EQ(runSync(ExecutableFinder::instance().findEdgeTtsBin()), std::nullopt);

    for (const char* version : {"1.0.9", "1.0.10"})
        writeScript(h + "/.vscode/extensions/anthropic.claude-code-" + version + "/resources/native-binary/claude",
                    "exit 0");
    EXPECT_EQ(ExecutableFinder::claudeFromEditorExtensions(h),
              h + "/.vscode/extensions/anthropic.claude-code-1.0.9/resources/native-binary/claude");
}

TEST_F(HostDiscoveryTest, ARememberedFinderSearchesOnceUntilForgotten)
{
    ExecutableFinder& finder = ExecutableFinder::instance();
    std::optional<std::optional<QString>> a, b;
    QCoro::Task<> first = storeInto(finder.findCodexBin(), &a);
    QCoro::Task<> second = storeInto(finder.findCodexBin(), &b);
    ASSERT_TRUE(waitUntil([&] { return a && b; }));
    EXPECT_EQ(*a, std::nullopt);
    EXPECT_EQ(finder.searches(), 1);

    writeScript(bin() + "/codex", "exit 0");
    EXPECT_EQ(runSync(finder.findCodexBin()), std::nullopt);
    finder.forget(ExecutableFinder::Tool::codex);
    EXPECT_EQ(runSync(finder.findCodexBin()), bin() + "/codex");
    EXPECT_EQ(finder.searches(), 2);
}

TEST_F(HostDiscoveryTest, SignInCountsOnlyTheVariableOrTheFile)
{
    const QString h = home_.path();
    QProcessEnvironment env;
    env.insert("HOME", h);
    env.insert("CODEX_HOME", "");
    EXPECT_FALSE(ExecutableFinder::codexLoggedIn(env));
    writeFile(h + "/.codex/auth.json", 1);
    EXPECT_TRUE(ExecutableFinder::codexLoggedIn(env));

    EXPECT_FALSE(ExecutableFinder::claudeLoggedIn(env));
    env.insert("CLAUDE_CODE_OAUTH_TOKEN", "t");
    EXPECT_TRUE(ExecutableFinder::claudeLoggedIn(env));

    writeScript(bin() + "/claude", "exit 0");
    qputenv("CLAUDE_CODE_OAUTH_TOKEN", "t");
    const QList<Json> agents = runSync(discovery_.discoverCliAgents());
    qunsetenv("CLAUDE_CODE_OAUTH_TOKEN");
    ASSERT_EQ(agents.size(), 1);
    EXPECT_EQ(agents[0]["status"], "loggedin");
    EXPECT_EQ(agents[0]["models"], Json::parse(R"(["claude"])"));
}

TEST_F(HostDiscoveryTest, EdgeTtsVoicesAreFilteredCappedAndAskedOnce)
{
    // A folder with a space and ";" in its name: run as one program.
    const QString dir = home_.filePath("odd dir;x");
    // Noise first: a header, a blank line, tokens that are no neural voice.
    QByteArray body = "echo 'Name  Gender'; echo; echo 'xx-bad'; echo 'en-US-Plain Female'\n"
                      "echo '   fr-FR-DeniseNeural   Female'\n"
                      "i=0\nwhile [ $i -lt 400 ]; do echo \"en-US-Voice${i}Neural   Female\"; i=$((i+1)); done";
    writeScript(dir + "/edge-tts", body);
    qputenv("PATH", (dir + ":" + bin()).toUtf8());
    const QStringList voices = runSync(discovery_.edgeTtsVoices(), 10000);
    ASSERT_EQ(voices.size(), 120);
    EXPECT_EQ(voices.mid(0, 2), (QStringList{"fr-FR-DeniseNeural", "en-US-Voice0Neural"}));
    EXPECT_EQ(voices.last(), "en-US-Voice118Neural");

    prefs().setBool(QStringLiteral("ai_host_serve_llm"), false);
    prefs().setBool(QStringLiteral("ai_host_serve_tts"), true);
    const QList<Json> records = discover();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]["languages"], Json::parse(R"(["en-US","fr-FR"])")) << records[0].dump();
    EXPECT_EQ(records[0]["online"], true);
    EXPECT_EQ(discovery_.voiceListRuns(), 1);
}

TEST_F(HostDiscoveryTest, AFailingVoiceListStaysEmptyForTheRun)
{
    writeScript(bin() + "/edge-tts", "echo 'en-US-AriaNeural'; exit 1");
    EXPECT_TRUE(runSync(discovery_.edgeTtsVoices(), 10000).isEmpty());
    EXPECT_TRUE(runSync(discovery_.edgeTtsVoices(), 10000).isEmpty());
    EXPECT_EQ(discovery_.voiceListRuns(), 1);
}

TEST_F(HostDiscoveryTest, WhisperNeedsAMultilingualModelAndPrefersByNameBeforeFolder)
{
    const QString first = home_.filePath("whisper.cpp/models");
    const QString second = QDir(AppPaths::supportDir()).filePath("whisper_models");
    writeFile(first + "/ggml-base.en.bin", 10);
    EXPECT_EQ(HostDiscovery::findWhisperModel(), std::nullopt);
    EXPECT_EQ(HostDiscovery::whisperInventory().languages, QStringList{"en"});

    writeScript(bin() + "/whisper-cli", "exit 0");
    prefs().setBool(QStringLiteral("ai_host_serve_llm"), false);
    prefs().setBool(QStringLiteral("ai_host_serve_stt"), true);
    EXPECT_TRUE(discover().isEmpty());

    writeFile(first + "/ggml-tiny.bin", 10);
    writeFile(second + "/ggml-small.bin", 10);
    EXPECT_EQ(HostDiscovery::findWhisperModel(), second + "/ggml-small.bin");
    const QList<Json> records = discover();
    ASSERT_EQ(ids(records), QStringList{"whisper"});
    EXPECT_EQ(records[0]["models"], Json::parse(R"(["ggml-base.en.bin","ggml-small.bin","ggml-tiny.bin"])"));
    EXPECT_EQ(records[0]["languages"].size(), 18u);
}

TEST_F(HostDiscoveryTest, AnUnreadableModelFolderLeavesWhisperOutAndTheRestListed)
{
    FolderPermissionsApply permissions;
    if (!permissions.active())
        GTEST_SKIP() << "root reads every folder, and its capabilities cannot be set aside here";
    const QString first = home_.filePath("whisper.cpp/models");
    writeFile(first + "/ggml-custom.bin", 10);
    QFile::setPermissions(first, QFile::WriteOwner);
    writeScript(bin() + "/whisper-cli", "exit 0");
    lmstudio_.models = {"a"};
    ollama_.script("GET", "/api/tags", {404, "{}"});
    prefs().setBool(QStringLiteral("ai_host_serve_stt"), true);
    const QList<Json> records = discover();
    QFile::setPermissions(first, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ids(records), QStringList{"lmstudio"});
}

TEST_F(HostDiscoveryTest, PocketsphinxStandsInWhenNoWhisperRecordIsMade)
{
    QDir().mkpath(home_.filePath("ps"));
    discovery_.setPocketsphinxModelDir(home_.filePath("ps"));
    prefs().setBool(QStringLiteral("ai_host_serve_llm"), false);
    prefs().setBool(QStringLiteral("ai_host_serve_stt"), true);
    const QList<Json> records = discover();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].dump(), HostDiscovery::sttRecord("pocketsphinx", "running", {}, {"en"}).dump());
}

class EdgeInventoryTest : public HostDiscoveryTest {};

TEST_F(EdgeInventoryTest, OnlyRegularFilesAboveOneMebibyteCountAndALaterFolderWins)
{
    const QString a = modelDir();
    const QString b = QDir(AppPaths::supportDir()).filePath(QLatin1String(ModelManager::kRuntimeSubfolder));
    writeFile(a + "/exact.task", 1048576);
    writeFile(a + "/above.task", 1048577);
    writeFile(a + "/twice.task", 2000000);
    writeFile(b + "/twice.task", 3000000);
    writeFile(home_.filePath("elsewhere.task"), 2000000);
    ASSERT_TRUE(QFile::link(home_.filePath("elsewhere.task"), a + "/linked.task"));
    QDir().mkpath(a + "/folder.task");

    const QMap<QString, qint64> sizes = EdgeInventoryProbe::installedSizes();
    EXPECT_EQ(sizes.keys(), (QStringList{"above.task", "twice.task"}));
    EXPECT_EQ(sizes.value("twice.task"), 3000000);
    EXPECT_EQ(EdgeInventoryProbe::candidateDirs().count(a), 1);

    // A folder that cannot be read adds nothing; the others still count.
    FolderPermissionsApply permissions;
    if (!permissions.active())
        return;
    QFile::setPermissions(b, QFile::WriteOwner);
    const QMap<QString, qint64> without = EdgeInventoryProbe::installedSizes();
    QFile::setPermissions(b, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(without.value("twice.task"), 2000000);
    EXPECT_TRUE(without.contains("above.task"));
}

TEST_F(EdgeInventoryTest, ChatModelsMatchTheCatalogOnlyWhenALargeFileExists)
{
    catalog_ = {chatEntry("gemma", "https://hub.example/gemma.task")};
    EXPECT_TRUE(runSync(discovery_.discoverEdgeBackend()) == std::nullopt);
    EXPECT_EQ(catalogLoads_, 0);

    ModelEntry platform = chatEntry("engine", "https://hub.example/engine.task");
    platform.modelType = CatalogModelType::platform;
    ModelEntry embed = chatEntry("embed", "https://hub.example/embed.task");
    embed.tasks = {ModelTask::stt};
    ModelEntry slash = chatEntry("slash", "https://hub.example/dir/");
    catalog_ = {chatEntry("gemma", "https://hub.example/gemma.task"), platform, embed, slash};
    for (const char* name : {"gemma.task", "engine.task", "embed.task", "dir", "slash"})
        writeFile(QDir(modelDir()).filePath(name), 2 * 1048576);
    const QList<EdgeInstalledModel> models =
        runSync(EdgeInventoryProbe::installedChatModels([this]() -> QCoro::Task<QList<ModelEntry>> {
            ++catalogLoads_;
            co_return QList<ModelEntry>(catalog_);
        }));
    EXPECT_EQ(models, (QList<EdgeInstalledModel>{{"gemma", "GEMMA"}}));
    EXPECT_EQ(catalogLoads_, 1);
    EXPECT_TRUE(EdgeInventoryProbe::isInstalledOnDisk(chatEntry("gemma", "https://hub.example/gemma.task")));
    EXPECT_EQ(EdgeInventoryProbe::filenameFor(slash), "");
    EXPECT_EQ(EdgeInventoryProbe::filenameFor(chatEntry("bare", "")), "bare");
}

}  // namespace
}  // namespace casoru
