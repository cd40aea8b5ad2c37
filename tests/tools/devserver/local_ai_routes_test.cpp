// The local backend's model hub and remote catalog as the run command shows
// them: a fresh catalog load lists the shipped entries, the two models of
// the hub's "Desktop models" collection and the remote catalog's entries
// (its neural voices take the place of the shipped one of the same id); a
// second load within the day asks the hub nothing.
#include <gtest/gtest.h>

#include <QFile>

#include "app/local_ai/model_catalog_repo.h"
#include "app/platform/app_config.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tools/devserver/dev_server.h"

namespace casoru {
namespace {

using casoru::testing::runSync;

class DevServerLocalAi : public casoru::testing::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        server.log = [](const QString&) {};
        QStringList problems;
        installAppConfig(AppConfig::fromJson(QByteArray::fromStdString(server.appConfig().dump()), &problems));
        ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
        countHubRequests();
    }
    // The server keeps no log of its requests; this counts them as they come.
    void countHubRequests()
    {
        QObject::connect(&server.backend(), &casoru::testing::FakeBackend::requestReceived, &server,
                         [this](const casoru::testing::RecordedRequest& r) {
                             if (r.path.startsWith("/hf/"))
                                 ++hubRequests;
                         });
    }

    devserver::DevServer server;
    int hubRequests = 0;
};

TEST_F(DevServerLocalAi, TheCatalogListsShippedDiscoveredAndRemoteEntries)
{
    const QString remote = server.baseUrl() + "/local_ai/catalog.json";
    const QList<ModelEntry> shipped = [] {
        QFile f(QString::fromLatin1(ModelCatalogRepo::kBundledAsset));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return readCatalogDocument(f.readAll(), CatalogSource::bundled);
    }();

    ModelCatalogRepo repo(remote);
    const QList<ModelEntry> entries = runSync(repo.load(), 10000);
    QStringList ids;
    for (const ModelEntry& e : entries)
        ids << e.id;
    // The remote "sherpa-en-amy" replaces the shipped one; "sherpa-fa-gyro" is new.
    ASSERT_EQ(entries.size(), shipped.size() + 4) << ids.join(", ").toStdString();
    EXPECT_EQ(ids.first(), "hf-litert-community-gemma3-270m-it");
    EXPECT_EQ(ids[1], "hf-litert-community-deepseek-r1-distill-qwen-1-5b");
    EXPECT_EQ(ids.mid(ids.size() - 3), (QStringList{"tinyllama-1.1b-chat", "sherpa-en-amy", "sherpa-fa-gyro"}));
    EXPECT_EQ(ids.count("sherpa-en-amy"), 1);
    EXPECT_TRUE(entries[ids.indexOf("sherpa-en-amy")].url.startsWith(server.baseUrl()));
    EXPECT_EQ(entries[0].format, ModelFormat::litertlm);
    EXPECT_EQ(entries[1].modelType, CatalogModelType::deepSeek);
    qsizetype at = 2;
    for (const ModelEntry& e : shipped) {
        if (e.id == "sherpa-en-amy")
            continue;
        EXPECT_EQ(entries[at++], e);
    }
    const int asked = hubRequests;
    EXPECT_EQ(asked, 5);  // two owners, one collection, two file listings

    ModelCatalogRepo again(remote);
    EXPECT_EQ(runSync(again.load(), 10000), entries);
    EXPECT_EQ(hubRequests, asked);
}

}  // namespace
}  // namespace casoru
