// This computer's model inventory and the in-app model runner, on a clean
// core (temporary folders and preferences), a catalog of the test's own and
// model files in the runtime's temporary model folder: keys and engines,
// the order and default rules, what is listed and marked loaded, loading
// and the default, the devices' flattened lists, and the runner's answers,
// which end in the on-device runtime's refusal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "app/core/debug_print.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/edge_chat_runner.h"
#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/features/ai_host/domain/model_inventory.h"
#include "app/local_ai/local_ai_path_provider.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/on_device_ai_gate.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"

namespace casoru {
namespace {

using testing::runSync;

// The one string serves as both model and label, so tests that care about a label, such as the
// equality check below, build the entry themselves.
InventoryModel inv(ModelEngine engine, const char* model, bool loaded = false)
{
    return InventoryModel(engine, QString::fromLatin1(model), QString::fromLatin1(model), loaded);
}

// Keeps the list's order, so one comparison checks both which entries are present and where they
// stand. Labels and the loaded mark are not part of a key and need checks of their own.
QStringList inventoryKeys(const QList<InventoryModel>& models)
{
    QStringList out;
    for (const InventoryModel& m : models)
        out << m.key();
    return out;
}

// --- keys and engines ----------------------------------------------------------

TEST(ModelKeyTest, EnginesAndKeysReadAsTheyAreWritten)
{
    // The two command-line engines are written with a hyphen, unlike their enumerators, so an id
    // cannot be derived from the enumerator's name.
    const std::vector<std::pair<ModelEngine, const char*>> engines = {
        {ModelEngine::edge, "edge"},   {ModelEngine::ollama, "ollama"},        {ModelEngine::lmstudio, "lmstudio"},
        {ModelEngine::vllm, "vllm"},   {ModelEngine::claudeCli, "claude-cli"}, {ModelEngine::codexCli, "codex-cli"},
        {ModelEngine::other, "other"},
    };
    // Both directions are checked for each engine; a key written with engineId has to come back as
    // the same engine when it is parsed.
    for (const auto& [engine, id] : engines) {
        EXPECT_EQ(engineId(engine), id);
        EXPECT_EQ(engineFromId(QString::fromLatin1(id)), engine);
    }
    // Matching is exact: a capital letter or the enumerator's spelling gives other, not an error.
    // modelEngineText is the form that does use the enumerator's name.
    EXPECT_EQ(engineFromId("Ollama"), ModelEngine::other);
    EXPECT_EQ(engineFromId("claudeCli"), ModelEngine::other);
    EXPECT_EQ(modelEngineText(ModelEngine::claudeCli), "ModelEngine.claudeCli");

    struct KeyCase {
        const char* key;
        std::optional<ModelKey> parsed;
    };
    // The first "::" is the separator, so "ollama::a::b" gives the engine ollama and the model
    // "a::b". Without a separator there is no key at all, while an empty model is accepted and an
    // unknown or empty engine becomes other.
    const KeyCase keys[] = {
        {"ollama", std::nullopt},
        {"foo::bar", ModelKey{ModelEngine::other, "bar"}},
        {"ollama::a::b", ModelKey{ModelEngine::ollama, "a::b"}},
        {"edge::", ModelKey{ModelEngine::edge, ""}},
        {"::m", ModelKey{ModelEngine::other, "m"}},
    };
    for (const KeyCase& c : keys)
        EXPECT_EQ(parseModelKey(QString::fromLatin1(c.key)), c.parsed) << c.key;
}

TEST(InventoryModelTest, EntriesDifferingOnlyInLoadedShareAKeyButAreNotEqual)
{
    const InventoryModel a = inv(ModelEngine::ollama, "m", false);
    const InventoryModel b = inv(ModelEngine::ollama, "m", true);
    EXPECT_EQ(a.key(), b.key());
    EXPECT_FALSE(a == b);
    // Unequal values may share a hash, so this asks for more than the rules of hashing do: it pins
    // that the loaded mark goes into the hash. The label is left out of equality, as the next
    // check shows.
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_TRUE(a == InventoryModel(ModelEngine::ollama, "m", "another label", false));
    EXPECT_EQ(b.toString(), "InventoryModel(ollama::m, loaded: true)");
}

// --- order and default -----------------------------------------------------------

TEST(ModelInventoryTest, TheSavedOrderGoesFirstAndTheDefaultFallsBackToTheFirstEntry)
{
    const QList<InventoryModel> collected = {inv(ModelEngine::edge, "a"), inv(ModelEngine::ollama, "b"),
                                             inv(ModelEngine::ollama, "c")};
    // The saved order moves "ollama::b" to the front; "x::y" matches no entry and the repeated key
    // adds nothing. The two entries it doesn't name follow in collected order. With no default
    // given, the first entry of the ordered list is taken, not the first collected one, which was
    // "edge::a".
    const ModelInventory ordered(std::nullopt, collected, {"ollama::b", "x::y", "ollama::b"});
    EXPECT_EQ(inventoryKeys(ordered.models()), (QStringList{"ollama::b", "edge::a", "ollama::c"}));
    EXPECT_EQ(ordered.defaultKey(), "ollama::b");

    // mid(0, 2) leaves only a and b, so the wanted default names nothing in the list and gives way
    // to "edge::a".
    const ModelInventory gone(QStringLiteral("ollama::gone"), collected.mid(0, 2), {});
    EXPECT_EQ(gone.defaultKey(), "edge::a");
    // A default that is in the list holds wherever it stands; here it is the last of three.
    const ModelInventory kept(QStringLiteral("ollama::c"), collected, {});
    EXPECT_EQ(kept.defaultKey(), "ollama::c");

    // Neither a saved order nor a stored default can create an entry, so an empty collection has
    // no default even when both name the same key.
    const ModelInventory empty(QStringLiteral("edge::a"), {}, {"edge::a"});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.defaultKey(), std::nullopt);

