// The catalog's three sources against a fake remote catalog and a test
// asset: the merge by address and id, the platform filter, and every way a
// source can fail, each dropping only that source.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/local_ai/hf_collection_discovery.h"
#include "app/local_ai/model_catalog_repo.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_backend.h"

namespace casoru {
namespace {

using casoru::testing::FakeBackend;
using casoru::testing::FakeResponse;
using casoru::testing::runSync;
using Json = nlohmann::ordered_json;

// Loads the model catalog from a discovery cache, a bundled asset and a remote address, and checks
// which entries survive and in what order. The fixture seeds the first two sources before each
// test; a test then replaces a source, calls load() and compares the ids. Log lines are compared
// as well, since a source that fails leaves the list looking as if it had never been there. The
// last two tests stand apart from the fixture: one reads the real shipped asset, the other calls
// the merge directly.
Json catalogEntry(const char* id, const char* url, Json platforms = nullptr)
{
    Json e{{"id", id}, {"name", id}, {"url", url}, {"sizeMb", 100}};
    // A null argument leaves the key out altogether instead of writing a null, and the reader
    // takes a missing list to mean every platform.
    if (!platforms.is_null())
        e["platforms"] = std::move(platforms);
    return e;
}

QStringList catalogIds(const QList<ModelEntry>& entries)
{
    QStringList ids;
    for (const ModelEntry& e : entries)
        ids << e.id;
    return ids;
}

class CatalogRepo : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The hub address points at the fake backend, so a discovery request made by mistake would
        // show up among its recorded requests.
        AppConfig config = AppConfig::builtInDefaults();
        config.modelHubBaseUrl = backend.baseUrl() + QStringLiteral("/hub");
        config.modelHubHostName = QStringLiteral("hub.test");
        installAppConfig(config);
        // A fresh, empty discovery answer: no hub request unless a test wants one.
        setDiscovered(Json::array());
        // C is the entry the platform filter must drop: it is in the asset for every test but
        // never expected in a result on this computer.
        shipped(Json::array({catalogEntry("A", "https://files/a", {"linux", "windows"}),
                             catalogEntry("B", "https://files/b", {"linux"}),
                             catalogEntry("C", "https://files/c", {"android"}), catalogEntry("D", "https://files/d")}));
    }

