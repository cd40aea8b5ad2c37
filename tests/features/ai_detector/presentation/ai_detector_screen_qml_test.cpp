// The AI detector screen's page on the offscreen platform: its three tabs,
// the catalog in its answer shapes and failures, the label chips, the
// training request and its banners and notices, the model card, and the
// runner tab's log; with screenshots of every tab in both designs and both
// brightnesses.

#include <QQmlContext>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/screen_registry.h"
#include "app/features/ai_detector/data/ai_model_catalog.h"
#include "app/features/ai_detector/presentation/ai_detector_screen_state.h"
#include "app/observability/message_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;
using Json = nlohmann::ordered_json;

namespace {

// Tests the detector page, loaded through a QML Loader on a fake backend, by comparing its items,
// its screen state and the requests it sends. SetUp signs in, starts collecting notices and sets a
// default label list and catalog. A test changes these routes before it calls show, or reloads
// through the state to see the new answer. show builds the design and the page and waits for both
// loads, so the checks after it see settled data. Most steps go through item names, while single
// loads are run on the state directly; the catalog's reading and number formats are also tested
// without a page.
Json aiCatalogModel(const char* id, const char* name, const char* version = "")
{
    return Json{{"id", id}, {"model", name}, {"modelVersion", version}};
}

class AiDetectorPage : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        signIn("u1", "access-1", "refresh-1");
        // Notices show once a host is attached, so a plain object takes the place of the root
        // screen.
        MessageService::instance()->attachHost(&noticeHost_);
        // Empty texts and a repeat of the last entry are skipped: A, A, B is kept as A, B, while
        // A, B, A is kept whole. Checks on shown.last() thus see the newest notice that has a
        // text.
        noticeLink_ = QObject::connect(MessageService::instance(), &MessageService::noticeChanged, [this] {
            const QString text = MessageService::instance()->text();
            if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text))
                shown << text;
        });
        labels(Json::array({Json{{"label", "Alice"}, {"type", "face"}}, Json{{"label", "Rex"}, {"type", "object"}}}));
        // Sent with Zebra finder first, though the page sorts apple picker before it. In tests
        // that keep this default, m1 is therefore the model selected on opening.
        catalog(FakeResponse::envelope(
            Json::array({aiCatalogModel("m2", "Zebra finder", "2"), aiCatalogModel("m1", "apple picker")})));
    }
    void TearDown() override
    {
        // The message service is shared and the link captures this fixture, so it is cut first. A
        // later notice would otherwise write into a list that is gone.
        QObject::disconnect(noticeLink_);
        // The page goes before the design it is drawn with, and both go before the base fixture
        // takes its own parts down.
        harness.reset();
        design.reset();
        ApiFixture::TearDown();
    }
    // Sets the answer for the next label load. A page already shown keeps its old labels until
    // loadPictureLabels runs again.
    void labels(const Json& items)
    {
        backend->route("GET", "/pictures/labelsAndTypes", FakeResponse::envelope(Json{{"items", items}}));
    }
    void catalog(const FakeResponse& answer) { backend->route("GET", "/ai-models/catalog", answer); }

    // Opens the page on the given tab, the training tab by default, and returns null if it could
    // not be created. A second call in one test builds a new page, which loads labels and catalog
    // again from the routes as they are then.
    QQuickItem* show(int initialIndex = 1, QSize size = {900, 900})
    {
        design = std::make_unique<DesignFixture>();
        harness = std::make_unique<QmlHarness>();
        // setSource hands over the route and the tab as initial properties, so they are set when
        // the page is created and not changed afterwards.
        const QByteArray qml = "import QtQuick\nLoader { Component.onCompleted: setSource(\"" +
            ScreenRegistry::urlFor("AiDetectorScreen").toString().toUtf8() +
            "\", {route: {}, initialIndex: " + QByteArray::number(initialIndex) + "}) }";
        QQuickItem* loader = harness->show(qml, size);
        page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (!page)
            return nullptr;
        // The QML text gives the Loader no size, so the page is sized here to fill the window.
        page->setSize(QSizeF(size));
        st = page->property("screenState").value<AiDetectorScreenState*>();
        settleLoads();
        return page;
    }
    // Waits, for at most 20 seconds, until neither labels nor models are loading, and then lets
    // the page catch up with the state.
    void settleLoads()
    {
        waitUntil([this] { return st && !st->labelsLoading() && !st->modelsLoading(); }, 20000);
        harness->settle();
    }
    QQuickItem* item(const QString& name) { return QmlHarness::find(page, name); }
    // An item that is not there reads as an empty text, so a comparison with a real text fails
    // instead of crashing.
    QString textOf(const QString& name)
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // False for a hidden item and also for one that does not exist. An item inside a hidden parent
    // counts as hidden too.
    bool visible(const QString& name)
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    void tap(const QString& name)
    {
        QQuickItem* i = item(name);
        // A failed assertion leaves just this function. The test is marked as failed, but its next
        // lines still run.
        ASSERT_NE(i, nullptr) << name.toStdString();
        harness->tap(i);
        harness->settle();
    }
    // The texts of the model menu in their order, with the placeholder entry first.
    QStringList offered()
    {
        QStringList out;
        for (const QVariant& v : st->modelItems())
            out << v.toMap().value("text").toString();
        return out;
    }
    QList<RecordedRequest> trainingRequests() const { return backend->requestsTo("POST", "/ai-training/runs"); }
    // Saves the page in both designs, light and dark; the prefix ai_detector_train_ gives names
    // such as ai_detector_train_tidal_dark. Tidal light is set again at the end, so the checks
    // that follow do not run in the last look.
    void screenshots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            harness->settle();
            harness->saveScreenshot(prefix + QString::fromLatin1(name));
        }
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    // Declared before the harness, so member destruction too would remove the page before its
    // design.
    std::unique_ptr<DesignFixture> design;
    std::unique_ptr<QmlHarness> harness;
    // The page and its state are not owned here. Both pointers hold until show replaces the
    // harness or TearDown resets it.
    QQuickItem* page = nullptr;
    AiDetectorScreenState* st = nullptr;
    QStringList shown;

