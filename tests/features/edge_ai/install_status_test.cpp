// Install states over a real model manager: voice archives served over TLS
// on loopback, the neural voice runtime faked, the remote catalog at the fake
// backend. What each kind of install reports, the guards against a second
// writer, deletes from every state, and the scoped container around a page.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/edge_ai/domain/install_status.h"
#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/presentation/local_ai_scope.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/hf_token_storage.h"
#include "app/local_ai/model_manager.h"
#include "app/platform/preferences_store.h"
#include "app/voice_assist/sherpa_tts.h"
#include "tests/support/api_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_neural_tts_runtime.h"
#include "tests/support/qml_harness.h"
#include "tests/support/zip_maker.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

using Json = nlohmann::ordered_json;

// The text a runtime model's install fails with. The trails below show it after two Downloading(0)
// states, so the refusal comes once the install has begun, not instead of it.
const QString kRefusal =
    QStringLiteral("OnDeviceAiUnavailableException: On-device AI now runs on your CaSORU Hub / cloud.");
// Compared as a whole inside InstallFailed(...), so the "Bad state: " prefix and the dash are part
// of what the test fixes.
const QString kVoiceFailed = QStringLiteral("Bad state: Voice download failed — check your connection.");

// Builds a catalog entry whose name equals its id. The voices and the runtime model made here
// share type, tasks and modality and differ only in id and url, so these two decide which install
// path the manager takes. A platform model passes its own type and an empty url.
ModelEntry statusEntry(const QString& id, const QString& url, CatalogModelType type = CatalogModelType::gemmaIt)
{
    ModelEntry e;
    e.id = id;
    e.name = id;
    e.tasks = {ModelTask::chat};
    e.modalities = {ModelModality::text};
    e.url = url;
    e.modelType = type;
    return e;
}

// Every state a notifier sets, in order.
struct Trail {
    // The connection has the notifier as its context while the lambda captures this trail. So the
    // connection ends with the notifier, not with the trail: declare a trail after its notifier,
    // and let no state change come once the trail is gone.
    explicit Trail(InstallStatusNotifier& n) : notifier(&n)
    {
        // Writes the state down inside the signal, so short-lived states are kept even when the
        // next one replaces them before the test looks. Equal neighbours are not merged: two
        // signals at zero percent give "Downloading(0)" twice.
        QObject::connect(&n, &InstallStatusNotifier::changed, &n, [this] { states << notifier->state().describe(); });
    }
    QPointer<InstallStatusNotifier> notifier;
    // Holds only what was signalled after the trail was attached. Several tests attach it in
    // mid-download so that an empty list means "nothing since then".
    QStringList states;
};

