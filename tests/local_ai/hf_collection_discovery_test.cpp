// Discovery against a fake model hub on loopback: which repositories become
// entries and how, which file each offers, how each stage contains its
// failures, and the day-long cache on the virtual clock, which a failed
// fetch never replaces.
#include <gtest/gtest.h>

#include <QFile>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_backend.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

using casoru::testing::FakeBackend;
using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;
using casoru::testing::runSync;
using casoru::testing::waitUntil;
using Json = nlohmann::ordered_json;

// The tree listing gives sizes in bytes. The qint64 type matters: 2048 * kHubMb is 2147483648, one
// more than a 32-bit int can hold.
constexpr qint64 kHubMb = 1024 * 1024;
constexpr qint64 kHourMs = 3600 * 1000;

// One row of a tree answer. Rows that lack a type, path or size, or are no object at all, are
// written out by hand in the tests that need them.
Json treeFile(const char* path, qint64 size)
{
    return Json{{"type", "file"}, {"path", path}, {"size", size}};
}

// The answer for one collection, with every id typed "model". A bare array in place of this object
// with "items" is one of the wrong shapes tested below.
Json collectionItems(std::initializer_list<const char*> ids)
{
    Json items = Json::array();
    for (const char* id : ids)
        items.push_back(Json{{"type", "model"}, {"id", id}});
    return Json{{"items", items}};
}

// The hub's answers by request, which a test changes as it goes; anything
// not listed answers 404.
struct FakeHub {
    // The handlers capture this and look into the tables only when a request arrives, so a test
    // can change an answer between two loads without adding routes again.
    explicit FakeHub(FakeBackend& backend)
    {
        // All owners share one path, so the table key comes from the query: "?owner=google" looks
        // up "google".
        backend.route("GET", "/hub/api/collections",
                      [this](const RecordedRequest& r) { return answer(owners, r.query.queryItemValue("owner")); });
        // 21 is the length of "/hub/api/collections/", so what remains is the whole slug with its
        // slash, such as "litert-community/desk".
        backend.route("GET", "/hub/api/collections/*",
                      [this](const RecordedRequest& r) { return answer(collections, r.path.mid(21)); });
        // 16 is the length of "/hub/api/models/" and the suffix has 10 characters:
        // "/hub/api/models/r/gone/tree/main" looks up "r/gone".
        backend.route("GET", "/hub/api/models/*", [this](const RecordedRequest& r) {
            QString repo = r.path.mid(16);
            repo.chop(10);  // "/tree/main"
            return answer(trees, repo);
        });
    }
    // Works on a copy of the listed answer, so attaching the hold leaves the table as the test set
    // it.
    FakeResponse answer(const std::map<QString, FakeResponse>& table, const QString& key) const
    {
        const auto it = table.find(key);
        FakeResponse r = it == table.end() ? FakeResponse::json(404, Json{{"error", "not found"}}) : it->second;
        // While a hold is set it applies to each answer, the 404 for an unlisted key included.
        if (hold)
            r.hold = hold;
        return r;
    }
    // Keyed by owner name, by collection slug and by repository id, in that order.
    std::map<QString, FakeResponse> owners, collections, trees;
    // Null unless a test sets it, and then answers go out at once. It is shared because the test
    // releases the same hold that the pending answers wait on.
    std::shared_ptr<casoru::testing::FakeHold> hold;
};

class Discovery : public casoru::testing::CoreFixture {
protected:
    // Points the configuration at the loopback backend. The host name deliberately differs from
    // that address, so "hub.test" in a description shows that the text uses the configured name
    // and not the URL.
    void SetUp() override
    {
        CoreFixture::SetUp();
        AppConfig config = AppConfig::builtInDefaults();
        config.modelHubBaseUrl = base();
        config.modelHubHostName = QStringLiteral("hub.test");
        installAppConfig(config);
    }

