// The model picker sheet, the inline model list, a model row and the active
// model bar through their real views on the offscreen platform, over a real
// local AI container: the shipped catalog plus a remote one at the fake
// backend, a neural voice archive served over TLS, this computer's memory
// from a meminfo fixture.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <tuple>

#include "app/core/clock.h"
#include "app/features/edge_ai/domain/install_status.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/presentation/local_ai_scope.h"
#include "app/features/edge_ai/presentation/model_list_state.h"
#include "app/features/edge_ai/presentation/model_row_state.h"
#include "app/local_ai/device_ram_probe.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/runtime_ram_store.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/voice_assist/sherpa_tts.h"
#include "tests/support/api_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_neural_tts_runtime.h"
#include "tests/support/qml_harness.h"
#include "tests/support/recording_url_opener.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/zip_maker.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Json = nlohmann::ordered_json;

// Drives the picker's views from a served catalog to the stored choice. A list test puts its
// catalog and hooks in place, shows a QML snippet and waits until the list or row state reaches a
// phase; it then taps items found by object name. Results are read back from view properties, the
// preferences or the backend's request log. The scope in the snippet owns the container that feeds
// ModelListState, and each row has its own ModelRowState. Memory reader, installed check and voice
// settings are shared by the whole process, so the fixture sets them up and clears the hooks that
// point into a test.
constexpr qint64 kMiB = 1024 * 1024;

// Braced lists become JSON arrays even with one element, so {"tts"} arrives as a list of tasks. An
// empty url is replaced by one made from the id; tests that really download pass the address of
// the fake backend instead.
Json remoteModel(const std::string& id, const std::string& name, qint64 sizeMb, Json tasks,
                 const std::string& type = "general", const std::string& url = "")
{
    return Json{{"id", id},
                {"name", name},
                {"publisher", "demo"},
                {"description", "A model of the test catalog."},
                {"tasks", std::move(tasks)},
                {"modalities", {"audio"}},
                {"url", url.empty() ? "https://files.example/" + id : url},
                {"sizeMb", sizeMb},
                {"platforms", {"linux", "windows"}},
                {"modelType", type}};
}