private:
    QMetaObject::Connection noticeLink_;
    QObject noticeHost_;
};

TEST_F(AiDetectorPage, TheCatalogReadsEitherListKeyOffersOnlyNamedModelsSortedAndSelectsTheFirst)
{
    // Of these eight entries three are offered. m3 has no name, m4 has a blank one, the sixth has
    // no id, and the last two are not objects. m5 counts although its keys start with a capital
    // letter.
    const Json entries = Json::array({aiCatalogModel("m2", "Zebra finder", "2"), aiCatalogModel("m1", "apple picker"),
                                      Json{{"id", "m3"}}, Json{{"id", "m4"}, {"model", "   "}},
                                      Json{{"Id", "m5"}, {"Model", "Mango"}}, Json{{"model", "No id"}}, "text", 7});
    // The route is changed before show, so each round's new page reads the list under the other
    // key while it opens.
    for (const char* key : {"value", "Items"}) {
        SCOPED_TRACE(key);
        catalog(FakeResponse::envelope(Json{{key, entries}}));
        ASSERT_NE(show(), nullptr);
        // Sorting ignores case: by character code the small a of apple would come after M and Z.
        // The version is added in brackets when there is one.
        EXPECT_EQ(offered(), (QStringList{"Select a model", "apple picker", "Mango", "Zebra finder (2)"}));
        // The first after sorting is selected, not m2, which was sent first.
        EXPECT_EQ(st->selectedModelId(), "m1");
        EXPECT_FALSE(visible("modelsErrorBanner"));
        EXPECT_TRUE(visible("modelDetailsCard"));
        EXPECT_EQ(textOf("modelDetailsTitle"), "apple picker");
    }
    // An answer whose data holds no list: no models and no error.
    catalog(FakeResponse::envelope(Json{{"models", "none"}}));
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(offered(), QStringList{"Select a model"});
    EXPECT_FALSE(visible("modelsErrorBanner"));
    EXPECT_TRUE(visible("noModelsHint"));
    EXPECT_FALSE(visible("modelDetailsCard"));
}