// Gives each test a signed-in account, a fake voice runtime and a discovery cache that needs no
// network. Expected inventory asks are counted from a baseline, because the service that counts
// them is a singleton.
class InstallStatusTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"));
        runtime = &FakeNeuralTtsRuntime::install();
        // The remote default is static, so a value set by one test would be seen by the next. It
        // is cleared here and again in TearDown.
        HfTokenStorage::setRemoteDefault(QString());
        // Discovery answers from a fresh empty cache: no hub request.
        PreferencesStore::instance().setString(HfCollectionDiscovery::kCacheKey, QStringLiteral("[]"));
        // This stamp makes the empty list above count as fresh. It is read from the app's Clock
        // rather than the system time, so it is on the same time base as the code under test.
        PreferencesStore::instance().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
        // Taken as the last step, so that asks made by earlier tests or by the set-up itself do
        // not count in inventoryAsks().
        inventoryBefore = AiHostService::instance().inventoryRequests();
    }
    void TearDown() override
    {
        HfTokenStorage::setRemoteDefault(QString());
        ApiFixture::TearDown();
    }

    // Asks since SetUp. Tests that do more than one thing take a second baseline from it and
    // compare the difference.
    int inventoryAsks() const { return AiHostService::instance().inventoryRequests() - inventoryBefore; }

    // A neural voice archive served behind an optional hold, pinned in the settings.
    QString serveVoice(std::shared_ptr<FakeHold> hold = {})
    {
        // The model file is two megabytes of one repeated byte, which bzip2 shrinks to a small
        // body, so the archive is cheap to serve while the unpacked file has a real size.
        const QByteArray archive =
            makeTarBz2({{"voice/model.onnx", QByteArray(2 * 1024 * 1024, 'm')}, {"voice/tokens.txt", "a 1\n"}});
        const QString url = backend->baseUrl() + "/voices/amy.tar.bz2";
        FakeResponse body = FakeResponse::text(200, archive, "application/x-bzip2");
        // With a hold, the request reaches the backend but gets no answer until release() is
        // called. hold->waiting() == 1 then tells a test that the download has started and cannot
        // finish yet.
        backend->route("GET", "/voices/amy.tar.bz2", hold ? body.heldBy(hold) : body);
        SherpaTtsSettings settings;
        // The pin is the SHA-256 of the very bytes served, in hex, under the full url. Change the
        // archive and the pin follows, as both come from the same variable; it has to be installed
        // before a test starts the download.
        settings.pins.insert(
            url, QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()));
        SherpaTtsSettings::install(settings);
        return url;
    }
    // Counts archive requests since the backend started. The tests use it to prove that several
    // installs of one voice led to a single download.
    int voiceDownloads() const { return int(backend->requestsTo("GET", "/voices/amy.tar.bz2").size()); }

    // The remote catalog the containers load, with the given entries for this platform.
    void serveCatalog(const Json& entries)
    {
        backend->route("GET", "/catalog.json", FakeResponse::json(200, entries));
        // The containers find the catalog through this preference, so serveCatalog() has to run
        // before the first load of a container.
        PreferencesStore::instance().setString(LocalAiPrefs::kRemoteCatalogKey, backend->baseUrl() + "/catalog.json");
    }
    int catalogRequests() const { return int(backend->requestsTo("GET", "/catalog.json").size()); }

    // True for success and failure alike, so a wait on it cannot hang on the wrong outcome; the
    // caller checks afterwards which of the two it was. NotInstalled and Downloading both count as
    // not ended.
    static bool ended(const InstallStatusNotifier& n)
    {
        return n.kind() == InstallStatus::Kind::Installed || n.kind() == InstallStatus::Kind::InstallFailed;
    }

    // Each call gives a separate manager, so notifiers in one test do not share one by accident.
    // They are all built from the fixture's one token storage.
    std::shared_ptr<ModelManager> newManager() { return std::make_shared<ModelManager>(tokens); }

    // Not owned: it points at the fake that install() returned in SetUp, and lets a test switch on
    // failures.
    FakeNeuralTtsRuntime* runtime = nullptr;
    HfTokenStorage tokens;
    int inventoryBefore = 0;
};

// --- install ---

TEST_F(InstallStatusTest, EachKindReportsItsSequenceAndOnlySuccessRegistersTheInventory)
{
    // One row per install path: a platform model, a voice that cannot be fetched and a runtime
    // model that is refused. Only the first reports Downloading(100) and Installed, and only it
    // makes an inventory ask.
    const struct {
        ModelEntry entry;
        QStringList states;
        int inventory;
    } cases[] = {
        {statusEntry("system-stt", "", CatalogModelType::platform),
         {"Downloading(0)", "Downloading(0)", "Downloading(100)", "Installed"},
         1},
        {statusEntry("onnxtts-amy", "https://voices.example/amy.onnx"),
         {"Downloading(0)", "Downloading(0)", "InstallFailed(" + kVoiceFailed + ")"},
         0},
        {statusEntry("gemma", "https://models.example/gemma.task"),
         {"Downloading(0)", "Downloading(0)", "InstallFailed(" + kRefusal + ")"},
         0},
    };
    for (const auto& c : cases) {
        // The counter runs on through the loop. After the platform model it stands at 1, so the
        // next row has to start from 1 to see its own 0.
        const int before = inventoryAsks();
        InstallStatusNotifier notifier(newManager(), c.entry.id);
        Trail trail(notifier);
        EXPECT_EQ(notifier.kind(), InstallStatus::Kind::NotInstalled);
        notifier.install(c.entry);
        ASSERT_TRUE(waitUntil([&] { return ended(notifier); }, 10000)) << c.entry.id.toStdString();
        // The ask may come a little after the final state, so the successful row gets up to two
        // seconds for it. For the failing rows the difference is already 0 and the wait ends at
        // once.
        ASSERT_TRUE(waitUntil([&] { return inventoryAsks() - before == c.inventory; }, 2000));
        EXPECT_EQ(trail.states, c.states) << c.entry.id.toStdString();
        EXPECT_EQ(inventoryAsks() - before, c.inventory) << c.entry.id.toStdString();
    }
}

