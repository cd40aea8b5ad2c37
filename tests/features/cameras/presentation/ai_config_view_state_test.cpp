// The face previews of the camera AI settings against the HTTPS fake
// backend and a real preferences file: the per-user cache, drafts waiting
// for upload, the backend's pictures and their addresses, the recogniser
// sync, and what sign-out leaves.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include "app/core/debug_print.h"
#include "app/features/cameras/presentation/ai_config_view_state.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "app/shared/services/user_data_cleanup.h"
#include "tests/support/api_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

QByteArray previewPng(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

class AiConfigPreviews : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // No interpreter: the recogniser is not available, and its reload answers no at once.
        PythonExecutor::setSearchPlacesForTests(noPython.path(), {});
        FaceRecognitionService::resetForTests();
        const QString base = backend->baseUrl();
        backend->route("GET", "/pictures/byLabelAndType", [this, base](const RecordedRequest& r) {
            const QString label = r.query.queryItemValue("label");
            Json pictures = Json::array();
            auto picture = [&](Json extra) {
                Json p{{"Id", "srv-" + label.toStdString()}, {"Label", label.toStdString()}, {"Type", "face"}};
                for (auto& [k, v] : extra.items())
                    p[k] = v;
                pictures.push_back(p);
            };
            if (label == "Alice")
                picture({{"ImageBase64", previewPng(Qt::red).toBase64().toStdString()}});
            else if (label == "Bob")
                picture({{"ImageUrl", (base + "/media/bob.png").toStdString()}});
            else if (label == "Cara")
                picture({{"ImageUrl", (base + "/media/cara.png").toStdString()}});
            else if (label == "Dan")
                picture({{"ImageUrl", "media/dan.png"}});
            ++pictureRequests[label];
            return FakeResponse::envelope(Json{{"pictures", pictures}});
        });
        backend->route("GET", "/media/bob.png", FakeResponse::text(200, previewPng(Qt::blue), "image/png"));
        backend->route("GET", "/media/cara.png", FakeResponse::text(404, "missing"));
    }
    void TearDown() override
    {
        FaceRecognitionService::resetForTests();
        PythonExecutor::resetForTests();
        ApiFixture::TearDown();
    }

    std::unique_ptr<AiConfigViewState> view(const QStringList& labels)
    {
        auto v = std::make_unique<AiConfigViewState>();
        v->setLabels(labels);
        return v;
    }
    static void load(AiConfigViewState& v, bool force = false)
    {
        runSync(AiConfigViewState::load(QPointer(&v), force), 20000);
    }
    static const PictureItem* preview(const AiConfigViewState& v, const QString& label)
    {
        for (const auto& [l, p] : v.previewMap()) {
            if (l == label)
                return &p;
        }
        return nullptr;
    }
    int syncs() const { return capture.matching("[FacePicturesSync] Starting sync").size(); }
    static std::optional<Json> cache(const QString& userId = "u1")
    {
        const std::optional<QString> text = PreferencesStore::instance().getString("ai_label_previews_v1_" + userId);
        if (!text)
            return std::nullopt;
        return Json::parse(text->toStdString());
    }
    static void storeCache(const Json& entries)
    {
        PreferencesStore::instance().setString("ai_label_previews_v1_u1", QString::fromStdString(entries.dump()));
    }

    QTemporaryDir noPython;
    QMap<QString, int> pictureRequests;
    ScopedDebugCapture capture;
};