TEST_F(AiDetectorPage, AFailedCatalogShowsItsBannerAndAFailedReloadKeepsTheGoneSelection)
{
    ASSERT_NE(show(), nullptr);
    st->selectModel("m2");
    EXPECT_EQ(st->selectedModelId(), "m2");

    catalog(FakeResponse::json(500, {{"success", false}, {"message", "down"}}));
    // Runs the reload to its end, so the checks below need no wait of their own.
    runSync(st->loadModels());
    harness->settle();
    EXPECT_TRUE(visible("modelsErrorBanner"));
    EXPECT_EQ(item("modelsErrorBanner")->property("text").toString(), "Failed to load AI models");
    EXPECT_EQ(st->modelsError(), "Failed to load AI models");
    EXPECT_EQ(offered(), QStringList{"Select a model"});
    // The list is empty but the choice stays. Starting the training then looks for m2, does not
    // find it and gives a notice instead of sending a request.
    EXPECT_EQ(st->selectedModelId(), "m2");

    tap("startTraining");
    EXPECT_EQ(shown.last(), "Selected model is no longer available");
    EXPECT_TRUE(trainingRequests().isEmpty());

    // A reload without the old selection selects the first model.
    catalog(FakeResponse::envelope(Json::array({aiCatalogModel("m9", "Other")})));
    runSync(st->loadModels());
    // m2 is not in the new list, so the selection moves to the one model that is. The successful
    // load also clears the error.
    EXPECT_EQ(st->selectedModelId(), "m9");
    EXPECT_FALSE(st->modelsError().size());
}

TEST_F(AiDetectorPage, TrainingSendsTheSelectionOnceEachAndReportsTheRunOrTheRefusal)
{
    // Four entries but three keys, as the last repeats the first. The empty label still gets a
    // chip, whose text is just a space and the type.
    labels(Json::array({Json{{"label", "Alice"}, {"type", "face"}}, Json{{"label", "Alice"}, {"type", "object"}},
                        Json{{"label", ""}, {"type", "face"}}, Json{{"label", "Alice"}, {"type", "face"}}}));
    // The blanks around the run id are trimmed before it is shown: the status text ends in r1.
    backend->route("POST", "/ai-training/runs", FakeResponse::envelope(Json{{"runId", " r1 "}}));
    ASSERT_NE(show(), nullptr);
    // One chip per key; the first label is switched on.
    QStringList chips;
    for (const QVariant& v : st->labelChips())
        chips << v.toMap().value("text").toString();
    EXPECT_EQ(chips, (QStringList{"Alice (face)", "Alice (object)", " (face)"}));
    EXPECT_EQ(st->selectedLabels(), QStringList{"Alice|||face"});

    // Alice (face) is on from the load, so these two taps switch on the other two chips and all
    // three are selected.
    tap("labelChip:Alice|||object");
    tap("labelChip:|||face");
    st->setNotes("  for the porch  ");
    st->setTrainLocation("local");
    tap("startTraining");
    // Submitting is also false before the request starts, so the wait asks for a recorded request
    // as well.
    ASSERT_TRUE(waitUntil([&] { return !st->submitting() && !trainingRequests().isEmpty(); }, 20000));
    harness->settle();

    const RecordedRequest sent = trainingRequests().last();
    EXPECT_EQ(sent.query.queryItemValue("userId"), "u1");
    // Compared as text, so the order of the keys counts too, which the ordered Json type keeps.
    // Alice is listed once although two selections carry it, and the empty label is left out. The
    // metadata holds all three selections as one JSON string, and the notes are sent without their
    // outer blanks.
    EXPECT_EQ(sent.json.dump(),
              Json({{"modelId", "m1"},
                    {"labels", Json::array({"Alice"})},
                    {"trainLocation", "local"},
                    {"notes", "for the porch"},
                    {"clientApp", "desktop-linux"},
                    {"metadata",
                     {{"labelSelections",
                       "[{\"label\":\"Alice\",\"type\":\"face\"},{\"label\":\"Alice\",\"type\":"
                       "\"object\"},{\"label\":\"\",\"type\":\"face\"}]"},
                      {"modelName", "apple picker"},
                      {"modelVersion", ""},
                      {"ui", "desktop-linux"}}}})
                  .dump());
    EXPECT_EQ(st->trainingStatusText(), "Training started. Run ID: r1");
    EXPECT_FALSE(st->trainingStatusIsFailure());
    EXPECT_TRUE(visible("trainingStatusBanner"));
    EXPECT_EQ(item("trainingStatusBanner")->property("tone").toString(), "success");
    EXPECT_EQ(shown.last(), "Training request submitted");

    // Refused: the banner warns with the failure and the form keeps its values.
    backend->route("POST", "/ai-training/runs",
                   FakeResponse::json(400, {{"success", false}, {"message", "Label has no pictures"}}));
    tap("startTraining");
    // The first request is still on record, so the wait is for a count of two.
    ASSERT_TRUE(waitUntil([&] { return !st->submitting() && trainingRequests().size() == 2; }, 20000));
    harness->settle();
    EXPECT_EQ(st->trainingStatusText(), "Failed to submit training request: ApiException(400): Label has no pictures");
    EXPECT_TRUE(st->trainingStatusIsFailure());
    EXPECT_EQ(item("trainingStatusBanner")->property("tone").toString(), "warning");
    EXPECT_EQ(shown.last(), "Training failed");
    EXPECT_EQ(st->selectedLabels().size(), 3);
    // The trimming applied to what was sent; the form still holds the notes as typed.
    EXPECT_EQ(st->notes(), "  for the porch  ");

    // No answer id: started all the same.
    backend->route("POST", "/ai-training/runs", FakeResponse::envelope(Json{{"status", "queued"}}));
    runSync(st->submitTrainingNow());
    EXPECT_EQ(st->trainingStatusText(), "Training started.");
}