// Builds on a signed-in session against the fake backend. Tests set totalMb and the served catalog
// before harness.show, because loading starts with the view.
class ModelPickerViews : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        runtime = &FakeNeuralTtsRuntime::install();
        HfTokenStorage::setRemoteDefault(QString());
        // Discovery answers from a fresh empty cache: no hub request.
        PreferencesStore::instance().setString(HfCollectionDiscovery::kCacheKey, QStringLiteral("[]"));
        PreferencesStore::instance().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
        // The reader captures the fixture and looks at totalMb when the probe runs, so a test can
        // still change the figure after SetUp. TearDown has to remove it before the fixture is
        // gone.
        setDeviceRamReader([this]() -> QCoro::Task<DeviceRamBytes> {
            DeviceRamBytes bytes;
            // A total of 0 leaves the result at its defaults, which stands for a probe that found
            // nothing. Otherwise the second figure is half the total. 8192 MiB is 8,589,934,592
            // bytes, more than 32 bits hold, hence the 64-bit factor.
            if (totalMb > 0)
                bytes = {totalMb * kMiB, totalMb * kMiB / 2};
            co_return bytes;
        });
    }
    void TearDown() override
    {
        // The check one test installs refers to a local variable of that test's body, which no
        // longer exists here. It must not stay behind for the next test.
        ModelListState::setInstalledCheck({});
        setDeviceRamReader({});
        HfTokenStorage::setRemoteDefault(QString());
        ApiFixture::TearDown();
    }

    void serveCatalog(const Json& entries)
    {
        backend->route("GET", "/catalog.json", FakeResponse::json(200, entries));
        // The backend's address is known only at run time, so the catalog location goes into the
        // preferences here rather than into a constant.
        PreferencesStore::instance().setString(LocalAiPrefs::kRemoteCatalogKey, backend->baseUrl() + "/catalog.json");
    }

    // A neural voice archive behind an optional hold, pinned in the settings.
    QString serveVoice(std::shared_ptr<FakeHold> hold = {})
    {
        // Two megabytes of one repeated byte pack down to a small archive, while the unpacked size
        // agrees with the 2 MB the catalog entries state.
        const QByteArray archive =
            makeTarBz2({{"voice/model.onnx", QByteArray(2 * 1024 * 1024, 'm')}, {"voice/tokens.txt", "a 1\n"}});
        const QString url = backend->baseUrl() + "/voices/amy.tar.bz2";
        FakeResponse body = FakeResponse::text(200, archive, "application/x-bzip2");
        // With a hold the request arrives but its answer waits for release(), which lets a test
        // look at a download that has begun and received nothing.
        backend->route("GET", "/voices/amy.tar.bz2", hold ? body.heldBy(hold) : body);
        SherpaTtsSettings settings;
        // The digest is taken from the very bytes being served and stored under their address.
        // Changing the archive above therefore needs no second edit.
        settings.pins.insert(
            url, QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()));
        SherpaTtsSettings::install(settings);
        return url;
    }

    QQuickItem* find(QQuickItem* root, const QString& name) { return QmlHarness::find(root, name); }
    // Two lists on one page hold rows with the same name. Pass the list or sheet as root in that
    // case, not the whole page.
    QQuickItem* rowOf(QQuickItem* root, const QString& id) { return find(root, QStringLiteral("ModelRow_") + id); }
    // Gives null for a missing row as well as for one without a state, so callers can look up and
    // assert in one go.
    static ModelRowState* rowState(QQuickItem* row)
    {
        return row ? row->property("rowState").value<ModelRowState*>() : nullptr;
    }
    static ModelListState* listState(QQuickItem* view)
    {
        return view ? view->property("listState").value<ModelListState*>() : nullptr;
    }
    // The ids of the rows the list model holds, in order.
    static QStringList idsOf(const ModelListState& list)
    {
        QStringList ids;
        for (const PickerEntry& row : list.rows())
            ids << row.entry.id;
        return ids;
    }
    // Takes one picture per design and brightness, named by prefix and look, such as
    // "model_row_states_tidal_dark". Settling between the switch and the picture lets the bindings
    // repaint first. The light tidal look is put back at the end, so a test can go on tapping
    // afterwards.
    void saveLooks(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            harness.settle();
            harness.saveScreenshot(prefix + QLatin1String(name));
        }
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    FakeNeuralTtsRuntime* runtime = nullptr;
    qint64 totalMb = 8192;
    // Declared before the harness, so it is destroyed after it.
    DesignFixture design;
    QmlHarness harness;
    RecordingUrlOpener opener;
};

// --- the sheet ---