TEST_F(AiConfigPreviews, BackendPicturesBeatDraftsAndAddressesAreFetchedUnderTheRule)
{
    signIn("u1", "t", "r");
    const QString draftImage = QString::fromLatin1(previewPng(Qt::green).toBase64());
    PreferencesStore::instance().setString(
        "uploads_pending_v1",
        QString::fromStdString(
            Json::array({Json{{"label", "Alice"}, {"type", "face"}, {"image", draftImage.toStdString()}},
                         Json{{"label", "Zed"}, {"type", "object"}, {"image", draftImage.toStdString()}},
                         Json{{"label", "Zed"},
                              {"type", "face"},
                              {"image", draftImage.toStdString()},
                              {"points", Json::array({Json{{"x", 1}, {"y", 2}}, Json{{"x", 5}, {"y", 6}}})},
                              {"colorHex", "#123456"}}})
                .dump()));
    auto v = view({"Alice", "Bob", "Cara", "Dan", "Zed"});
    QSignalSpy changes(v.get(), &AiConfigViewState::previewsChanged);
    load(*v);

    ASSERT_NE(preview(*v, "Alice"), nullptr);
    EXPECT_EQ(preview(*v, "Alice")->id, "srv-Alice") << "the backend's picture replaces the draft";
    EXPECT_EQ(preview(*v, "Alice")->imageBase64, QString::fromLatin1(previewPng(Qt::red).toBase64()));
    ASSERT_NE(preview(*v, "Bob"), nullptr);
    EXPECT_EQ(preview(*v, "Bob")->imageBase64, QString::fromLatin1(previewPng(Qt::blue).toBase64()))
        << "an https address is downloaded";
    ASSERT_NE(preview(*v, "Cara"), nullptr);
    EXPECT_TRUE(preview(*v, "Cara")->imageBase64.isEmpty()) << "a 404 leaves the address only";
    EXPECT_TRUE(capture.contains("[AIConfig] ERROR: HTTP 404 when downloading image for Cara"));
    ASSERT_NE(preview(*v, "Dan"), nullptr);
    EXPECT_TRUE(preview(*v, "Dan")->imageBase64.isEmpty()) << "an address that is not https is never fetched";
    EXPECT_TRUE(capture.contains("[AIConfig] ERROR: Failed to download image from URL for Dan"));
    const PictureItem* zed = preview(*v, "Zed");
    ASSERT_NE(zed, nullptr);
    EXPECT_EQ(zed->id, "draft_Zed") << "without a backend picture the draft stays";
    EXPECT_EQ(zed->imageBase64, draftImage);
    EXPECT_EQ(zed->points, (QList<Point>{{1, 2}, {5, 6}}));
    EXPECT_EQ(zed->colorHex, "#123456");
    EXPECT_EQ(zed->shape, "box");
    EXPECT_EQ(zed->imageWidth, 224);
    EXPECT_FALSE(capture.contains("[AIConfig] No cloud or draft pictures for label:"));
    EXPECT_FALSE(v->loading());
    EXPECT_GE(changes.size(), 5);
    EXPECT_TRUE(capture.contains("[AIConfig] Preview loading complete. Loaded 5 previews"));

    const std::optional<Json> stored = cache();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["alice"]["imageBase64"], previewPng(Qt::red).toBase64().toStdString());
    EXPECT_EQ((*stored)["cara"],
              (Json{{"imageBase64", ""}, {"imageUrl", (backend->baseUrl() + "/media/cara.png").toStdString()}}));
    EXPECT_EQ((*stored)["zed"]["imageUrl"], "");

    runSync(UserDataCleanup::purge());
    EXPECT_FALSE(cache()) << "sign-out takes the previews";
}

TEST_F(AiConfigPreviews, CachedPreviewsApplyToTheViewsLabels)
{
    signIn("u1", "t", "r");
    storeCache(Json{{"alice", {{"imageBase64", "AAAA"}, {"imageUrl", ""}}},
                    {"other", {{"imageBase64", "BBBB"}, {"imageUrl", ""}}},
                    {"bob", {{"imageBase64", ""}, {"imageUrl", ""}}},
                    {" CARA ", {{"imageBase64", ""}, {"imageUrl", "https://h/c.png"}}},
                    {"dan", 3}});
    auto v = view({"Alice", "Bob", "Cara", "Dan"});
    EXPECT_TRUE(runSync(AiConfigViewState::loadCachedPreviews(QPointer(v.get()))));
    ASSERT_EQ(v->previewMap().size(), 2);
    EXPECT_EQ(v->previewMap()[0].first, "Alice");
    EXPECT_EQ(v->previewMap()[0].second.id, "cached_Alice");
    EXPECT_EQ(v->previewMap()[0].second.imageBase64, "AAAA");
    EXPECT_EQ(v->previewMap()[1].second.id, "cached_Cara");
    EXPECT_EQ(v->previewMap()[1].second.imageUrl, "https://h/c.png");
    EXPECT_EQ(v->previewFor("Alice").value("id").toString(), "cached_Alice");

    // A view without labels takes every usable entry under its cache key.
    auto all = view({});
    EXPECT_TRUE(runSync(AiConfigViewState::loadCachedPreviews(QPointer(all.get()))));
    EXPECT_EQ(all->previewMap().size(), 3);

    PreferencesStore::instance().setString("ai_label_previews_v1_u1", "[1, 2]");
    auto none = view({"Alice"});
    EXPECT_FALSE(runSync(AiConfigViewState::loadCachedPreviews(QPointer(none.get()))));
    EXPECT_TRUE(none->previewMap().isEmpty());
}

TEST_F(AiConfigPreviews, PrimingLoadsOnlyWhenALabelIsMissing)
{
    signIn("u1", "t", "r");
    storeCache(Json{{"alice", {{"imageBase64", "AAAA"}, {"imageUrl", ""}}},
                    {"bob", {{"imageBase64", "BBBB"}, {"imageUrl", ""}}},
                    {"cara", {{"imageBase64", "CCCC"}, {"imageUrl", ""}}}});
    auto v = view({"Alice", "Bob", "Cara"});
    v->componentComplete();
    ASSERT_TRUE(waitUntil([&] { return v->previewMap().size() == 3; }));
    runSync(AiConfigViewState::prime(QPointer(v.get())));
    EXPECT_TRUE(pictureRequests.isEmpty()) << "everything was cached";

    // The same labels in another order or case are the same set.
    v->setLabels({"cara", "ALICE", "Bob"});
    runSync(AiConfigViewState::prime(QPointer(v.get())));
    EXPECT_TRUE(pictureRequests.isEmpty());
    EXPECT_FALSE(AiConfigViewState::sameLabelSet({"Alice", "Bob"}, {"Alice", "Bob", " "}));
    EXPECT_TRUE(AiConfigViewState::sameLabelSet({"Alice", " bob"}, {"BOB", "alice "}));
    EXPECT_FALSE(AiConfigViewState::sameLabelSet({"Alice", "Bob"}, {"Alice", "Cara"}));

    // A fourth label primes again and loads.
    v->setLabels({"Alice", "Bob", "Cara", "Dan"});
    ASSERT_TRUE(waitUntil([&] { return pictureRequests.value("Dan") >= 1 && !v->loading(); }, 20000));
    EXPECT_NE(preview(*v, "Dan"), nullptr);
}