TEST_F(AiDetectorPage, StartTrainingAsksForAModelAndALabelFirst)
{
    labels(Json::array());
    ASSERT_NE(show(), nullptr);
    EXPECT_TRUE(visible("noLabelsHint"));
    EXPECT_FALSE(visible("labelChips"));
    tap("startTraining");
    // The default catalog has selected m1, so the label is the one thing lacking here.
    EXPECT_EQ(shown.last(), "Select at least one label");
    // Now both are lacking and the notice names the model, so the model is checked before the
    // labels.
    st->selectModel({});
    tap("startTraining");
    EXPECT_EQ(shown.last(), "Select a model first");
    EXPECT_TRUE(trainingRequests().isEmpty());
}

TEST_F(AiDetectorPage, ALabelLoadSelectsTheFirstLabelOnlyWhenNoneIsLeft)
{
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(st->selectedLabels(), QStringList{"Alice|||face"});
    st->toggleLabel("Alice|||face");
    EXPECT_TRUE(st->selectedLabels().isEmpty());
    st->toggleLabel("Rex|||object");
    runSync(st->loadPictureLabels());
    // Rex is still in the list, so the load keeps it and does not add Alice, the first label.
    EXPECT_EQ(st->selectedLabels(), QStringList{"Rex|||object"});
    // A label gone from the list leaves the selection.
    labels(Json::array({Json{{"label", "Alice"}, {"type", "face"}}}));
    runSync(st->loadPictureLabels());
    // Rex was the whole selection. With it gone none is left, and the first label is selected
    // again.
    EXPECT_EQ(st->selectedLabels(), QStringList{"Alice|||face"});
    // A failed load: no labels, nothing selected.
    backend->route("GET", "/pictures/labelsAndTypes", FakeResponse::json(500, {{"success", false}}));
    runSync(st->loadPictureLabels());
    EXPECT_TRUE(st->labels().isEmpty());
    EXPECT_TRUE(st->selectedLabels().isEmpty());
}

