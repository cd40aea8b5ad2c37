// The "AI Runners" tab through its real QML view over the HTTPS fake
// backend: products from the billing service, every product's catalog
// asked, face and video models kept, models merged by id, a failing product
// request, the empty text, and a card opening the model's detail screen.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/ai_runners_view_state.h"
#include "app/services/billing_service.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Builds one catalog record. A null argument leaves its field out entirely, which lets a test
// offer a model that can be recognised only by its name, its type or its runner name.
Json runnersModel(const char* id, const char* name, const char* type = nullptr, const char* runner = nullptr,
                  const char* os = "linux")
{
    Json m{{"id", id}, {"modelName", name}};
    if (type)
        m["modelType"] = type;
    // A runner is nested under one operating system entry, so the os argument decides on which
    // systems the model has something to run.
    if (runner)
        m["detectorRunners"] =
            Json::array({Json{{"os", os}, {"runners", Json::array({Json{{"runnerName", runner}}})}}});
    return m;
}

// Serves a separate catalog for each product and shows the tab on request. A test fills catalog,
// failing or billing first and calls show() afterwards, because the view loads its models as soon
// as it exists.
class AiRunnersViewTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        ServiceRegistry::current().borrow<BillingService>(&billing);
        // The handler captures the fixture and reads catalog and failing when a request arrives,
        // so tests may change both after SetUp.
        backend->route("GET", "/ai-models/by-product", [this](const RecordedRequest& r) {
            const QString product = r.query.queryItemValue("productId");
            if (product == failing)
                return FakeResponse::json(500, Json{{"message", "catalog down"}});
            // A product without an entry gets an empty list and not an error. In the first test p3
            // is answered this way.
            return FakeResponse::envelope(catalog.value(product.toStdString(), Json::array()));
        });
    }
    void TearDown() override
    {
        // The entry is withdrawn before the base fixture is torn down, the reverse of the order in
        // SetUp.
        ServiceRegistry::current().forget<BillingService>(&billing);
        AccountFixture::TearDown();
    }

    // Returns null when the view or its state cannot be had, so callers must check with ASSERT_NE.
    // The checks inside are EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    AiRunnersViewState* show()
    {
        QQuickItem* view =
            harness().show("import Casoru.Features\nAiRunnersView { unavailableCameraIds: [\"c9\"] }", {640, 480});
        if (!view)
            return nullptr;
        auto* st = view->property("viewState").value<AiRunnersViewState*>();
        // Waits for loading to end whether it succeeded or failed, since the failing product test
        // uses the same path.
        EXPECT_TRUE(waitUntil([&] { return st && !st->loading(); }));
        harness().settle();
        root = view;
        return st;
    }
    // Reads the cards aiModel:0, aiModel:1 and so on until an index has no card. The loop has no
    // other end, and the names come back in index order.
    QStringList shownNames() const
    {
        QStringList names;
        for (int i = 0;; ++i) {
            QQuickItem* card = QmlHarness::find(root, QStringLiteral("aiModel:%1").arg(i));
            if (!card)
                return names;
            names << QmlHarness::find(card, "aiModelName")->property("text").toString() + " / " +
                    QmlHarness::find(card, "aiModelVersion")->property("text").toString();
        }
    }

    // The list holds an empty id and a second p1 on purpose. Five entries must lead to three
    // requests: p1, p2 and p3.
    FixedBillingService billing{{"p1", "", "p2", "p1", "p3"}};
    // It starts as an object because value() on a null Json throws.
    Json catalog = Json::object();
    QString failing;
    QQuickItem* root = nullptr;
};

TEST_F(AiRunnersViewTest, ListsFaceAndVideoModelsOnceEachInTheOrderFirstSeen)
{
    // Each record tests one rule: m1 is kept for its type, m2 matches nothing, the third matches
    // by name but has no id, and m3 matches only through "VIDEO" in its runner name. The mixed
    // letter case shows that case does not matter.
    catalog["p1"] = Json::array({runnersModel("m1", "Face finder", "Face"), runnersModel("m2", "Thermostat"),
                                 runnersModel("", "FACE without id"),
                                 runnersModel("m3", "Door watch", nullptr, "Motion_VIDEO_runner", "windows")});
    // The second product repeats the id m1 with another name, a version and a runner for Linux, so
    // the result shows which of the two records was kept.
    Json second = runnersModel("m1", "Face finder v2", "face", "face_runner");
    second["version"] = "2.0";
    catalog["p2"] = Json::array({runnersModel("m4", "FACE counter"), second});
    AiRunnersViewState* st = show();
    ASSERT_NE(st, nullptr);

    // Traced: p1 gives m1 and m3, then p2 adds m4 and replaces the record of m1 in place. The
    // order is therefore m1, m3, m4, with "v2 / 2.0" in the first position.
    EXPECT_EQ(shownNames(),
              (QStringList{"Face finder v2 / 2.0", "Door watch / No version", "FACE counter / No version"}))
        << "m1 at its first place with the second product's record; no-id and unsupported models dropped";
    // Each distinct, non-empty product once, in order.
    QStringList asked;
    for (const RecordedRequest& r : backend->requestsTo("GET", "/ai-models/by-product"))
        asked << r.query.queryItemValue("productId");
    asked.sort();  // asked all at once, so they may arrive in any order
    EXPECT_EQ(asked, (QStringList{"p1", "p2", "p3"}));
    // Only the Windows runner: listed, and the card says it cannot run here.
    QQuickItem* doorCard = QmlHarness::find(root, "aiModel:1");
    EXPECT_TRUE(QmlHarness::find(doorCard, "aiModelNoRunner")->isVisible());
    EXPECT_FALSE(QmlHarness::find(QmlHarness::find(root, "aiModel:0"), "aiModelNoRunner")->isVisible());
    harness().saveScreenshot("ai_runners_view");

    // A card opens the model's page with the model and the unavailable cameras.
    const int depth = navigator.depth();
    harness().tap(QmlHarness::find(root, "aiModel:0"));
    ASSERT_EQ(navigator.depth(), depth + 1);
    EXPECT_EQ(navigator.top()->screen(), "AiModelDetailScreen");
    const QVariantMap args = navigator.top()->property("screenArgs").toMap();
    // The JSON text must turn back into a model equal to the one in the list, so nothing the model
    // compares may be lost on the way to the detail page.
    EXPECT_EQ(AiModelDto::fromMap(Json::parse(args.value("modelJson").toString().toStdString())), st->models()[0]);
    // The id c9 was given to the view in show() and is only passed through here.
    EXPECT_EQ(args.value("unavailableCameraIds").toStringList(), QStringList{"c9"});
}