TEST_F(ModelPickerViews, TheSheetListsWhatFitsMarksTheCurrentChoiceAndUseAnswersTheStoredId)
{
    serveCatalog(Json::array({
        remoteModel("big-voice", "Big voice", 6000, {"tts"}),  // needs 9,000 MB
        remoteModel("mid-voice", "Mid voice", 5000, {"tts"}),  // needs 7,500 MB
        remoteModel("both-engine", "Both engine", 0, {"tts", "stt"}, "platform", "platform://both"),
    }));
    // The handler copies the chosen id into a property, where the test can read it. currentId is
    // handed to the sheet directly and not stored, so the preferences hold no choice for either
    // task yet.
    QQuickItem* root = harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                    "Rectangle { color: Ko.bg\n"
                                    "LocalAiScope { id: scope; anchors.fill: parent\n"
                                    "  ModelPickerSheet { objectName: \"sheet\"; anchors.fill: parent\n"
                                    "    container: scope.container; task: \"tts\"; taskKey: \"tts\"\n"
                                    "    currentId: \"system-tts\"\n"
                                    "    property string answer: \"\"\n"
                                    "    onChosen: function (id) { answer = id } } } }",
                                    {420, 900});
    ASSERT_NE(root, nullptr);
    QQuickItem* sheet = find(root, "sheet");
    ModelListState* list = listState(sheet);
    ASSERT_NE(list, nullptr);
    // Waits for the memory figure as well as for the rows: the probe ends on its own, and until
    // then big-voice could still be listed, so checking for its absence would come too early.
    ASSERT_TRUE(waitUntil([&] { return list->status() == ModelListState::Status::Ready && list->totalMb(); }, 10000));
    EXPECT_EQ(list->totalMb(), 8192);
    const QStringList ids = idsOf(*list);
    EXPECT_TRUE(ids.contains("mid-voice"));
    EXPECT_TRUE(ids.contains("both-engine"));
    EXPECT_TRUE(ids.contains("system-tts"));
    EXPECT_FALSE(ids.contains("big-voice"));
    // The sheet reads no installed flags.
    EXPECT_FALSE(list->hasInstalledFlags());
    // Counts starts rather than answers, so a check still under way would be noticed too.
    EXPECT_EQ(list->installedChecksStarted(), 0);
    harness.settle();
    EXPECT_EQ(find(root, "modelPickerTitle")->property("text").toString(), "Choose a model");
    EXPECT_EQ(find(root, "modelPickerPlatform")->property("label").toString(), "Linux");

    // The current choice, a built-in engine, is in use once its row refreshed.
    ModelRowState* current = rowState(rowOf(root, "system-tts"));
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(waitUntil([&] { return current->phase() == "installed"; }, 5000));
    EXPECT_EQ(current->useLabel(), "In use");
    EXPECT_FALSE(current->useEnabled());
    saveLooks("model_picker_sheet_");

    QQuickItem* both = rowOf(root, "both-engine");
    // A platform entry reaches the installed phase without any download, so its Use button can be
    // tapped straight away.
    ASSERT_TRUE(waitUntil([&] { return rowState(both)->phase() == "installed"; }, 5000));
    // "In use" is no button to press.
    harness.tap(find(rowOf(root, "system-tts"), "modelRowUse"));
    EXPECT_EQ(sheet->property("answer").toString(), "");
    harness.tap(find(both, "modelRowUse"));
    EXPECT_EQ(sheet->property("answer").toString(), "both-engine");
    LocalAiPrefs prefs;
    // Read through a separate LocalAiPrefs, so the answer comes from the stored preferences and
    // not from the sheet.
    EXPECT_EQ(prefs.getActiveModel("tts"), "both-engine");
    // The other task it serves had no choice: it is promoted.
    EXPECT_EQ(prefs.getActiveModel("stt"), "both-engine");
}

TEST_F(ModelPickerViews, ATaskWithoutModelsSaysSoAndAProbeThatFindsNothingDropsNothing)
{
    // Has to be set before the view is shown. With the usual 8192 MB the model below, at 400,000 ×
    // 1.5 = 600,000 MB, would be dropped.
    totalMb = 0;
    serveCatalog(Json::array({remoteModel("huge-voice", "Huge voice", 400000, {"tts"})}));
    // Both sheets share one container and differ only in their task, so the empty one shows that
    // emptiness is judged per task and not for the whole catalog.
    QQuickItem* root =
        harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                     "Rectangle { color: Ko.bg\n"
                     "LocalAiScope { id: scope; anchors.fill: parent\n"
                     "  Column { anchors.fill: parent\n"
                     "    ModelPickerSheet { objectName: \"faces\"; width: 400; height: 300\n"
                     "      container: scope.container; task: \"faceDetection\"; taskKey: \"face_detection\" }\n"
                     "    ModelPickerSheet { objectName: \"voices\"; width: 400; height: 300\n"
                     "      container: scope.container; task: \"tts\"; taskKey: \"tts\" } } } }",
                     {420, 620});
    ModelListState* faces = listState(find(root, "faces"));
    ModelListState* voices = listState(find(root, "voices"));
    ASSERT_TRUE(waitUntil([&] { return faces->status() == ModelListState::Status::Empty; }, 10000));
    harness.settle();
    EXPECT_EQ(faces->errorText(), "No models available for this task yet.");
    // Looked up below its own sheet, since the other sheet is built from the same type and may
    // hold an item of that name.
    EXPECT_EQ(find(find(root, "faces"), "modelListMessage")->property("text").toString(),
              "No models available for this task yet.");
    ASSERT_TRUE(waitUntil([&] { return voices->status() == ModelListState::Status::Ready; }, 5000));
    harness.settle();
    EXPECT_FALSE(voices->totalMb().has_value());
    EXPECT_TRUE(idsOf(*voices).contains("huge-voice"));
}