TEST_F(AiDetectorPage, TheModelCardShowsThePresentDetailsInOrder)
{
    // The values try the fallbacks of the rows. A runner with a blank name shows its runnerId, and
    // a plain text or number is shown as it is. An app without a name shows its download address
    // with the command in brackets, or the command alone. A snippet without code is dropped, and
    // the description loses its outer blanks.
    const Json porch{
        {"id", "m1"},
        {"model", "Porch"},
        {"modelVersion", "3"},
        {"type", "object"},
        {"description", "  Finds parcels  "},
        {"parameterCount", "1234567"},
        {"fileName", "porch.pt"},
        {"fileSizeBytes", 10752},
        {"pythonRunners", Json::array({Json{{"name", " "}, {"runnerId", "live"}}, "cli", 3})},
        {"preRequirementApps", Json::array({Json{{"downloadUrl", "https://x"}, {"cmd", "x"}}, Json{{"cmd", "y"}}})},
        {"preRequirementCodes", Json::array({Json{{"name", "pip"}, {"code", "pip i"}}, Json{{"name", "no code"}}})},
        {"MinRequirements", Json{{"gpu", "any"}, {"cpu", "4"}}},
    };
    // The list is read under items as well, next to the two keys of the first test.
    catalog(FakeResponse::envelope(Json{{"items", Json::array({porch})}}));
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(textOf("modelDetailsTitle"), "Porch (3)");
    const QVariantList rows = st->modelRows();
    QStringList shownRows;
    for (const QVariant& r : rows)
        shownRows << r.toMap().value("caption").toString() + ": " + r.toMap().value("value").toString();
    // The order is the card's and not the answer's: CPU comes before GPU although gpu was sent
    // first. The size is 10752 / 1024 = 10.5 KB.
    EXPECT_EQ(shownRows,
              (QStringList{"Type: object", "Description: Finds parcels", "Parameters: 1,234,567",
                           "Artifact: porch.pt • 10.5 KB", "Python Runners: live, cli, 3",
                           "Prerequisite Apps: https://x (cmd: x) | y", "Setup Snippets: pip: pip i",
                           "Minimum Requirements: CPU: 4 | GPU: any"}));
    EXPECT_EQ(textOf("detail:Parameters"), "1,234,567");
    screenshots("ai_detector_train_");
}

TEST(AiModelCatalog, NumbersAndArtifactsReadAsTheCardShowsThem)
{
    EXPECT_EQ(formatBytes(std::nullopt), "—");
    // Zero bytes read as an unknown size, with the same dash as no value.
    EXPECT_EQ(formatBytes(0), "—");
    EXPECT_EQ(formatBytes(512), "512 bytes");
    // 1536 / 1024 is 1.5 and shows two decimals, while the larger 10.5 of the next line shows one.
    EXPECT_EQ(formatBytes(1536), "1.50 KB");
    EXPECT_EQ(formatBytes(10752), "10.5 KB");
    // Five times 1024 to the fifth, divided by 1024 to the fourth, is 5120: TB is the largest unit
    // and the number simply grows. The LL suffix makes the product 64 bits wide, as it would
    // overflow an int.
    EXPECT_EQ(formatBytes(5LL * 1024 * 1024 * 1024 * 1024 * 1024), "5120.0 TB");
    EXPECT_EQ(formatNumber(1000000), "1,000,000");
    EXPECT_EQ(formatNumber(999), "999");
    EXPECT_EQ(formatNumber(std::nullopt), "—");

    struct Case {
        Json extra;
        const char* artifact;  // "" for no row
        const char* parameters;
    };
    // A size of 0 or a lacking file name leaves a dash in its place, while a name without any size
    // stands alone. A count of 12.9 is cut to 12, a text that is not wholly a number gives no row,
    // and the capitalised key is read like the other.
    for (const Case& c : {Case{{{"fileName", "a.pt"}, {"fileSizeBytes", 0}}, "a.pt • —", ""},
                          Case{{{"fileSizeBytes", 2048}}, "— • 2.00 KB", ""}, Case{{{"fileName", "a.pt"}}, "a.pt", ""},
                          Case{{{"parameterCount", 12.9}}, "", "12"}, Case{{{"parameterCount", "12x"}}, "", ""},
                          Case{{{"ParameterCount", "1234567"}}, "", "1,234,567"}}) {
        SCOPED_TRACE(c.extra.dump());
        Json o{{"id", "m"}, {"model", "M"}};
        // Adds the case's keys to an entry with just an id and a name, the two things an entry
        // needs to be read at all.
        o.update(c.extra);
        const std::optional<AiModelOption> m = readAiModelOption(o);
        ASSERT_TRUE(m);
        // Both texts stay empty when their row does not appear, which is how a case asks for no
        // row.
        QString artifact;
        QString parameters;
        for (const auto& [caption, value] : m->detailRows()) {
            if (caption == "Artifact")
                artifact = value;
            if (caption == "Parameters")
                parameters = value;
        }
        EXPECT_EQ(artifact, QString::fromUtf8(c.artifact));
        EXPECT_EQ(parameters, QString::fromUtf8(c.parameters));
    }
}