TEST_F(InstallStatusTest, ASecondInstallWhileDownloadingChangesNothingAndStartsNothing)
{
    auto hold = std::make_shared<FakeHold>();
    const ModelEntry voice = statusEntry("sherpa-en-amy", serveVoice(hold));
    InstallStatusNotifier notifier(newManager(), voice.id);
    notifier.install(voice);
    // From here on the archive request is held at the backend, so the notifier is certain to be in
    // mid-download for the calls below.
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    // Attached only now, which keeps the first install's own Downloading states out of the list.
    Trail trail(notifier);
    const InstallStatus before = notifier.state();
    // Both calls are made while the first install still runs. Neither may signal, move the
    // progress or send a request; the single archive request at the end covers the last point.
    notifier.install(voice);
    notifier.refresh(voice);
    EXPECT_TRUE(trail.states.isEmpty());
    EXPECT_EQ(notifier.state(), before);
    // Until this call the archive is never answered and the first install cannot end.
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return ended(notifier); }, 10000));
    EXPECT_EQ(notifier.kind(), InstallStatus::Kind::Installed);
    EXPECT_EQ(voiceDownloads(), 1);
}

TEST_F(InstallStatusTest, ARefreshAnsweringAfterAnInstallLeavesTheInstallsStates)
{
    // The runtime's first check reads the secure store on a later turn, so
    // the refresh's answer comes after the install has begun.
    secure->setAsync(true);
    const ModelEntry runtimeModel = statusEntry("gemma", "https://models.example/gemma.task");
    InstallStatusNotifier notifier(newManager(), runtimeModel.id);
    Trail trail(notifier);
    // Starts the check first, but its answer is still pending when the next line looks: the trail
    // is empty, so refresh sets no state of its own while it waits.
    notifier.refresh(runtimeModel);
    EXPECT_TRUE(trail.states.isEmpty());
    notifier.install(runtimeModel);
    ASSERT_TRUE(waitUntil([&] { return ended(notifier); }, 10000)) << trail.states.join(", ").toStdString();
    // The exact list matters. A late answer from the refresh would show up as an extra
    // NotInstalled somewhere between the install's states.
    EXPECT_EQ(trail.states, (QStringList{"Downloading(0)", "Downloading(0)", "InstallFailed(" + kRefusal + ")"}));

    // Once idle, a refresh says what is on disk.
    notifier.refresh(runtimeModel);
    // The failed state is not final: with no install running, the refresh replaces InstallFailed
    // by what it finds, here NotInstalled.
    ASSERT_TRUE(waitUntil([&] { return notifier.kind() == InstallStatus::Kind::NotInstalled; }, 5000));
}