// --- the inline list ---

TEST_F(ModelPickerViews, TheInlineListShowsBeforeItsChecksAndTheyAllEndTogether)
{
    // The checks sleep on this clock, so none can answer before the test advances it.
    VirtualClock clock;
    // 500 catalog models whose installed checks take 50 ms each.
    Json entries = Json::array();
    // 494 plus the two entries below make 496; the shipped catalog supplies the rest of the 500.
    for (int i = 0; i < 494; ++i)
        entries.push_back(remoteModel("voice-" + std::to_string(i), "Voice " + std::to_string(i), 10, {"tts"}));
    entries.push_back(remoteModel("zeta-installed", "Zeta", 10, {"tts"}));
    // Measured below the total, estimated above it: the list keeps it.
    entries.push_back(remoteModel("measured-voice", "Measured", 6000, {"tts"}));
    serveCatalog(entries);
    // The estimate for this entry is 6000 × 1.5 = 9000 MB, over the total of 8192. The stored 5000
    // MB keeps it in the list; the key is the store's prefix followed by the model id.
    PreferencesStore::instance().setInt(QString::fromLatin1(RuntimeRamStore::kKeyPrefix) + "measured-voice", 5000);
    int answered = 0;
    // The entry is taken by value because the coroutine goes on after its caller's argument may be
    // gone. The counter is captured by reference and so must outlive the checks.
    ModelListState::setInstalledCheck([&answered](ModelEntry entry) -> QCoro::Task<bool> {
        co_await Clock::sleep(50);
        ++answered;
        co_return entry.id == QLatin1String("zeta-installed");
    });

    QQuickItem* root = harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                    "Rectangle { color: Ko.bg\n"
                                    "LocalAiScope { id: scope; anchors.fill: parent\n"
                                    "  InlineModelList { objectName: \"list\"; anchors.fill: parent\n"
                                    "    container: scope.container; task: \"tts\"; taskKey: \"tts\"\n"
                                    "    property var picked: null\n"
                                    "    onSelected: function (entry) { picked = entry } } } }",
                                    {420, 800});
    ModelListState* list = listState(find(root, "list"));
    ASSERT_NE(list, nullptr);
    // Waits for the first check to start, not to answer: the moment to look at is the one in
    // between.
    ASSERT_TRUE(waitUntil([&] { return list->installedChecksStarted() > 0; }, 10000));
    harness.settle();
    // The rows are on screen before any check answered, in catalog order.
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(list->status(), ModelListState::Status::Ready);
    EXPECT_NE(rowOf(root, "system-tts"), nullptr);
    EXPECT_FALSE(list->hasInstalledFlags());
    // Every catalog model is checked, those of other tasks too.
    EXPECT_GE(list->installedChecksStarted(), 500);
    // One step of 50 ms has to finish all checks, which works only if they run side by side. One
    // after another, 500 checks would need 25,000 ms.
    clock.advance(50);
    ASSERT_TRUE(waitUntil([&] { return list->hasInstalledFlags(); }, 5000));
    // The flags appear once the last answer is in. Equal counts show that the list was not
    // reordered on partial results.
    EXPECT_EQ(list->installedChecksAnswered(), list->installedChecksStarted());
    EXPECT_TRUE(list->hasMeasuredFigures());
    const QStringList ids = idsOf(*list);
    // Shares publisher and size with the 494 numbered voices, so the installed flag is what brings
    // it to the front.
    EXPECT_EQ(ids.first(), "zeta-installed");
    const qsizetype measured = ids.indexOf("measured-voice");
    // indexOf gives -1 for a missing id, which must not reach the at() below.
    ASSERT_GE(measured, 0);
    EXPECT_EQ(list->rows().at(measured).measuredMb, 5000);
}