    // One key twice: the first keeps its place, the later one stands for
    // the key in the saved order.
    const QList<InventoryModel> twice = {inv(ModelEngine::ollama, "m", false), inv(ModelEngine::edge, "e"),
                                         inv(ModelEngine::ollama, "m", true)};
    const ModelInventory natural(std::nullopt, twice, {});
    ASSERT_EQ(natural.models().size(), 2);
    EXPECT_FALSE(natural.models()[0].loaded());
    const ModelInventory saved(std::nullopt, twice, {"ollama::m"});
    EXPECT_TRUE(saved.models()[0].loaded());
}

TEST(InventoryPrefsCodecTest, OnlyAListIsAnOrder)
{
    EXPECT_EQ(InventoryPrefsCodec::decodeOrder(std::nullopt), QStringList());
    EXPECT_EQ(InventoryPrefsCodec::decodeOrder(QString()), QStringList());
    EXPECT_EQ(InventoryPrefsCodec::decodeOrder(QStringLiteral(R"({"a":1})")), QStringList());
    EXPECT_EQ(InventoryPrefsCodec::decodeOrder(QStringLiteral("[not json")), QStringList());
    // Two hundred nested arrays are balanced brackets, yet they too give an empty order instead of
    // an error.
    EXPECT_EQ(InventoryPrefsCodec::decodeOrder(QString(200, '[') + QString(200, ']')), QStringList());
    // Items that are not strings are turned into text, not dropped, so they keep their places: 7
    // becomes "7" and null becomes "null".
    EXPECT_EQ(InventoryPrefsCodec::decodeOrder(QStringLiteral(R"(["edge::a", 7, null])")),
              (QStringList{"edge::a", "7", "null"}));
}

TEST(CrossDeviceModelsTest, EveryNamedModelOfEveryDeviceInOrder)
{
    // The null name under ollama must be skipped, and the backend "x", which is no known engine,
    // must come out as other.
    DeviceInventory desk{
        QStringLiteral("d1"),
        QStringLiteral("Desk"),
        QStringLiteral("linux"),
        true,
        {{QStringLiteral("ollama"), {QStringLiteral("a"), QString()}}, {QStringLiteral("x"), {QStringLiteral("b")}}}};
    DeviceInventory laptop{QStringLiteral("d2"),
                           QStringLiteral("Laptop"),
                           QStringLiteral("macos"),
                           false,
                           {{QStringLiteral("ollama"), {QStringLiteral("a")}}}};
    // The two devices hold four names, one of them null, which leaves three rows. The model "a"
    // appears twice because equal models on different devices are not merged.
    EXPECT_EQ(crossDeviceModels({desk, laptop}),
              (QList<DeviceModel>{{ModelEngine::ollama, "a"}, {ModelEngine::other, "b"}, {ModelEngine::ollama, "a"}}));
    EXPECT_TRUE(crossDeviceModels({}).isEmpty());
}

// --- the inventory of this computer ----------------------------------------------

class ModelInventoryServiceTest : public testing::CoreFixture {
protected:
    // The base fixture goes first because the files below are written into the folder that
    // LocalAiPathProvider names. The variable is removed before that folder is first asked for, so
    // no value inherited from the machine is present by then.
    void SetUp() override
    {
        CoreFixture::SetUp();
        qunsetenv("LOCALAPPDATA");
        catalog = {chatEntry("gemma"), chatEntry("qwen"), chatEntry("absent")};
        // The platform engine and the speech model get files on disk like gemma and qwen, so only
        // their type or task can keep them out of a list. For "absent" it is the other way round:
        // a proper chat entry without a file.
        ModelEntry platform = chatEntry("engine");
        platform.modelType = CatalogModelType::platform;
        ModelEntry speech = chatEntry("speech");
        speech.tasks = {ModelTask::stt};
        catalog << platform << speech;
        for (const char* file : {"gemma.task", "qwen.task", "engine.task", "speech.task"})
            writeModel(file);
    }