TEST_F(AiRunnersViewTest, OneFailingProductLeavesTheListEmpty)
{
    catalog["p1"] = Json::array({runnersModel("m1", "Face finder")});
    catalog["p3"] = Json::array({runnersModel("m3", "Video wall")});
    // The other two products do have models, so an empty list proves that one failure discards the
    // results that arrived as well.
    failing = "p2";
    // The capture has to exist before show(), because the message is printed while the view loads.
    ScopedDebugCapture debug;
    AiRunnersViewState* st = show();
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->models().isEmpty());
    // All three products are still asked; the failure of p2 does not keep the request for p3 from
    // being sent.
    EXPECT_EQ(backend->requestsTo("GET", "/ai-models/by-product").size(), 3);
    EXPECT_TRUE(debug.contains("[AIRunners] Failed to load models: ")) << debug.lines().join("\n").toStdString();
    EXPECT_TRUE(QmlHarness::find(root, "aiRunnersEmpty")->isVisible());
    EXPECT_FALSE(QmlHarness::find(root, "aiRunnersSpinner")->isVisible());
}

TEST_F(AiRunnersViewTest, WithoutModelsTheTabSaysWhereToGetThem)
{
    // The registry holds the address of this member, so assigning a new value in place is enough
    // and the service need not be registered again.
    billing = FixedBillingService({});
    AiRunnersViewState* st = show();
    ASSERT_NE(st, nullptr);
    QQuickItem* empty = QmlHarness::find(root, "aiRunnersEmpty");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("text").toString(),
              "No Face or Video AI models available.\nSubscribe to models in the AI Models page.");
    EXPECT_TRUE(backend->requests().isEmpty()) << "no product, no catalog request";
    harness().saveScreenshot("ai_runners_view_empty");
}

// Uses the built-in service, not the fixed one, with a registry and a configuration file of its
// own. Both the environment variable and the current registry are process-wide, so they are put
// back at the end.
TEST(BuiltInBilling, AnswersTheConfiguredProductsOrNoneAndSaysSoOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore step below relies on that difference.
    const QByteArray previousPath = qgetenv("CASORU_CONFIG_FILE");
    qputenv("CASORU_CONFIG_FILE", path.toUtf8());
    // Each call replaces the whole file. The QFile closes when the lambda ends, so the text is on
    // disk before the service is asked. A failed open leaves only the lambda, not the test.
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    ServiceRegistry registry;
    // The call hands back the registry that was current. It must be restored before this function
    // ends, since the local registry is destroyed there.
    ServiceRegistry* previous = ServiceRegistry::makeCurrent(&registry);
    ScopedDebugCapture debug;
    write(R"({"cloudProjectId": "x"})");
    // The key is absent here and holds a text in place of a list in the next step. Both give no
    // products, and together they print a single billing message.
    EXPECT_TRUE(runSync(BillingService::current().listActive()).isEmpty());
    write(R"({"activeProductIds": "demo"})");
    EXPECT_TRUE(runSync(BillingService::current().listActive()).isEmpty());
    EXPECT_EQ(debug.matching("[Billing]").size(), 1);
    // The number and the empty text are skipped while the valid ids keep their order. The new
    // answer also shows that the service reads the file again and does not keep its first result.
    write(R"({"activeProductIds": ["demo", 3, "", "second"]})");
    EXPECT_EQ(runSync(BillingService::current().listActive()), (QList<Subscription>{{"demo"}, {"second"}}));
    ServiceRegistry::makeCurrent(previous);
    if (previousPath.isNull())
        qunsetenv("CASORU_CONFIG_FILE");
    else
        qputenv("CASORU_CONFIG_FILE", previousPath);
}

}  // namespace