    void setDiscovered(const Json& entries)
    {
        // The list and its time are stored together. With the time set to now the cached list
        // counts as fresh, so the repo takes these entries without asking the hub.
        prefs().setString(HfCollectionDiscovery::kCacheKey, QString::fromStdString(entries.dump()));
        prefs().setInt(HfCollectionDiscovery::kCacheTimeKey, Clock::instance().nowMs());
    }
    void shipped(const Json& doc) { shipped(QByteArray::fromStdString(doc.dump())); }
    void shipped(const QByteArray& text)
    {
        QFile f(assetPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString assetPath() const { return root() + QStringLiteral("/catalog_asset.json"); }
    QString remoteUrl() const { return backend.baseUrl() + QStringLiteral("/catalog.json"); }
    void serveRemote(FakeResponse response) { backend.route("GET", "/catalog.json", std::move(response)); }

    // Builds a new repo for each call, so nothing held by an earlier one can reach the result. An
    // empty optional means that no remote address is set.
    QList<ModelEntry> load(std::optional<QString> remote)
    {
        ModelCatalogRepo repo(std::move(remote), assetPath());
        return runSync(repo.load());
    }

    FakeBackend backend;
    ScopedDebugCapture debug;
};

TEST_F(CatalogRepo, RemoteWinsByAddressInPlaceAndByIdAtTheEnd)
{
    serveRemote(FakeResponse::json(
        200, Json::array({catalogEntry("X", "https://files/b"), catalogEntry("A", "https://files/new-a", {"linux"})})));
    const QList<ModelEntry> entries = load(remoteUrl());
    // B's address now holds X in B's place; A moved to the end with its new
    // address; C lists only android; D lists no platforms, so all of them.
    EXPECT_EQ(catalogIds(entries), (QStringList{"X", "D", "A"}));
    EXPECT_EQ(entries[0].source, CatalogSource::remote);
    EXPECT_EQ(entries[1].source, CatalogSource::bundled);
    EXPECT_EQ(entries[2].url, "https://files/new-a");
    const QList<casoru::testing::RecordedRequest> asked = backend.requestsTo("GET", "/catalog.json");
    ASSERT_EQ(asked.size(), 1);
    // The catalog address is asked without the user's credentials.
    EXPECT_FALSE(asked[0].headers.contains("authorization"));
    EXPECT_TRUE(debug.matching("LocalAI:").isEmpty());
}

TEST_F(CatalogRepo, ShippedWinsOverDiscovery)
{
    setDiscovered(Json::array({catalogEntry("hf-first", "https://hub/first"), catalogEntry("hf-a", "https://files/a"),
                               catalogEntry("B", "https://hub/b-elsewhere")}));
    const QList<ModelEntry> entries = load(std::nullopt);
    // hf-a's address is shipped A's: A takes its place. The discovered B has
    // the shipped B's id: it goes, and the shipped B is appended in its turn.
    EXPECT_EQ(catalogIds(entries), (QStringList{"hf-first", "A", "B", "D"}));
    // Discovered entries carry the same source mark as those from the remote address; there is no
    // third value for them here.
    EXPECT_EQ(entries[0].source, CatalogSource::remote);
    EXPECT_EQ(entries[2].url, "https://files/b");
}

TEST_F(CatalogRepo, AFailingRemoteDropsOnlyItself)
{
    // The flag separates two kinds of failure: a body that cannot be used or a broken connection
    // leaves a line in the log, while an HTTP error status drops the remote silently.
    struct Case {
        const char* what;
        FakeResponse answer;
        bool line;  // one "remote catalog fetch failed" line
    };
    // The brackets balance, 101 levels deep, so this is well-formed JSON and only a depth limit
    // can refuse it.
    std::string deep = "[" + std::string(100, '[') + std::string(100, ']') + "]";
    // In the first case X is complete and only Z lacks its size, yet X must not appear either: one
    // bad element voids the whole remote list.
    const std::vector<Case> cases{
        {"element without sizeMb",
         FakeResponse::json(200,
                            Json::array({catalogEntry("X", "https://files/x"),
                                         Json{{"id", "Z"}, {"name", "Z"}, {"url", "https://files/z"}}})),
         true},
        {"not an array", FakeResponse::json(200, Json{{"models", Json::array()}}), true},
        {"not JSON", FakeResponse::text(200, "<html>maintenance</html>"), true},
        {"nested too deeply", FakeResponse::text(200, QByteArray::fromStdString(deep), "application/json"), true},
        {"connection closed",
         [] {
             FakeResponse r;
             r.close = true;
             return r;
         }(),
         true},
        {"404", FakeResponse::json(404, Json{{"error", "gone"}}), false},
        {"500", FakeResponse::json(500, Json{{"error", "down"}}), false},
    };
    for (const Case& c : cases) {
        debug.clear();
        serveRemote(c.answer);
        EXPECT_EQ(catalogIds(load(remoteUrl())), (QStringList{"A", "B", "D"})) << c.what;
        EXPECT_EQ(debug.matching("LocalAI: remote catalog fetch failed: ").size(), c.line ? 1 : 0) << c.what;
    }
}

TEST_F(CatalogRepo, OnlyHttpsRemoteAddressesAreAsked)
{
    serveRemote(FakeResponse::json(200, Json::array({catalogEntry("X", "https://files/x")})));
    // Same host and path as the address that works, with only the scheme changed, so the refusal
    // can have no other cause.
    QString plain = remoteUrl();
    plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    for (const QString& address : {plain, QStringLiteral("file:///etc/passwd"), QStringLiteral("not an address")}) {
        debug.clear();
        EXPECT_EQ(catalogIds(load(address)), (QStringList{"A", "B", "D"})) << address.toStdString();
        EXPECT_EQ(debug.matching("LocalAI: remote catalog fetch failed: only https").size(), 1);
    }
    // The check comes before any connection: the backend has an answer ready, but no request
    // reaches it.
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(CatalogRepo, AnUnreadableAssetDropsOnlyItself)
{
    serveRemote(FakeResponse::json(200, Json::array({catalogEntry("X", "https://files/x")})));
    // The first asset is valid JSON with a number where the id should be text, the second is not
    // JSON at all. Both must end in the same single log line.
    for (const QByteArray& asset : {QByteArray("[{\"id\": 1}]"), QByteArray("nope")}) {
        debug.clear();
        shipped(asset);
        EXPECT_EQ(catalogIds(load(remoteUrl())), QStringList{"X"});
        EXPECT_EQ(debug.matching("LocalAI: failed to load bundled catalog: ").size(), 1);
    }
    QFile::remove(assetPath());
    EXPECT_EQ(catalogIds(load(std::nullopt)), QStringList{});
    // The log was not cleared after the loop, so this counts the line of the last unreadable asset
    // plus the one for the missing file.
    EXPECT_EQ(debug.matching("LocalAI: failed to load bundled catalog: ").size(), 2);
}

TEST(ShippedCatalog, OffersTheEnginesVoicesAndModelsForThisComputer)
{
    // The lambda returns a value, so it has to use EXPECT_TRUE: the ASSERT macros work only in
    // functions returning void.
    const QList<ModelEntry> shipped = [] {
        QFile f(QString::fromLatin1(ModelCatalogRepo::kBundledAsset));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return readCatalogDocument(f.readAll(), CatalogSource::bundled);
    }();
    // The tests below run in order, id prefixes first, so each entry raises at most one counter.
    // What is left over and is not whisper-cli counts as a runtime model; a new entry in the asset
    // therefore changes one of these totals.
    int sherpa = 0, piper = 0, platform = 0, runtime = 0;
    QSet<QString> urls;
    for (const ModelEntry& e : shipped) {
        EXPECT_TRUE(e.platforms.contains("linux")) << e.id.toStdString();
        urls.insert(e.url);
        if (e.id.startsWith("sherpa-"))
            ++sherpa;
        else if (e.id.startsWith("piper-"))
            ++piper;
        else if (e.isPlatformEngine())
            ++platform;
        else if (e.id != "whisper-cli")
            ++runtime;
    }
    EXPECT_EQ(urls.size(), shipped.size()) << "entries sharing an address would merge into one";
    EXPECT_EQ(catalogIds(shipped).count("whisper-cli"), 1);
    EXPECT_EQ(sherpa, 2);
    EXPECT_EQ(piper, 2);
    EXPECT_EQ(runtime, 3);
    // Asks for the task among the built-in engines only, so a downloadable voice with the same
    // task cannot satisfy the check.
    const auto speaks = [&](ModelTask t) {
        return std::any_of(shipped.begin(), shipped.end(),
                           [t](const ModelEntry& e) { return e.isPlatformEngine() && e.supports(t); });
    };
    EXPECT_EQ(platform, 2);
    EXPECT_TRUE(speaks(ModelTask::stt));
    EXPECT_TRUE(speaks(ModelTask::tts));
}

TEST(CatalogMerge, AnEarlierBaseEntryWithTheSameAddressKeepsItsPlace)
{
    const auto entry = [](const char* id, const char* url) {
        ModelEntry e;
        e.id = QString::fromLatin1(id);
        e.url = QString::fromLatin1(url);
        return e;
    };
    // Two base entries share an address (the later wins the place of the
    // first) and two share an id.
    const QList<ModelEntry> base{entry("p", "u1"), entry("q", "u2"), entry("r", "u1"), entry("q", "u3")};
    EXPECT_EQ(catalogIds(ModelCatalogRepo::merge(base, {})), (QStringList{"r", "q", "q"}));
    EXPECT_EQ(catalogIds(ModelCatalogRepo::merge(base, {entry("q", "u9")})), (QStringList{"r", "q", "q"}));
    // The incoming q leaves the first q alone: the second place still has u2 and the list still
    // holds three entries.
    EXPECT_EQ(ModelCatalogRepo::merge(base, {entry("q", "u9")})[1].url, "u2");
    // Duplicates within the incoming list are merged too, the later one winning.
    EXPECT_EQ(catalogIds(ModelCatalogRepo::merge({}, {entry("a", "u"), entry("b", "u")})), QStringList{"b"});
}

}  // namespace
}  // namespace casoru