    // A failed test prints the captured debug lines and the requests the backend saw, which
    // together show at which stage a discovery went another way. It does so before the base
    // fixture is torn down.
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << debug.lines().join("\n").toStdString() << "\n";
            for (const auto& r : backend.requests())
                std::cerr << r.method.toStdString() << " " << r.rawPath.toStdString() << "\n";
        }
        CoreFixture::TearDown();
    }

    // The "/hub" prefix must match the routes in FakeHub, whose fixed offsets count it.
    QString base() const { return backend.baseUrl() + QStringLiteral("/hub"); }

    // One desktop collection with one repository and its file.
    void simpleHub(const char* repo = "litert-community/Small-1B")
    {
        hub.owners["litert-community"] = FakeResponse::json(
            200, Json::array({Json{{"slug", "litert-community/desk"}, {"title", "Desktop models"}}}));
        // An explicit empty list, since an owner missing from the table would answer 404 and count
        // as a failure.
        hub.owners["google"] = FakeResponse::json(200, Json::array());
        hub.collections["litert-community/desk"] = FakeResponse::json(200, collectionItems({repo}));
        // A second call with another repository replaces the collection's content. The earlier
        // tree stays in the table, but no collection names it any more.
        hub.trees[repo] = FakeResponse::json(200, Json::array({treeFile("small.task", 300 * kHubMb)}));
    }

    // Each call uses a new discovery object, so a list served without requests comes from outside
    // that object. The object lives until runSync has the result.
    QList<ModelEntry> load()
    {
        HfCollectionDiscovery discovery;
        return runSync(discovery.load());
    }
    qsizetype hubRequests() const { return backend.requests().size(); }
    // Reads the stored time directly; std::nullopt means that no fetch has been stored.
    std::optional<qint64> cacheTime() { return prefs().getInt(HfCollectionDiscovery::kCacheTimeKey); }

    casoru::testing::VirtualClock clock;
    FakeBackend backend;
    // Must be declared after backend, because its constructor adds routes to it.
    FakeHub hub{backend};
    ScopedDebugCapture debug;
};

// Keeps the order of the entries, so comparisons with this list check the order too.
QStringList hubIds(const QList<ModelEntry>& entries)
{
    QStringList ids;
    for (const ModelEntry& e : entries)
        ids << e.id;
    return ids;
}