TEST_F(AiConfigPreviews, ALabelWithoutAPreviewLoadsWhateverElseTheMapHolds)
{
    signIn("u1", "t", "r");
    storeCache(Json{{"alice", {{"imageBase64", "AAAA"}, {"imageUrl", ""}}},
                    {"bob", {{"imageBase64", "BBBB"}, {"imageUrl", ""}}}});
    // Opened before its labels are known, the view takes every cached entry.
    auto v = view({});
    runSync(AiConfigViewState::prime(QPointer(v.get())));
    ASSERT_EQ(v->previewMap().size(), 2);
    v->setLabels({"Alice", "Cara"});
    runSync(AiConfigViewState::prime(QPointer(v.get())), 20000);
    EXPECT_GE(pictureRequests.value("Cara"), 1);
    ASSERT_NE(preview(*v, "Cara"), nullptr);
    EXPECT_EQ(preview(*v, "Alice")->id, "srv-Alice");
}

TEST_F(AiConfigPreviews, TheRecogniserSyncRunsOncePerLabelSetAndOnEveryRefresh)
{
    signIn("u1", "t", "r");
    auto v = view({"Alice", "Eve"});
    load(*v);
    EXPECT_EQ(syncs(), 1);
    EXPECT_EQ(v->previewMap().size(), 1) << "Eve has no picture, so a later load runs again";
    load(*v);
    EXPECT_EQ(syncs(), 1) << "the same label set is not synced twice";
    EXPECT_GE(pictureRequests.value("Alice"), 2);
    load(*v, true);
    EXPECT_EQ(syncs(), 2) << "the refresh control always syncs";
    v->setLabels({"Alice", "Bob"});
    load(*v);
    EXPECT_EQ(syncs(), 3) << "another label set";
}

TEST_F(AiConfigPreviews, WithoutAUserIdNothingIsAskedOrCached)
{
    auto v = view({"Alice"});
    QSignalSpy changes(v.get(), &AiConfigViewState::previewsChanged);
    QSignalSpy loading(v.get(), &AiConfigViewState::loadingChanged);
    load(*v, true);
    EXPECT_TRUE(capture.contains("[AIConfig] No userId found, cannot load previews"));
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_EQ(syncs(), 0);
    EXPECT_FALSE(v->loading());
    EXPECT_EQ(loading.size(), 2);
    EXPECT_EQ(changes.size(), 1) << "the map is handed over all the same";
    EXPECT_TRUE(PreferencesStore::instance().keysWithPrefix("ai_label_previews_v1_").isEmpty());

    // The view's own user id goes before the signed-in one.
    signIn("u2", "t", "r");
    v->setUserId("u1");
    load(*v, true);
    EXPECT_NE(preview(*v, "Alice"), nullptr);
    const auto asked = backend->requestsTo("GET", "/pictures/byLabelAndType");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked[0].query.queryItemValue("userId"), "u1");
    EXPECT_TRUE(cache("u1"));
    EXPECT_FALSE(cache("u2"));
}

TEST_F(AiConfigPreviews, AnswersAfterTheViewHasGoneReachOnlyTheCache)
{
    signIn("u1", "t", "r");
    auto hold = std::make_shared<FakeHold>();
    backend->route(
        "GET", "/pictures/byLabelAndType",
        FakeResponse::envelope(
            Json{{"pictures", Json::array({Json{{"Id", "late"}, {"Label", "Alice"}, {"ImageBase64", "AAAA"}}})}})
            .heldBy(hold));
    auto v = view({"Alice"});
    bool done = false;
    spawnGuarded(
        [](QPointer<AiConfigViewState> self, bool* finished) -> QCoro::Task<> {
            co_await AiConfigViewState::load(self, false);
            *finished = true;
        }(QPointer(v.get()), &done),
        "test.previews");
    ASSERT_TRUE(waitUntil([&] { return backend->requestsTo("GET", "/pictures/byLabelAndType").size() == 1; }));
    v.reset();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    const std::optional<Json> stored = cache();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["alice"]["imageBase64"], "AAAA");
}

}  // namespace