TEST_F(AiDetectorPage, TheRunnerTabShowsTheLogFollowsItsNewestLineAndClearsIt)
{
    ASSERT_NE(show(2, {700, 500}), nullptr);
    EXPECT_EQ(st->currentTab(), 2);
    EXPECT_TRUE(visible("aiRunnerTab"));
    EXPECT_EQ(textOf("runnerStatus"), "Status: Idle");
    EXPECT_EQ(textOf("runnerLog"), "No logs yet.");
    EXPECT_FALSE(item("runnerRun")->property("disabled").toBool());
    EXPECT_TRUE(item("runnerStop")->property("disabled").toBool());

    // Lines are appended to the service itself, so no run has to be started. Eighty of them are
    // more than fits in this window, as the height check below confirms.
    LocalAiRunnerService* runner = st->runner();
    for (int i = 1; i <= 80; ++i)
        runner->appendLog(QStringLiteral("line %1").arg(i));
    harness->settle();
    QQuickItem* view = item("runnerLogView");
    ASSERT_NE(view, nullptr);
    // At the bottom, the scroll position plus the view's height equals the content's height: 1200
    // + 400 = 1600. Less than one pixel of difference is allowed for rounding.
    const auto atBottom = [view] {
        return qAbs(view->property("contentY").toReal() + view->height() - view->property("contentHeight").toReal()) <
            1.0;
    };
    EXPECT_TRUE(textOf("runnerLog").endsWith("line 80"));
    EXPECT_GT(view->property("contentHeight").toReal(), view->height());
    EXPECT_TRUE(atBottom());
    // The cursor stands behind the last character, so its position equals the length of the text.
    EXPECT_EQ(item("runnerLog")->property("cursorPosition").toInt(), textOf("runnerLog").size());
    screenshots("ai_detector_runner_");

    // Scrolled up by the user, the next line brings the view back down.
    view->setProperty("contentY", 0);
    harness->settle();
    runner->appendLog("line 81");
    harness->settle();
    EXPECT_TRUE(atBottom());

    tap("runnerClear");
    EXPECT_EQ(textOf("runnerLog"), "No logs yet.");
    // The shown text is a placeholder for an empty log, so the service's own list is checked as
    // well.
    EXPECT_TRUE(runner->logs().isEmpty());
}

TEST_F(AiDetectorPage, TheScreenOpensOnPicturesWithItsThreeTabs)
{
    // Tab 0 has to be asked for, since show opens the training tab by default.
    ASSERT_NE(show(0), nullptr);
    EXPECT_EQ(st->currentTab(), 0);
    EXPECT_TRUE(visible("picturesTab"));
    EXPECT_FALSE(visible("trainModelTab"));
    QStringList titles;
    for (int i = 0; i < 3; ++i)
        titles << textOf("aiDetectorTab:" + QString::number(i));
    EXPECT_EQ(titles, (QStringList{"Pictures", "Train Model", "AI Runner"}));
    EXPECT_EQ(QmlHarness::find(page, "dashboardScaffold")->property("title").toString(), "AI Detector");
    screenshots("ai_detector_pictures_");
    tap("aiDetectorTab:1");
    EXPECT_EQ(st->currentTab(), 1);
    EXPECT_TRUE(visible("trainModelTab"));
}

}  // namespace