// --- a row ---

TEST_F(ModelPickerViews, ARowDownloadsAVoiceShowsItsProgressAndOffersUseAndDelete)
{
    // Keeps the voice download at its very start until the test has looked at the progress
    // display.
    auto hold = std::make_shared<FakeHold>();
    const QString voiceUrl = serveVoice(hold);
    Json voice = remoteModel("sherpa-en-amy", "Amy", 2, {"tts"}, "general", voiceUrl.toStdString());
    voice["licenseUrl"] = "https://example.org/amy/LICENSE";
    Json scripted = remoteModel("odd-licence", "Odd licence", 2, {"tts"});
    scripted["licenseUrl"] = "javascript:x";
    Json gemma = remoteModel("gemma-x", "Gemma X", 20, {"tts"}, "gemmaIt");
    serveCatalog(Json::array({voice, scripted, gemma}));
    QQuickItem* root = harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                    "Rectangle { color: Ko.bg\n"
                                    "LocalAiScope { id: scope; anchors.fill: parent\n"
                                    "  InlineModelList { objectName: \"list\"; anchors.fill: parent\n"
                                    "    container: scope.container; task: \"tts\"; taskKey: \"tts\"\n"
                                    "    property string picked: \"\"\n"
                                    "    onSelected: function (entry) { picked = entry.id } } } }",
                                    {420, 1400});
    ModelListState* list = listState(find(root, "list"));
    // Rows are looked up only after the flags have arrived, because the flags change the order of
    // the list.
    ASSERT_TRUE(waitUntil([&] { return list->hasInstalledFlags(); }, 10000));
    harness.settle();
    QQuickItem* row = rowOf(root, "sherpa-en-amy");
    ASSERT_NE(row, nullptr);
    ModelRowState* st = rowState(row);
    ASSERT_TRUE(waitUntil([&] { return st->phase() == "notInstalled"; }, 5000));
    EXPECT_TRUE(find(row, "modelRowLicense")->isVisible());
    harness.tap(find(row, "modelRowLicense"));
    // The opener records the address, so the test can check it. ASSERT guards the first() below
    // against an empty list.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl("https://example.org/amy/LICENSE"));
    // A licence address that is no web page gets no button.
    EXPECT_FALSE(find(rowOf(root, "odd-licence"), "modelRowLicense")->isVisible());

    harness.tap(find(row, "modelRowDownload"));
    // The request has reached the backend and is held there, so no byte has arrived. That is the 0
    // percent state with its starting text and indeterminate bar.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    harness.settle();
    EXPECT_EQ(find(row, "modelRowProgressText")->property("text").toString(), "Starting download…");
    EXPECT_TRUE(find(row, "modelRowProgressBar")->property("indeterminate").toBool());
    EXPECT_FALSE(find(row, "modelRowDownload")->isVisible());
    saveLooks("model_row_downloading_");
    // From here the body is delivered, checked against its pin and unpacked before the row turns
    // to installed.
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return st->phase() == "installed"; }, 10000));
    harness.settle();
    EXPECT_TRUE(find(row, "modelRowUse")->isVisible());
    EXPECT_TRUE(find(row, "modelRowDelete")->isVisible());
    // Download chose nothing.
    EXPECT_FALSE(LocalAiPrefs().getActiveModel("tts").has_value());

    // A model file for the on-device runtime fails with the runtime's refusal.
    QQuickItem* gemmaRow = rowOf(root, "gemma-x");
    harness.tap(find(gemmaRow, "modelRowDownload"));
    ASSERT_TRUE(waitUntil([&] { return rowState(gemmaRow)->phase() == "failed"; }, 5000));
    harness.settle();
    EXPECT_TRUE(find(gemmaRow, "modelRowFailure")->property("text").toString().contains("On-device AI now runs"));
    EXPECT_TRUE(find(gemmaRow, "modelRowRetry")->isVisible());
    // The refusal is not about access rights, so the row offers a retry but no advice button.
    EXPECT_FALSE(find(gemmaRow, "modelRowHintAction")->isVisible());
    saveLooks("model_row_states_");

    // Use does two things at once: it signals the entry to the page and stores its id as the
    // active model. Both are read right after the tap, without waiting.
    harness.tap(find(row, "modelRowUse"));
    EXPECT_EQ(find(root, "list")->property("picked").toString(), "sherpa-en-amy");
    EXPECT_EQ(LocalAiPrefs().getActiveModel("tts"), "sherpa-en-amy");

    harness.tap(find(row, "modelRowDelete"));
    ASSERT_TRUE(waitUntil([&] { return st->phase() == "notInstalled"; }, 10000));
    // Asks a new SherpaTts instead of the row, so the check covers the voice itself and not just
    // the phase shown.
    EXPECT_FALSE(runSync(SherpaTts().isInstalled("sherpa-en-amy")));
}