TEST_F(InstallStatusTest, AfterDisposeLateProgressAndResultsAreDropped)
{
    auto hold = std::make_shared<FakeHold>();
    const ModelEntry voice = statusEntry("sherpa-en-amy", serveVoice(hold));
    InstallStatusNotifier notifier(newManager(), voice.id);
    notifier.install(voice);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    Trail trail(notifier);
    // Disposed while the archive is held, so the rest of the progress and the result arrive at a
    // notifier that has already been shut.
    notifier.dispose();
    // After dispose both calls do nothing: the trail stays empty, although the download itself
    // goes on.
    notifier.install(voice);
    notifier.refresh(voice);
    hold->release();
    // The engine work runs on to its end; the notifier hears none of it.
    ASSERT_TRUE(waitUntil([&] { return runSync(SherpaTts().isInstalled(voice.id)); }, 10000));
    // Delivers whatever is still queued, so that an empty trail means late results were dropped
    // and not merely that they had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(trail.states.isEmpty());
    // The state freezes where dispose found it. Even the successful end of the download neither
    // moves it nor causes an inventory ask.
    EXPECT_EQ(notifier.kind(), InstallStatus::Kind::Downloading);
    EXPECT_EQ(inventoryAsks(), 0);
}

// --- delete ---

TEST_F(InstallStatusTest, DeleteFromEveryStateEndsNotInstalledWithOneInventoryAsk)
{
    // Installed.
    const ModelEntry builtIn = statusEntry("system-stt", "", CatalogModelType::platform);
    {
        InstallStatusNotifier notifier(newManager(), builtIn.id);
        notifier.install(builtIn);
        ASSERT_TRUE(waitUntil([&] { return ended(notifier); }, 5000));
        // A successful install makes an ask of its own, so the baseline is taken after it and the
        // difference belongs to the delete.
        const int before = inventoryAsks();
        runSync(notifier.deleteModel(builtIn));
        EXPECT_EQ(notifier.kind(), InstallStatus::Kind::NotInstalled);
        ASSERT_TRUE(waitUntil([&] { return inventoryAsks() - before == 1; }, 2000));
    }
    // InstallFailed.
    const ModelEntry runtimeModel = statusEntry("gemma", "https://models.example/gemma.task");
    {
        InstallStatusNotifier notifier(newManager(), runtimeModel.id);
        notifier.install(runtimeModel);
        ASSERT_TRUE(waitUntil([&] { return ended(notifier); }, 5000));
        // Makes sure the block really starts from a failed install; otherwise it would test some
        // other starting state.
        ASSERT_EQ(notifier.kind(), InstallStatus::Kind::InstallFailed);
        const int before = inventoryAsks();
        runSync(notifier.deleteModel(runtimeModel));
        EXPECT_EQ(notifier.kind(), InstallStatus::Kind::NotInstalled);
        ASSERT_TRUE(waitUntil([&] { return inventoryAsks() - before == 1; }, 2000));
    }
    // Downloading: the delete waits for the download, then nothing of the voice remains.
    auto hold = std::make_shared<FakeHold>();
    const ModelEntry voice = statusEntry("sherpa-en-amy", serveVoice(hold));
    InstallStatusNotifier notifier(newManager(), voice.id);
    notifier.install(voice);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    Trail trail(notifier);
    bool deleted = false;
    // The delete runs as its own task because it cannot finish before the hold is released further
    // down; runSync here would wait for a release that never comes. The lambda refers to locals of
    // the test, so the test waits for deleted before it returns.
    spawnGuarded(
        [&]() -> QCoro::Task<> {
            // The flag is set only when the delete returns normally. If it throws, deleted stays
            // false and the wait below fails.
            co_await notifier.deleteModel(voice);
            deleted = true;
        },
        QStringLiteral("test.delete"));
    // This wait is expected to time out: for 200 ms the delete has to stay pending while the
    // archive is held.
    EXPECT_FALSE(waitUntil([&] { return deleted; }, 200));
    const int before = inventoryAsks();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return deleted; }, 10000));
    // The detached install's own end is not reported.
    EXPECT_EQ(trail.states, QStringList{"NotInstalled"});
    ASSERT_TRUE(waitUntil([&] { return inventoryAsks() - before == 1; }, 2000));
    // Looks at the disk as well as the state. The download finishes first and the delete then
    // removes the voice's folder, so a wrong order would leave the folder behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(SherpaTts::baseDir()).filePath(voice.id)));
}