// Follows one discovery through owners, collections and trees. Only the desktop and Android titles
// name a platform; a repository found in both gets one entry with the platforms of both, and the
// entries come in the order of the first collection.
TEST_F(Discovery, CollectionsNamingAPlatformFamilyBecomeEntries)
{
    // Of these seven rows two yield platforms. The rows titled for modality and research name
    // none, and the empty slug, the missing slug and the bare number must be passed over without
    // spoiling their neighbours.
    hub.owners["litert-community"] = FakeResponse::json(
        200,
        Json::array({Json{{"slug", "litert-community/desk"}, {"title", "Desktop models"}},
                     Json{{"slug", "litert-community/droid"}, {"title", "Android Models"}},
                     Json{{"slug", "litert-community/mm"}, {"title", "Multi-modality models"}},
                     Json{{"slug", "litert-community/misc"}, {"title", "Research"}},
                     Json{{"slug", ""}, {"title", "Desktop models"}}, Json{{"title", "Desktop models"}}, 7}));
    // One owner's failure costs only its own collections: the result below is still complete for
    // the other owner, and it is cached.
    hub.owners["google"] = FakeResponse::json(500, Json{{"error", "busy"}});
    // The paper and the model without an id are skipped, which leaves three repositories.
    hub.collections["litert-community/desk"] = FakeResponse::json(
        200,
        Json{
            {"items",
             Json::array({Json{{"type", "model"}, {"id", "owner/Model_2.5"}}, Json{{"type", "paper"}, {"id", "2401.1"}},
                          Json{{"type", "model"}, {"id", "google/gemma-3n-E2B-it"}}, Json{{"type", "model"}},
                          Json{{"type", "model"}, {"id", "x/functiongemma-270m"}}})}});
    hub.collections["litert-community/droid"] = FakeResponse::json(200, collectionItems({"owner/Model_2.5"}));
    // gemma-3n is listed here as well as under the desktop title, while mm-only is listed nowhere
    // else. This collection adds no platform to gemma-3n and does not bring in mm-only.
    hub.collections["litert-community/mm"] =
        FakeResponse::json(200, collectionItems({"google/gemma-3n-E2B-it", "x/mm-only"}));
    hub.collections["litert-community/misc"] = FakeResponse::json(200, collectionItems({"x/research-only"}));
    // The format goes before the size: the .litertlm file is chosen although it is the largest of
    // the three, at 2048.5 MB against 500 MB for the int4 file.
    hub.trees["owner/Model_2.5"] =
        FakeResponse::json(200,
                           Json::array({treeFile("model.task", 900 * kHubMb), treeFile("model-int4.task", 500 * kHubMb),
                                        treeFile("model.litertlm", 2048 * kHubMb + kHubMb / 2)}));
    hub.trees["google/gemma-3n-E2B-it"] = FakeResponse::json(200, Json::array({treeFile("g.litertlm", 3 * kHubMb)}));
    hub.trees["x/functiongemma-270m"] = FakeResponse::json(200, Json::array({treeFile("f.task", 270 * kHubMb)}));

    const QList<ModelEntry> found = load();
    // An id is "hf-" and the repository id in lower case, with the slash, underscore and dot each
    // turned into a hyphen: "owner/Model_2.5" becomes "hf-owner-model-2-5".
    ASSERT_EQ(hubIds(found),
              (QStringList{"hf-owner-model-2-5", "hf-google-gemma-3n-e2b-it", "hf-x-functiongemma-270m"}));

    const ModelEntry& m = found[0];
    EXPECT_EQ(m.name, "Model_2.5");
    EXPECT_EQ(m.publisher, "owner");
    // "android" comes from the droid collection and the other three from the desktop one, joined
    // into one alphabetical list.
    EXPECT_EQ(m.platforms, (QStringList{"android", "linux", "macos", "windows"}));
    EXPECT_EQ(m.url, base() + "/owner/Model_2.5/resolve/main/model.litertlm");
    EXPECT_EQ(m.format, ModelFormat::litertlm);
    EXPECT_EQ(m.sizeMb, 2049);  // 2048.5 rounds away from zero
    EXPECT_EQ(m.description, "Auto-discovered from hub.test/owner/Model_2.5.");
    EXPECT_EQ(m.licenseName, "See model page");
    EXPECT_EQ(m.licenseUrl, base() + "/owner/Model_2.5");
    EXPECT_EQ(m.tasks, (QList<ModelTask>{ModelTask::chat, ModelTask::promptLab}));
    EXPECT_EQ(m.modalities, QList<ModelModality>{ModelModality::text});
    EXPECT_EQ(m.modelType, CatalogModelType::general);
    EXPECT_FALSE(m.gated);
    EXPECT_EQ(m.source, CatalogSource::remote);

    const ModelEntry& g = found[1];
    EXPECT_TRUE(g.gated);
    EXPECT_EQ(g.platforms, (QStringList{"linux", "macos", "windows"}));
    EXPECT_EQ(g.modalities, (QList<ModelModality>{ModelModality::text, ModelModality::image}));
    EXPECT_EQ(g.tasks,
              (QList<ModelTask>{ModelTask::chat, ModelTask::askImage, ModelTask::audioScribe, ModelTask::promptLab}));
    EXPECT_EQ(g.modelType, CatalogModelType::gemmaIt);

    // The name also contains "gemma", yet the entry is not gemmaIt: the longer name has to win
    // over the shorter one inside it.
    const ModelEntry& f = found[2];
    EXPECT_EQ(f.modelType, CatalogModelType::hammer);
    EXPECT_EQ(f.tasks, QList<ModelTask>{ModelTask::agentSkills});
    EXPECT_EQ(f.modalities, (QList<ModelModality>{ModelModality::text, ModelModality::functionCalling}));

    // Listed only where no title names a platform: never asked about.
    EXPECT_TRUE(backend.requestsTo("GET", "/hub/api/models/x/mm-only/tree/main").isEmpty());
    EXPECT_TRUE(backend.requestsTo("GET", "/hub/api/models/x/research-only/tree/main").isEmpty());
    EXPECT_EQ(debug.matching("HfDiscovery: collections for google failed — HF collections list HTTP 500").size(), 1);
    // The stored document reads back equal to the list just returned, so a later load from the
    // cache gives the same entries.
    EXPECT_EQ(HfCollectionDiscovery::readCache(), found);
    EXPECT_EQ(cacheTime(), clock.nowMs());
}