// A download started in a picker sheet that then closed goes on; the page's
// own list, asked again, follows it instead of offering a second one.
TEST_F(ModelPickerViews, APageFollowsADownloadItsClosedSheetStarted)
{
    auto hold = std::make_shared<FakeHold>();
    const QString voiceUrl = serveVoice(hold);
    serveCatalog(Json::array({remoteModel("sherpa-en-amy", "Amy", 2, {"tts"}, "general", voiceUrl.toStdString())}));
    // Page and sheet each have their own scope and thus their own container. The Loader allows the
    // sheet, scope included, to be destroyed while the page stays.
    QQuickItem* root = harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                    "Rectangle { color: Ko.bg\n"
                                    "  LocalAiScope { id: page; x: 0; width: 400; height: 700\n"
                                    "    InlineModelList { objectName: \"pageList\"; anchors.fill: parent\n"
                                    "      container: page.container; task: \"tts\"; taskKey: \"tts\" } }\n"
                                    "  Loader { objectName: \"sheetLoader\"; x: 420; width: 400; height: 700\n"
                                    "    sourceComponent: LocalAiScope { id: sheet\n"
                                    "      ModelPickerSheet { objectName: \"sheet\"; anchors.fill: parent\n"
                                    "        container: sheet.container; task: \"tts\"; taskKey: \"tts\" } } } }",
                                    {820, 700});
    ModelListState* pageList = listState(find(root, "pageList"));
    ASSERT_TRUE(waitUntil([&] { return pageList->hasInstalledFlags(); }, 10000));
    QQuickItem* sheet = find(root, "sheet");
    ASSERT_TRUE(waitUntil([&] { return rowOf(sheet, "sherpa-en-amy") != nullptr; }, 10000));
    harness.settle();
    // Searched below the page's list because the sheet holds a row with the same object name.
    ModelRowState* pageRow = rowState(rowOf(find(root, "pageList"), "sherpa-en-amy"));
    ASSERT_TRUE(waitUntil([&] { return pageRow->phase() == "notInstalled"; }, 5000));

    harness.tap(find(rowOf(sheet, "sherpa-en-amy"), "modelRowDownload"));
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    // Turning the Loader off destroys the sheet while its request is still held at the backend, so
    // the download has lost the view that started it.
    find(root, "sheetLoader")->setProperty("active", false);
    harness.settle();
    // Nothing tells the page's row about the other container's download; it keeps its old phase
    // until asked to refresh.
    EXPECT_EQ(pageRow->phase(), "notInstalled");
    pageList->refreshAll();
    // Read directly after refreshAll, with no wait in between, so the running download must be
    // found within that call.
    EXPECT_EQ(pageRow->phase(), "downloading");
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return pageRow->phase() == "installed"; }, 10000));
    // A single request proves that the page joined the running download instead of starting
    // another.
    EXPECT_EQ(int(backend->requestsTo("GET", "/voices/amy.tar.bz2").size()), 1);
}