TEST_F(InstallStatusTest, AFailingVoiceDeleteReachesTheCallerAndKeepsTheState)
{
    const ModelEntry voice = statusEntry("sherpa-en-amy", serveVoice());
    InstallStatusNotifier notifier(newManager(), voice.id);
    notifier.install(voice);
    ASSERT_TRUE(waitUntil([&] { return ended(notifier); }, 10000));
    ASSERT_EQ(notifier.kind(), InstallStatus::Kind::Installed);
    // A loaded voice is freed by its delete; the runtime refuses.
    ASSERT_TRUE(runSync(ServiceRegistry::current().get<SherpaTts>().synthesizeToFile(voice.id, "hi")).has_value());
    // Set only after the synthesis above has loaded the voice, because the delete has to free a
    // loaded voice and that is the step that fails.
    runtime->failFree = true;
    const int before = inventoryAsks();
    Trail trail(notifier);
    QString failure;
    try {
        // runSync passes the coroutine's exception on to this thread of control. If the delete
        // does not throw, failure stays empty and the text comparison below fails.
        runSync(notifier.deleteModel(voice));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(failure, "the voice cannot be freed");
    EXPECT_TRUE(trail.states.isEmpty());
    EXPECT_EQ(notifier.kind(), InstallStatus::Kind::Installed);
    // A delete that failed changed nothing, so it asks for no inventory, and the state stays
    // Installed.
    EXPECT_EQ(inventoryAsks(), before);
}

// --- the container ---

TEST_F(InstallStatusTest, AContainerLoadsItsCatalogOnceUntilAskedAgain)
{
    serveCatalog(Json::array({Json{{"id", "remote-x"},
                                   {"name", "Remote X"},
                                   {"url", "https://files/x"},
                                   {"sizeMb", 10},
                                   {"platforms", {"linux", "windows"}}}}));
    LocalAiContainer a;
    QList<ModelEntry> first = runSync(a.catalog(), 10000);
    // Answered from the container's own copy: both lists are equal and the backend has seen one
    // request for the two calls.
    QList<ModelEntry> second = runSync(a.catalog(), 10000);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(a.entryOf("remote-x").has_value());
    EXPECT_EQ(catalogRequests(), 1);

    a.reloadCatalog();
    // reloadCatalog() is not awaited, so the test polls until the container reports its catalog
    // ready again, and then finds the second request.
    ASSERT_TRUE(waitUntil([&] { return a.catalogReady(); }, 10000));
    EXPECT_EQ(catalogRequests(), 2);

    // A second container does not use the first one's list: its load brings the count from 2 to 3.
    LocalAiContainer b;
    runSync(b.catalog(), 10000);
    EXPECT_EQ(catalogRequests(), 3);
    // These compare addresses. A container keeps one notifier per id and hands out the same one
    // each time, while two containers have separate notifiers for the same id.
    EXPECT_EQ(&b.installStatus("remote-x"), &b.installStatus("remote-x"));
    EXPECT_NE(&a.installStatus("remote-x"), &b.installStatus("remote-x"));
    EXPECT_EQ(b.installStatus("remote-x").kind(), InstallStatus::Kind::NotInstalled);
}

TEST_F(InstallStatusTest, AnInstallStartedInOneContainerIsFollowedByAnother)
{
    auto hold = std::make_shared<FakeHold>();
    const ModelEntry voice = statusEntry("sherpa-en-amy", serveVoice(hold));
    LocalAiContainer a;
    a.installStatus(voice.id).install(voice);
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));

    LocalAiContainer b;
    // This notifier is created while the other container's download runs, and it starts at
    // Downloading without any refresh or install of its own.
    InstallStatusNotifier& follower = b.installStatus(voice.id);
    EXPECT_EQ(follower.kind(), InstallStatus::Kind::Downloading);
    Trail trail(follower);
    // Its own install while following is the same no-op as for the starter.
    follower.install(voice);
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return ended(follower) && ended(a.installStatus(voice.id)); }, 10000));
    EXPECT_EQ(follower.kind(), InstallStatus::Kind::Installed);
    EXPECT_EQ(a.installStatus(voice.id).kind(), InstallStatus::Kind::Installed);
    // The number of progress steps is not fixed, so the test asks for at least two states and
    // checks only that the last is Installed.
    EXPECT_GE(trail.states.size(), 2);
    EXPECT_EQ(trail.states.last(), "Installed");
    EXPECT_EQ(voiceDownloads(), 1);

    // Once it ended, a fresh container starts at NotInstalled again.
    LocalAiContainer c;
    // The voice is on disk by now, yet a new notifier picks up only an install that is still
    // running. What is on disk is told by a refresh, and none is made here.
    EXPECT_EQ(c.installStatus(voice.id).kind(), InstallStatus::Kind::NotInstalled);
}