// Calls buildEntry directly with one fixed file, so the repository name is the only thing that
// varies between the cases.
TEST_F(Discovery, ARepositoryGetsItsTypeAndTasksFromItsName)
{
    struct Case {
        const char* repo;
        CatalogModelType type;
        QList<ModelTask> tasks;
    };
    // Case does not matter, and the order of the checks does: "FunctionGemma" is hammer and not
    // gemmaIt. Type and tasks are separate decisions, as "embeddinggemma" shows, which is gemmaIt
    // but gets promptLab alone. "Hammer2.1" stays general despite its name.
    const std::vector<Case> cases{
        {"a/FunctionGemma-x", CatalogModelType::hammer, {ModelTask::agentSkills}},
        {"a/Gemma3-1B", CatalogModelType::gemmaIt, {ModelTask::chat, ModelTask::promptLab}},
        {"a/gemma4-mini", CatalogModelType::gemmaIt, {ModelTask::chat, ModelTask::audioScribe, ModelTask::promptLab}},
        {"a/DeepSeek-R1", CatalogModelType::deepSeek, {ModelTask::chat, ModelTask::promptLab}},
        {"a/Qwen2.5-0.5B", CatalogModelType::qwen, {ModelTask::chat, ModelTask::promptLab}},
        {"a/TinyLlama", CatalogModelType::llama, {ModelTask::chat, ModelTask::promptLab}},
        {"a/gecko-110m", CatalogModelType::general, {ModelTask::promptLab}},
        {"a/embeddinggemma", CatalogModelType::gemmaIt, {ModelTask::promptLab}},
        {"a/Hammer2.1", CatalogModelType::general, {ModelTask::chat, ModelTask::promptLab}},
    };
    const HfCollectionDiscovery::FileCandidate f{"m.task", 3, ModelFormat::task};
    for (const Case& c : cases) {
        const auto e = HfCollectionDiscovery::buildEntry(c.repo, f, false, {"linux"}, "https://hub", "hub");
        // Has to be an ASSERT: the lines after it dereference the optional.
        ASSERT_TRUE(e) << c.repo;
        EXPECT_EQ(e->modelType, c.type) << c.repo;
        EXPECT_EQ(e->tasks, c.tasks) << c.repo;
    }
    // An id without a slash has no owner part: the publisher falls back to "unknown", the whole id
    // is the name, and the entry id carries no publisher.
    const auto single = HfCollectionDiscovery::buildEntry("loner", f, false, {}, "https://hub", "hub");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->publisher, "unknown");
    EXPECT_EQ(single->name, "loner");
    EXPECT_EQ(single->id, "hf-loner");
    // A path segment from the hub that would climb out of the repository
    // builds no address at all.
    EXPECT_FALSE(HfCollectionDiscovery::buildEntry("a/b", {"../../x.task", 3, ModelFormat::task}, false, {},
                                                   "https://hub", "hub"));
    // Each path segment is percent-encoded while the slash between them stays. A raw "#" would
    // start the URL's fragment and cut the file name short at "m".
    EXPECT_EQ(HfCollectionDiscovery::buildEntry("a/b", {"sub dir/m#1.task", 3, ModelFormat::task}, false, {},
                                                "https://hub", "hub")
                  ->url,
              "https://hub/a/b/resolve/main/sub%20dir/m%231.task");
}