// --- the bar and the copy button ---

TEST_F(ModelPickerViews, TheBarNamesTheModelOrAsksForOneAndIgnoresTapsWhileBusy)
{
    // The handler counts the picks, so the test can tell an ignored tap from one that was passed
    // on.
    QQuickItem* root = harness.show("import QtQuick\nimport Casoru.Ui\nimport Casoru.Features\n"
                                    "Rectangle { color: Ko.bg; property int picks: 0\n"
                                    "  ActiveModelBar { objectName: \"bar\"; width: 360; onPick: parent.picks++ } }",
                                    {360, 120});
    QQuickItem* bar = find(root, "bar");
    ASSERT_NE(bar, nullptr);
    harness.settle();
    EXPECT_EQ(find(bar, "activeModelTitle")->property("text").toString(), "No model selected");
    EXPECT_EQ(find(bar, "activeModelSubtitle")->property("text").toString(), "Tap to choose and download a model");
    harness.tap(find(bar, "activeModelBarRow"));
    EXPECT_EQ(root->property("picks").toInt(), 1);

    // The bar takes a plain map, so this part needs neither a catalog nor a container.
    bar->setProperty("entry", QVariantMap{{"name", "Gemma 3 1B"}, {"publisher", "google"}, {"sizeMb", 1536}});
    bar->setProperty("isBusy", true);
    harness.settle();
    EXPECT_EQ(find(bar, "activeModelTitle")->property("text").toString(), "Gemma 3 1B");
    // The raw megabytes, not converted.
    EXPECT_EQ(find(bar, "activeModelSubtitle")->property("text").toString(), "google · 1536 MB");
    EXPECT_TRUE(find(bar, "activeModelSpinner")->isVisible());
    EXPECT_FALSE(find(bar, "activeModelExpand")->isVisible());
    // The count has to stay at 1: the tap before the bar became busy was passed on, this one is
    // not.
    harness.tap(find(bar, "activeModelBarRow"));
    EXPECT_EQ(root->property("picks").toInt(), 1);
    saveLooks("active_model_bar_");
}

TEST_F(ModelPickerViews, CopyPutsTheTextOnTheClipboardAndSaysSoForASecond)
{
    // Declared first, so it is destroyed last among the locals and the notices are timed by it
    // throughout.
    VirtualClock clock;
    auto host = std::make_unique<QObject>();
    MessageService::instance()->attachHost(host.get());
    QQuickItem* root = harness.show("import QtQuick\nimport Casoru.Features\n"
                                    "Item { CopyButton { objectName: \"copy\"; text: \"the transcript\" } }",
                                    {120, 60});
    // Leaves a notice on screen so that the copy notice has to replace it at once rather than
    // queue behind it.
    MessageService::show(QStringLiteral("Saved the draft"), false);
    harness.tap(find(root, "copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the transcript");
    EXPECT_EQ(MessageService::instance()->text(), "Copied to clipboard");
    // 999 ms keep the notice and one more removes it, which pins its life to exactly 1000 ms.
    clock.advance(999);
    EXPECT_TRUE(MessageService::instance()->isVisible());
    clock.advance(1);
    EXPECT_FALSE(MessageService::instance()->isVisible());
    // A later notice lasts its usual time again; the short life of the copy notice must not carry
    // over.
    MessageService::show(QStringLiteral("Saved again"), false);
    clock.advance(MessageService::kNoticeDurationMs - 1);
    EXPECT_TRUE(MessageService::instance()->isVisible());
    clock.advance(1);
    EXPECT_FALSE(MessageService::instance()->isVisible());
    // Detached while the host still exists, since the service outlives this test and the host is
    // deleted when the body ends.
    MessageService::instance()->attachHost(nullptr);
}

}  // namespace