// Adds a QML scene to the install fixture. Both members are built before SetUp runs and destroyed
// in reverse order, the harness before the design fixture.
class LocalAiScopePage : public InstallStatusTest {
protected:
    DesignFixture design;
    QmlHarness harness;
};

TEST_F(LocalAiScopePage, APageReadsItsCatalogAndClosingItEndsItsNotifiers)
{
    auto hold = std::make_shared<FakeHold>();
    const QString voiceUrl = serveVoice(hold);
    serveCatalog(Json::array({Json{{"id", "sherpa-en-amy"},
                                   {"name", "Amy"},
                                   {"url", voiceUrl.toStdString()},
                                   {"sizeMb", 2},
                                   {"tasks", {"tts"}},
                                   {"platforms", {"linux", "windows"}}}}));
    // The page sits in a Loader so that the test can destroy it later by switching the Loader off.
    // The count property is a binding on the container's entries, so it also shows whether QML is
    // told when the catalog arrives.
    QQuickItem* root = harness.show("import QtQuick\nimport Casoru.Features\n"
                                    "Item { Loader { objectName: \"pageLoader\"; anchors.fill: parent\n"
                                    "  sourceComponent: LocalAiScope { id: scope; objectName: \"page\"\n"
                                    "    property int count: scope.container.catalogEntries.length\n"
                                    "    Component.onCompleted: scope.container.loadCatalog() } } }",
                                    {320, 200});
    ASSERT_NE(root, nullptr);
    QQuickItem* page = QmlHarness::find(root, "page");
    ASSERT_NE(page, nullptr);
    auto* scope = qobject_cast<LocalAiScope*>(page);
    ASSERT_NE(scope, nullptr);
    LocalAiContainer* container = scope->container();
    ASSERT_TRUE(waitUntil([&] { return container->catalogReady(); }, 10000));
    EXPECT_GE(page->property("count").toInt(), 1);
    ASSERT_TRUE(container->entryOf("sherpa-en-amy").has_value());
    EXPECT_EQ(catalogRequests(), 1);

    // Takes only an id, so the entry has to be known already; the wait for the catalog above comes
    // first for that reason.
    container->install("sherpa-en-amy");
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }, 5000));
    // A QPointer turns null when its object is destroyed, which is how the test sees later that
    // the notifier went with the page.
    QPointer<InstallStatusNotifier> notifier(&container->installStatus("sherpa-en-amy"));
    const QString before = notifier->state().describe();
    EXPECT_TRUE(before.startsWith("Downloading"));
    Trail trail(*notifier);
    // The page closes; the download it started runs on to its end.
    QmlHarness::find(root, "pageLoader")->setProperty("active", false);
    // Lets the Loader's removal of the page run to its end before the archive is released, so the
    // page is gone while the download is still going.
    harness.settle();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return runSync(SherpaTts().isInstalled("sherpa-en-amy")); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notifier.isNull());
    // This trail outlives its notifier, which is fine because the connection ended with it. The
    // empty list shows that no state was signalled while the page closed.
    EXPECT_TRUE(trail.states.isEmpty());
    EXPECT_EQ(voiceDownloads(), 1);
}

}  // namespace