    // The parts depend on each other: the upper-case name is what the label check expects, the
    // address ends in the file name that writeModel is given, and sizeMb matches the size of the
    // files it makes.
    static ModelEntry chatEntry(const char* id)
    {
        ModelEntry e;
        e.id = QString::fromLatin1(id);
        e.name = e.id.toUpper();
        e.tasks = {ModelTask::chat};
        e.modalities = {ModelModality::text};
        e.url = QStringLiteral("https://hub.example/") + e.id + QStringLiteral(".task");
        e.sizeMb = 2;
        return e;
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return. A failure there
    // ends this helper only; SetUp goes on to the next file.
    static void writeModel(const char* name)
    {
        const QString path = QDir(LocalAiPathProvider::modelFilesDir()).filePath(QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Gives the file 2 * 1048576 = 2097152 bytes, the 2 MB its catalog entry states, without
        // writing any real model data.
        f.resize(2 * 1048576);
    }
    EdgeChatRunner::CatalogLoader loader()
    {
        // The flag and the catalog are read through the fixture when the loader runs, not when it
        // is made, so a test may change either one afterwards. The exception is thrown inside a
        // coroutine, so it reaches whoever awaits the task.
        return [this]() -> QCoro::Task<QList<ModelEntry>> {
            if (catalogFails)
                throw std::runtime_error("catalog unreadable");
            co_return QList<ModelEntry>(catalog);
        };
    }
    // The second argument replaces the default way of loading an Ollama model with one that only
    // records the call, so no engine is ordered to do anything.
    ModelInventoryService service()
    {
        return ModelInventoryService(loader(), [this](QString backend, QString model, bool on) -> QCoro::Task<> {
            loads.push_back({backend, model, on});
            co_return;
        });
    }
    // Publishes a fresh status to the shared session with only the model lists filled in. QMap
    // sorts its keys, so the order in which a test writes the backends has no effect on the
    // result.
    static void engines(QMap<QString, QStringList> byBackend)
    {
        AiHostStatus s;
        s.modelsByBackend = std::move(byBackend);
        AiHostService::instance().session().publish(s);
    }

    QList<ModelEntry> catalog;
    bool catalogFails = false;
    // One recorded call of the replaced loader; the vector keeps the calls in the order they were
    // made.
    struct Load {
        QString backend;
        QString model;
        bool on;
    };
    std::vector<Load> loads;
    // Built together with the fixture, so it is already capturing when SetUp runs.
    ScopedDebugCapture debug;
};

TEST_F(ModelInventoryServiceTest, ListsInstalledChatModelsThenTheEnginesModels)
{
    LocalAiPrefs().setActiveModel(QStringLiteral("chat"), QStringLiteral("qwen"));
    // The empty name between the two llama entries must not become an entry of its own.
    engines({{QStringLiteral("ollama"), {QStringLiteral("llama3.2:1b"), QString(), QStringLiteral("llama3.2")}},
             {QStringLiteral("vllm"), {QStringLiteral("mistral")}},
             {QStringLiteral("newengine"), {QStringLiteral("x")}}});
    AiHostService::instance().keepWarm().set(QStringLiteral("ollama"), QStringLiteral("llama3.2"));
    const ModelInventory inventory = runSync(service().load());
    // Installed chat models come first in catalog order, then the backends in key order:
    // newengine, ollama, vllm. That is why "other::x" stands before the Ollama models although it
    // was written last. Within a backend the given order is kept.
    EXPECT_EQ(inventoryKeys(inventory.models()),
              (QStringList{"edge::gemma", "edge::qwen", "other::x", "ollama::llama3.2:1b", "ollama::llama3.2",
                           "vllm::mistral"}));
    QStringList loaded;
    // The mark has two sources: the active chat model for in-app entries and the keep-warm table
    // for Ollama. Nothing was set for vllm or newengine, so their models stay unmarked.
    for (const InventoryModel& m : inventory.models())
        if (m.loaded())
            loaded << m.key();
    // An active "llama3.2" covers "llama3.2:1b".
    EXPECT_EQ(loaded, (QStringList{"edge::qwen", "ollama::llama3.2:1b", "ollama::llama3.2"}));
    EXPECT_EQ(inventory.models()[0].label(), "GEMMA");
    // Being loaded does not make a model the default: qwen is the active one, but gemma is first
    // in the list.
    EXPECT_EQ(inventory.defaultKey(), "edge::gemma");

    // A tagged active model does not cover its bare name.
    AiHostService::instance().keepWarm().set(QStringLiteral("ollama"), QStringLiteral("llama3.2:1b"));
    loaded.clear();
    const ModelInventory tagged = runSync(service().load());
    // Limited to Ollama because "edge::qwen" is still the active chat model and would be collected
    // as well.
    for (const InventoryModel& m : tagged.models())
        if (m.loaded() && m.engine() == ModelEngine::ollama)
            loaded << m.key();
    EXPECT_EQ(loaded, (QStringList{"ollama::llama3.2:1b"}));
}

TEST_F(ModelInventoryServiceTest, TheStoredOrderAndDefaultShapeTheList)
{
    engines({{QStringLiteral("ollama"), {QStringLiteral("demo:latest")}}});
    prefs().setString(QLatin1String(kInventoryOrderPreference), R"(["ollama::demo:latest", "edge::nope"])");
    prefs().setString(QLatin1String(kInventoryDefaultPreference), QStringLiteral("edge::qwen"));
    const ModelInventory inventory = runSync(service().load());
    EXPECT_EQ(inventoryKeys(inventory.models()), (QStringList{"ollama::demo:latest", "edge::gemma", "edge::qwen"}));
    EXPECT_EQ(inventory.defaultKey(), "edge::qwen");

    // An order that is no list is ignored; a default naming nothing gives
    // way to the first entry and stays stored as it was.
    prefs().setString(QLatin1String(kInventoryOrderPreference), QStringLiteral("ollama::demo:latest"));
    prefs().setString(QLatin1String(kInventoryDefaultPreference), QStringLiteral("ollama::gone"));
    const ModelInventory natural = runSync(service().load());
    EXPECT_EQ(inventoryKeys(natural.models()).first(), "edge::gemma");
    EXPECT_EQ(natural.defaultKey(), "edge::gemma");
    // Reads the stored key without matching it against the list, which shows that load() did not
    // write its fallback back.
    EXPECT_EQ(runSync(ModelInventoryService::savedDefaultKey()), "ollama::gone");
}

TEST_F(ModelInventoryServiceTest, ACatalogThatFailsStillListsTheEngines)
{
    catalogFails = true;
    engines({{QStringLiteral("ollama"), {QStringLiteral("demo:latest")}}});
    const ModelInventory inventory = runSync(service().load());
    // In-app entries come from the catalog and not from a folder scan, so gemma and qwen are
    // missing here although their files are on disk. The failure goes to the debug log instead of
    // to the caller.
    EXPECT_EQ(inventoryKeys(inventory.models()), (QStringList{"ollama::demo:latest"}));
    EXPECT_TRUE(debug.contains(QStringLiteral("ModelInventory: catalog load failed: catalog unreadable")));
}

TEST_F(ModelInventoryServiceTest, NothingInstalledAndNoEnginesIsEmptyWithoutADefault)
{
    // Takes away the files SetUp wrote, folder included; the catalog still loads, and a missing
    // folder counts as nothing installed, not as an error.
    QDir(LocalAiPathProvider::modelFilesDir()).removeRecursively();
    const ModelInventory inventory = runSync(service().load());
    EXPECT_TRUE(inventory.isEmpty());
    EXPECT_EQ(inventory.defaultKey(), std::nullopt);
}

TEST_F(ModelInventoryServiceTest, OnlyInAppAndOllamaEntriesLoadFromHere)
{
    ModelInventoryService s = service();
    // For these engines the answer is false, and the empty record afterwards shows that the loader
    // was not even called.
    for (const ModelEngine engine :
         {ModelEngine::lmstudio, ModelEngine::vllm, ModelEngine::claudeCli, ModelEngine::codexCli, ModelEngine::other})
        EXPECT_FALSE(runSync(s.setLoaded(inv(engine, "m"), true))) << engineId(engine).toStdString();
    EXPECT_TRUE(loads.empty());

    EXPECT_TRUE(runSync(s.setLoaded(inv(ModelEngine::ollama, "demo:latest"), true)));
    EXPECT_TRUE(runSync(s.setLoaded(inv(ModelEngine::ollama, "demo:latest"), false)));
    // Exactly two calls, one for each Ollama request. The size is asserted first because the lines
    // below index into the vector.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].backend, "ollama");
    EXPECT_EQ(loads[0].model, "demo:latest");
    EXPECT_TRUE(loads[0].on);
    EXPECT_FALSE(loads[1].on);

    LocalAiPrefs prefs;
    // Loading an in-app model means making it the active chat model, so the effect is looked for
    // in the preferences and not among the recorded calls.
    EXPECT_TRUE(runSync(s.setLoaded(inv(ModelEngine::edge, "gemma"), true)));
    EXPECT_EQ(prefs.getActiveModel(QStringLiteral("chat")), "gemma");
    // Unloading another edge model leaves the active one.
    EXPECT_TRUE(runSync(s.setLoaded(inv(ModelEngine::edge, "qwen"), false)));
    EXPECT_EQ(prefs.getActiveModel(QStringLiteral("chat")), "gemma");
    EXPECT_TRUE(runSync(s.setLoaded(inv(ModelEngine::edge, "gemma"), false)));
    EXPECT_EQ(prefs.getActiveModel(QStringLiteral("chat")), std::nullopt);
}

TEST_F(ModelInventoryServiceTest, OllamaLoadsGoThroughTheHostsKeepWarmOrder)
{
    // The default loader: the AI host keeps the model loaded, as the hub's
    // order would have it (the engine itself is not there to answer).
    ModelInventoryService s(loader());
    // True although no engine answers: the result tells that the order was taken, not that the
    // model is in memory. Unloading empties the backend's place in the keep-warm table again.
    EXPECT_TRUE(runSync(s.setLoaded(inv(ModelEngine::ollama, "demo:latest"), true), 10000));
    EXPECT_EQ(AiHostService::instance().keepWarm().modelFor(QStringLiteral("ollama")), "demo:latest");
    EXPECT_TRUE(runSync(s.setLoaded(inv(ModelEngine::ollama, "demo:latest"), false), 10000));
    EXPECT_EQ(AiHostService::instance().keepWarm().modelFor(QStringLiteral("ollama")), std::nullopt);
}

TEST_F(ModelInventoryServiceTest, AnInAppDefaultTurnsOnDeviceAiOnAndBecomesTheChatModel)
{
    // Starts with the gate off, so that the Ollama default can be seen to leave it alone and the
    // in-app default to turn it on.
    runSync(OnDeviceAiGate::instance().setEnabled(false));
    ModelInventoryService s = service();
    runSync(s.setDefault(QStringLiteral("ollama::demo:latest")));
    EXPECT_EQ(runSync(ModelInventoryService::savedDefaultKey()), "ollama::demo:latest");
    EXPECT_FALSE(OnDeviceAiGate::instance().enabled());
    EXPECT_EQ(LocalAiPrefs().getActiveModel(QStringLiteral("chat")), std::nullopt);

    // No catalog entry is called "m", and the default is still stored and made active: setDefault
    // does not check the key against the inventory. The gate's preference is checked too, since
    // the switch has to be saved and not only held in memory.
    runSync(s.setDefault(QStringLiteral("edge::m")));
    EXPECT_EQ(runSync(ModelInventoryService::savedDefaultKey()), "edge::m");
    EXPECT_TRUE(OnDeviceAiGate::instance().enabled());
    EXPECT_EQ(prefs().getBool(QLatin1String(OnDeviceAiGate::kPreferenceKey)), true);
    EXPECT_EQ(LocalAiPrefs().getActiveModel(QStringLiteral("chat")), "m");
}

// --- the in-app runner ---------------------------------------------------------------

using EdgeChatRunnerTest = ModelInventoryServiceTest;

TEST_F(EdgeChatRunnerTest, ATestRunEndsInOneOfItsTexts)
{
    runSync(OnDeviceAiGate::instance().setEnabled(false));
    struct RunCase {
        const char* id;
        const char* prompt;
        QString error;
    };
    // An id the catalog doesn't know and a model without a file share one text. Only the last row,
    // an installed chat model with a real prompt, gets as far as the runtime's refusal.
    const RunCase cases[] = {
        {"gemma", "   ", EdgeChatRunner::blankPromptText()},
        {"absent", "Hi", EdgeChatRunner::notDownloadedText()},
        {"unknown", "Hi", EdgeChatRunner::notDownloadedText()},
        // A platform engine and a model of another task are never run, even
        // with their files present.
        {"engine", "Hi", EdgeChatRunner::notDownloadedText()},
        {"speech", "Hi", EdgeChatRunner::notDownloadedText()},
        {"gemma", "Hi", EdgeChatRunner::unavailableText()},
    };
    for (const RunCase& c : cases) {
        // The gate is not reset between rows, so the check after the loop shows that the runs
        // turned it on, not which of them did.
        const EdgeRunAnswer r = runSync(EdgeChatRunner::runModelById(c.id, c.prompt, loader()), 10000);
        EXPECT_EQ(r.error, c.error) << c.id;
        EXPECT_EQ(r.answer, std::nullopt) << c.id;
    }
    EXPECT_EQ(EdgeChatRunner::unavailableText(),
              "On-device AI now runs on your CaSORU Hub \u2014 use the cloud AI or a computer running Ollama.");
    // The run switched on-device AI on before it looked for the model.
    EXPECT_TRUE(OnDeviceAiGate::instance().enabled());
    EXPECT_EQ(prefs().getBool(QLatin1String(OnDeviceAiGate::kPreferenceKey)), true);

    // A catalog that cannot be read looks to the user like a model that isn't there; the exception
    // does not leave runModelById.
    catalogFails = true;
    EXPECT_EQ(runSync(EdgeChatRunner::runModelById("gemma", "Hi", loader())).error,
              EdgeChatRunner::notDownloadedText());
}

TEST_F(EdgeChatRunnerTest, AChatTurnNeverAnswersHere)
{
    EXPECT_FALSE(EdgeChatRunner::isDefaultEdge());
    runSync(OnDeviceAiGate::instance().setEnabled(false));
    int catalogReads = 0;
    // Counts the reads and ignores catalogFails, which is why the failure at the end goes through
    // loader() instead. It refers to locals of this test, so it must not be used after the test
    // returns.
    auto counting = [&]() -> QCoro::Task<QList<ModelEntry>> {
        ++catalogReads;
        co_return QList<ModelEntry>(catalog);
    };
    EXPECT_EQ(runSync(EdgeChatRunner::tryAsk(QStringLiteral("hello"), counting)), std::nullopt);
    EXPECT_EQ(catalogReads, 0) << "with on-device AI off the catalog is not read";

    runSync(OnDeviceAiGate::instance().setEnabled(true));
    // With the gate on, a blank prompt alone is enough to stop before the catalog, so the count
    // stays at 0.
    EXPECT_EQ(runSync(EdgeChatRunner::tryAsk(QStringLiteral("  "), counting)), std::nullopt);
    EXPECT_EQ(catalogReads, 0);
    // The default and the active model are both installed chat models on
    // disk, yet the model manager counts no language model as installed.
    prefs().setString(QLatin1String(kInventoryDefaultPreference), QStringLiteral("edge::gemma"));
    LocalAiPrefs().setActiveModel(QStringLiteral("chat"), QStringLiteral("qwen"));
    EXPECT_EQ(runSync(EdgeChatRunner::tryAsk(QStringLiteral("hello"), counting), 10000), std::nullopt);
    // The first read of the test, as both earlier calls stopped before it; one turn reads the
    // catalog once.
    EXPECT_EQ(catalogReads, 1);
    EXPECT_TRUE(debug.contains(QStringLiteral("[EdgeChatRunner] no installed Edge chat model \u2192 host/cloud")));

    catalogFails = true;
    // A failed catalog also ends in no answer plus a log line, so a chat turn can move on without
    // handling an exception.
    EXPECT_EQ(runSync(EdgeChatRunner::tryAsk(QStringLiteral("hello"), loader())), std::nullopt);
    EXPECT_TRUE(debug.contains(QStringLiteral("[EdgeChatRunner] catalog load failed: catalog unreadable")));
}

}  // namespace
}  // namespace casoru