// Needs no fixture, since pickModelFile works on bytes alone. The format decides first and the
// size second; a web build is passed over among .task files but accepted as .litertlm.
TEST(HubTreePick, TheSmallestFileOfTheBestFormatThatRunsHere)
{
    struct Case {
        Json tree;
        std::optional<QString> picked;
    };
    // In the first case the 100-byte web file is the smallest but does not count, so 500 MB beats
    // 900 MB. At equal sizes the first row is taken, and the extension matches in any case while
    // the path is returned as written. The last case holds one row for each reason to skip:
    // chip-specific and web builds, size zero, another extension, no size, no object, no path.
    const std::vector<Case> cases{
        {Json::array({treeFile("model-web.task", 100), treeFile("model.task", 900 * kHubMb),
                      treeFile("model-int4.task", 500 * kHubMb)}),
         "model-int4.task"},
        {Json::array({treeFile("model-web.task", 100), treeFile("model.task", 900 * kHubMb),
                      treeFile("model-int4.task", 500 * kHubMb), treeFile("model.litertlm", 2048 * kHubMb)}),
         "model.litertlm"},
        {Json::array({treeFile("model_web.litertlm", 10)}), "model_web.litertlm"},
        {Json::array({treeFile("a_web.task", 10), treeFile("b.task", 900)}), "b.task"},
        {Json::array({treeFile("a.task", 5), treeFile("b.task", 5)}), "a.task"},
        {Json::array({treeFile("A.LITERTLM", 5)}), "A.LITERTLM"},
        {Json::array({treeFile("x.qualcomm.litertlm", 5), treeFile("y.mediatek.task", 5), treeFile("z.web.task", 5),
                      treeFile("empty.task", 0), treeFile("README.md", 5), Json{{"path", "nosize.task"}}, "m.task",
                      Json{{"size", 5}}}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto pick = HfCollectionDiscovery::pickModelFile(QByteArray::fromStdString(c.tree.dump()));
        // The dumped tree is the only label a failing case has.
        EXPECT_EQ(pick ? std::optional<QString>(pick->path) : std::nullopt, c.picked) << c.tree.dump();
    }
    // This row has no "type", which does not keep it from being picked.
    EXPECT_EQ(HfCollectionDiscovery::pickModelFile(R"([{"path": "m.litertlm", "size": 7}])")->format,
              ModelFormat::litertlm);
    // A listing with nothing suitable answers std::nullopt, but one that is no JSON array raises.
    // Valid JSON of another kind, plain text and deep unclosed nesting all give the same error
    // type.
    for (const char* bad : {"{}", "not json", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]"})
        EXPECT_THROW(HfCollectionDiscovery::pickModelFile(bad), HubAnswerError) << bad;
}

// Breaks one answer or more at each of the three stages. Only "r/listed" gets through all of them,
// and the failures around it must not take it along.
TEST_F(Discovery, AnswersOfTheWrongShapeAreContainedAtTheirStage)
{
    hub.owners["litert-community"] =
        FakeResponse::json(200,
                           Json::array({Json{{"slug", "a/one"}, {"title", "Desktop models"}},
                                        Json{{"slug", "a/two"}, {"title", "Desktop models"}},
                                        Json{{"slug", "a/three"}, {"title", "Desktop models"}}}));
    // Status 200 with a body that is not JSON: the status alone does not make an answer usable.
    hub.owners["google"] = FakeResponse::text(200, "<html>rate limited</html>");
    hub.collections["a/one"] = FakeResponse::json(200, collectionItems({"r/listed", "r/broken", "r/gone"}));
    // An array where an object with "items" is expected, so the failure comes from the shape and
    // not from the status.
    hub.collections["a/two"] = FakeResponse::json(200, Json::array());
    hub.collections["a/three"] = FakeResponse::json(503, Json::object());
    hub.trees["r/listed"] = FakeResponse::json(200, Json::array({treeFile("m.task", 5 * kHubMb)}));
    // Here it is the other way round: an object where the tree should be an array.
    hub.trees["r/broken"] = FakeResponse::json(200, Json{{"files", Json::array()}});
    // "r/gone" answers 404: no file, and no line.

    EXPECT_EQ(hubIds(load()), QStringList{"hf-r-listed"});
    EXPECT_EQ(debug.matching("HfDiscovery: collections for google failed — ").size(), 1);
    EXPECT_EQ(debug.matching("HfDiscovery: collection a/two failed — ").size(), 1);
    EXPECT_EQ(debug.matching("HfDiscovery: collection a/three failed — HF collection a/three HTTP 503").size(), 1);
    EXPECT_EQ(debug.matching("HfDiscovery: tree fetch failed for r/broken — ").size(), 1);
    EXPECT_TRUE(debug.matching("r/gone").isEmpty());
    // This line is for a fetch that failed as a whole. One collection was read, so the failures
    // stay with their stages.
    EXPECT_TRUE(debug.matching("HfDiscovery: fetch failed").isEmpty());
}

TEST_F(Discovery, TheCacheServesADayAndAFreshFetchReplacesIt)
{
    simpleHub();
    const QList<ModelEntry> first = load();
    ASSERT_EQ(hubIds(first), QStringList{"hf-litert-community-small-1b"});
    const qint64 writtenAt = clock.nowMs();
    const qsizetype asked = hubRequests();
    EXPECT_EQ(asked, 4);  // two owners, one collection, one tree

    // The hub now offers something else, so a load that asked it would show at once in the entries
    // as well as in the request count.
    simpleHub("litert-community/Other-2B");
    // Exactly 24 hours still counts as fresh; the cache expires only after that.
    for (qint64 age : {23 * kHourMs, 24 * kHourMs}) {
        clock.setNow(QDateTime::fromMSecsSinceEpoch(writtenAt + age, Qt::UTC));
        EXPECT_EQ(load(), first) << age;
        EXPECT_EQ(hubRequests(), asked) << age;
    }
    clock.setNow(QDateTime::fromMSecsSinceEpoch(writtenAt + 25 * kHourMs, Qt::UTC));
    EXPECT_EQ(hubIds(load()), QStringList{"hf-litert-community-other-2b"});
    // The second fetch makes the same four requests again; nothing of the first one is reused.
    EXPECT_EQ(hubRequests(), 2 * asked);
    EXPECT_EQ(cacheTime(), clock.nowMs());
}

// When all owners fail, or all collections do, the load has learned nothing about the hub. It
// answers the stale list and leaves both keys alone, so the next load asks again.
TEST_F(Discovery, AFailedFetchKeepsTheStaleListAndItsTime)
{
    simpleHub();
    const QList<ModelEntry> cached = load();
    ASSERT_EQ(cached.size(), 1);
    const qint64 writtenAt = clock.nowMs();
    // The raw text is kept as well, so that a rewrite with equal entries would still be noticed.
    const std::optional<QString> document = prefs().getString(HfCollectionDiscovery::kCacheKey);
    clock.setNow(QDateTime::fromMSecsSinceEpoch(writtenAt + 25 * kHourMs, Qt::UTC));

    struct Case {
        const char* what;
        std::function<void()> breakHub;
    };
    // The second case first calls simpleHub to mend what the first one broke, so the owners answer
    // and only the collection fails.
    const std::vector<Case> cases{
        {"every owner failed",
         [&] {
             hub.owners["litert-community"] = FakeResponse::json(500, Json::object());
             hub.owners["google"] = FakeResponse::text(200, "{\"not\": \"a list\"}");
         }},
        {"every collection failed",
         [&] {
             simpleHub();
             hub.collections["litert-community/desk"] = FakeResponse::json(502, Json::object());
         }},
    };
    for (const Case& c : cases) {
        // Without this the count of one below would include the line of the case before.
        debug.clear();
        c.breakHub();
        EXPECT_EQ(load(), cached) << c.what;
        EXPECT_EQ(cacheTime(), writtenAt) << c.what;
        EXPECT_EQ(prefs().getString(HfCollectionDiscovery::kCacheKey), document) << c.what;
        EXPECT_EQ(debug.matching("HfDiscovery: fetch failed: ").size(), 1) << c.what;
    }

    // With nothing cached there is nothing to keep: an empty answer, and
    // nothing stored, so the next load asks again.
    prefs().removeKeys({HfCollectionDiscovery::kCacheKey, HfCollectionDiscovery::kCacheTimeKey});
    // The hub is still broken from the last case, so this load fails with no list to fall back on.
    EXPECT_TRUE(load().isEmpty());
    EXPECT_EQ(cacheTime(), std::nullopt);
}

// Both owners answer with an empty list and nothing fails. That is a result, unlike the failures
// in the test above, so it replaces the old entry.
TEST_F(Discovery, AnHonestEmptyAnswerIsCached)
{
    simpleHub();
    ASSERT_EQ(load().size(), 1);
    clock.setNow(clock.now().addMSecs(25 * kHourMs));
    hub.owners["litert-community"] = FakeResponse::json(200, Json::array());
    EXPECT_TRUE(load().isEmpty());
    // readCache returns an optional: an empty list means that a fetch found nothing, while
    // std::nullopt would mean there is no usable cache.
    EXPECT_EQ(HfCollectionDiscovery::readCache(), QList<ModelEntry>());
    EXPECT_EQ(cacheTime(), clock.nowMs());
}

TEST_F(Discovery, AFetchThatFailsOutsideTheStagesAnswersTheOldList)
{
    simpleHub();
    const QList<ModelEntry> cached = load();
    ASSERT_EQ(cached.size(), 1);
    clock.setNow(clock.now().addMSecs(25 * kHourMs));
    // Different content again, so that the old list in the answer cannot be mistaken for the one
    // just fetched.
    simpleHub("litert-community/Other-2B");
    {
        // Another writer holds the preferences file: the cache cannot be written.
        SQLite::Database other(prefs().filePath().toStdString(), SQLite::OPEN_READWRITE);
        // Keeps the store's own connection from writing until the rollback. The fetch itself
        // succeeds, and the failure comes only when its result is stored.
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_EQ(load(), cached);
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(debug.matching("HfDiscovery: fetch failed: ").size(), 1);
    // The store raised before either key changed.
    EXPECT_EQ(HfCollectionDiscovery::readCache(true), cached);
}

// Covers text that is not JSON, JSON that is not a list, and a list whose entry lacks required
// fields.
TEST_F(Discovery, AnUnreadableCacheCountsAsNone)
{
    simpleHub();
    for (const char* document : {"not json", "{}", "[{\"id\": \"no name\"}]"}) {
        prefs().setString(HfCollectionDiscovery::kCacheKey, document);
        // The time is fresh, so only the document can be the reason for the std::nullopt below.
        prefs().setInt(HfCollectionDiscovery::kCacheTimeKey, clock.nowMs());
        EXPECT_EQ(HfCollectionDiscovery::readCache(true), std::nullopt) << document;
    }
    EXPECT_EQ(load().size(), 1);
    // Four requests are one complete fetch: the load did not trust the fresh time, and the reads
    // in the loop asked nothing.
    EXPECT_EQ(hubRequests(), 4);
}

// The catalog waits for a discovery only up to kDiscoveryLimitMs and then answers with what it
// has. The discovery goes on by itself, even after the catalog object is destroyed, and the next
// catalog finds its result in the cache.
TEST_F(Discovery, ADiscoveryPastTheCatalogsLimitRunsOnAndFillsTheCache)
{
    simpleHub();
    // Holds back the answers, so the discovery stays pending for as long as the test wants.
    hub.hold = std::make_shared<casoru::testing::FakeHold>();
    QFile asset(root() + "/asset.json");
    ASSERT_TRUE(asset.open(QIODevice::WriteOnly));
    asset.write(R"([{"id": "shipped", "name": "Shipped", "url": "https://files/s", "sizeMb": 1}])");
    asset.close();

    // Declared outside the block because the coroutine writes to it by reference.
    std::optional<QList<ModelEntry>> answered;
    {
        // Owned inside the block, so that it is destroyed while the discovery is still waiting for
        // the hub.
        auto repo = std::make_unique<ModelCatalogRepo>(std::nullopt, asset.fileName());
        spawnGuarded([&answered, r = repo.get()]() -> QCoro::Task<> { answered = co_await r->load(); }, "test");
        // Two waiting requests are the two owner lists, asked side by side. Moving the clock
        // before they arrive could end the wait before the discovery had begun.
        ASSERT_TRUE(waitUntil([&] { return hub.hold->waiting() == 2; }));
        // One millisecond short of the limit there must be no answer yet; the next one brings it,
        // with the shipped entry alone.
        clock.advance(ModelCatalogRepo::kDiscoveryLimitMs - 1);
        EXPECT_FALSE(answered);
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
        EXPECT_EQ(hubIds(*answered), QStringList{"shipped"});
    }
    // The repository is gone; its discovery is not.
    hub.hold->release();
    // The stored time is the sign that the discovery has finished, so the request count is taken
    // only after it.
    ASSERT_TRUE(waitUntil([&] { return cacheTime().has_value(); }));
    const qsizetype asked = hubRequests();
    ModelCatalogRepo again(std::nullopt, asset.fileName());
    // The discovered entry stands before the shipped one, and the unchanged count below shows that
    // it came from the cache.
    EXPECT_EQ(hubIds(runSync(again.load())), (QStringList{"hf-litert-community-small-1b", "shipped"}));
    EXPECT_EQ(hubRequests(), asked);
}

}  // namespace
}  // namespace casoru
