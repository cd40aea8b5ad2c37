// The AI model detail screen through its real QML view over the HTTPS fake
// backend, which keeps assignments per camera as the backend does: the form
// a model opens with, the cameras it lists (this computer's webcams
// addressed by the MD5 of their id), the refusals of a save, the cooldown
// rules, create then update, and the hub entries of the execution mode.
#include <gtest/gtest.h>

#include <map>

#include "app/core/service_registry.h"
#include "app/features/cameras/presentation/ai_model_detail_screen_state.h"
#include "app/platform/local_webcam_lister.h"
#include "app/services/cameras/host_device_identity.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// MD5("local_x") in the 8-4-4-4-12 form, worked out apart from the code.
const QString kLocalXHash = QStringLiteral("468d748d-f819-9871-026a-0964c706aa97");

class DetailWebcams : public LocalWebcamLister {
public:
    QList<VideoInput> videoInputs() override { return {{"x", "Desk cam"}}; }
};

class AiModelDetailTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        ServiceRegistry::current().borrow<LocalWebcamLister>(&webcams);
        const std::string host = HostDeviceIdentity::deviceId().toStdString();
        backend->route(
            "GET", "/cameras",
            FakeResponse::envelope(Json{{"cameras",
                                         Json::array({Json{{"id", "c1"}, {"name", "Door"}, {"cameraType", "ip"}},
                                                      Json{{"id", "c2"}, {"name", "Garden"}, {"cameraType", "ip"}},
                                                      Json{{"id", "c3"}, {"name", "Porch"}, {"cameraType", "ip"}},
                                                      Json{{"id", "local_x"},
                                                           {"name", "Desk cam"},
                                                           {"cameraType", "local"},
                                                           {"localDeviceId", "x"},
                                                           {"hostDeviceId", host}},
                                                      Json{{"id", "local_y"},
                                                           {"name", "Other desk"},
                                                           {"cameraType", "local"},
                                                           {"localDeviceId", "x"},
                                                           {"hostDeviceId", "linux_other"}}})}}));
        backend->route("GET", "/Hub/getByUserId",
                       FakeResponse::envelope(
                           Json{{"Hubs", Json::array({Json{{"deviceId", "h1"}, {"deviceName", "Attic hub"}}})}}));
        backend->route("GET", "/pictures/labelsAndTypes",
                       FakeResponse::envelope(Json{{"items",
                                                    Json::array({Json{{"label", "Alice"}, {"type", "face"}},
                                                                 Json{{"label", "Rex"}, {"type", "object"}}})}}));
        backend->route(
            "GET", "/connections/list",
            FakeResponse::envelope(Json{
                {"data",
                 Json::array({Json{{"connectionId", "k1"},
                                   {"status", "Connected"},
                                   {"user", Json{{"userId", "u2"}, {"firstName", "Bea"}, {"lastName", "Lind"}}}}})}}));
        // Assignments by the camera id of the path, as sent.
        backend->route("GET", "/api/cameras/*", [this](const RecordedRequest& r) {
            const auto it = store.find(cameraOf(r));
            return FakeResponse::envelope(it == store.end() ? Json::array() : it->second);
        });
        backend->route("POST", "/api/cameras/*", [this](const RecordedRequest& r) {
            Json a = r.json;
            a["id"] = "a" + std::to_string(++made);
            store[cameraOf(r)].push_back(a);
            return FakeResponse::envelope(Json{{"id", a["id"]}});
        });
        backend->route("PUT", "/api/cameras/*", [this](const RecordedRequest& r) {
            const std::string id = r.path.section('/', 5, 5).toStdString();
            for (Json& a : store[cameraOf(r)]) {
                if (a["id"] == id) {
                    a = r.json;
                    a["id"] = id;
                }
            }
            return FakeResponse::envelope(nullptr);
        });
    }
    void TearDown() override
    {
        ServiceRegistry::current().forget<LocalWebcamLister>(&webcams);
        AccountFixture::TearDown();
    }

    static std::string cameraOf(const RecordedRequest& r) { return r.path.section('/', 3, 3).toStdString(); }
    void seed(const std::string& camera, const char* model, const char* mode, int count = 1, Json extra = {})
    {
        for (int i = 0; i < count; ++i) {
            Json a{{"id", "seed" + std::to_string(++made)}, {"modelId", model}, {"executionMode", mode}};
            for (auto& [k, v] : extra.items())
                a[k] = v;
            store[camera].push_back(a);
        }
    }

    AiModelDetailScreenState* open()
    {
        const Json model{{"id", "m1"},
                         {"modelName", "Face Detector"},
                         {"version", "1.2"},
                         {"modelType", "face"},
                         {"detectorRunners", Json::array({Json{{"os", "linux"}, {"runners", Json::array()}}})}};
        const QByteArray qml = "import Casoru.Features\nAiModelDetailScreen { route: ({screenArgs: {modelJson: '" +
            QByteArray::fromStdString(model.dump()) + "', unavailableCameraIds: ['c3']}}) }";
        screen = harness().show(qml, {900, 1400});
        if (!screen)
            return nullptr;
        auto* st = screen->property("screenState").value<AiModelDetailScreenState*>();
        EXPECT_TRUE(waitUntil([&] {
            return st && !st->camerasLoading() && !st->connectionsLoading() && !st->labelsVariant().isEmpty() &&
                !st->modeOptions().isEmpty() && assignmentListsAsked() >= 4;
        }));
        harness().settle();
        return st;
    }
    QList<RecordedRequest> assignmentLists() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : backend->requests()) {
            if (r.method == "GET" && r.path.startsWith("/api/cameras/"))
                out << r;
        }
        return out;
    }
    int assignmentListsAsked() const { return static_cast<int>(assignmentLists().size()); }
    QQuickItem* item(const QString& name) const { return QmlHarness::find(screen, name); }
    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        harness().tap(target);
    }
    // Taps "Update Assignment" and waits until the save has ended.
    QString save(AiModelDetailScreenState* st)
    {
        const qsizetype before = shown.size();
        tap("updateAssignment");
        EXPECT_TRUE(waitUntil([&] { return shown.size() > before && !st->saving(); }));
        harness().settle();
        return shown.isEmpty() ? QString() : shown.last();
    }
    void setCooldown(const QString& text)
    {
        auto* editor = item("cooldownField")->property("editor").value<QQuickItem*>();
        ASSERT_NE(editor, nullptr);
        editor->setProperty("text", QString());
        harness().type(editor, text);
    }
    QList<RecordedRequest> writes() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : backend->requests()) {
            if (r.method != "GET" && r.path.startsWith("/api/cameras/"))
                out << r;
        }
        return out;
    }

    DetailWebcams webcams;
    std::map<std::string, Json> store;
    int made = 0;
    QQuickItem* screen = nullptr;
};

TEST_F(AiModelDetailTest, AModelWithoutAssignmentsOpensWithTheDefaults)
{
    AiModelDetailScreenState* st = open();
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->selectedCameraIds().isEmpty());
    EXPECT_TRUE(item("channelPush")->property("selected").toBool());
    EXPECT_FALSE(item("channelEmail")->property("selected").toBool());
    EXPECT_FALSE(item("channelSms")->property("selected").toBool());
    EXPECT_EQ(item("modeValue")->property("text").toString(), "Local");
    EXPECT_EQ(item("cooldownField")->property("text").toString(), "300");
    EXPECT_FALSE(st->formPrefilled());

    // Network cameras by id, this computer's webcam by its hash; another
    // computer's webcam is not offered.
    QStringList asked;
    for (const RecordedRequest& r : assignmentLists())
        asked << r.path;
    asked.sort();
    EXPECT_EQ(asked,
              (QStringList{"/api/cameras/" + kLocalXHash + "/ai-models", "/api/cameras/c1/ai-models",
                           "/api/cameras/c2/ai-models", "/api/cameras/c3/ai-models"}));
    EXPECT_NE(item("camera:local_x"), nullptr);
    EXPECT_EQ(item("camera:local_y"), nullptr);
    // The camera the cameras screen marked unavailable cannot be ticked.
    EXPECT_FALSE(item("camera:c3")->isEnabled());
    st->toggleCamera("c3");
    EXPECT_TRUE(st->selectedCameraIds().isEmpty());
    EXPECT_EQ(item("info:Version")->property("text").toString(), "1.2");
    EXPECT_EQ(item("label:face::Alice")->property("label").toString(), "Alice (face)");
    EXPECT_EQ(item("recipient:u2")->property("label").toString(), "Bea Lind");
    harness().saveScreenshot("ai_model_detail_defaults");
}

TEST_F(AiModelDetailTest, AWebcamIsSavedUnderItsHashFirstCreatedThenUpdated)
{
    AiModelDetailScreenState* st = open();
    ASSERT_NE(st, nullptr);
    tap("camera:local_x");
    tap("label:face::Alice");
    tap("recipient:u2");
    EXPECT_EQ(save(st), "Assignments updated");
    EXPECT_EQ(save(st), "Assignments updated");
    const QList<RecordedRequest> sent = writes();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/cameras/" + kLocalXHash + "/ai-models");
    EXPECT_EQ(sent[1].method, "PUT");
    EXPECT_EQ(sent[1].path, "/api/cameras/" + kLocalXHash + "/ai-models/a1");
    EXPECT_EQ(sent[0].json["labels"], Json::parse(R"([{"label":"Alice","type":"face","labelId":"face::Alice"}])"));
    EXPECT_EQ(sent[0].json["modelVersion"], "1.2");
    EXPECT_EQ(sent[0].json["notificationRecipients"], Json::array({"u2"}));
    EXPECT_EQ(sent[0].json["notificationChannels"], Json::parse(R"({"push":true,"email":false,"sms":false})"));
    EXPECT_TRUE(st->formPrefilled()) << "refilled from the server after the save";
    EXPECT_EQ(st->selectedCameraIds(), QStringList{"local_x"});
}

TEST_F(AiModelDetailTest, TheCooldownSavedFollowsItsRules)
{
    AiModelDetailScreenState* st = open();
    ASSERT_NE(st, nullptr);
    tap("camera:c1");
    tap("label:object::Rex");
    const std::pair<const char*, int> cases[] = {{"30", 60}, {"abc", 300}, {"", 300}, {"90", 90}};
    for (const auto& [text, saved] : cases) {
        SCOPED_TRACE(text);
        setCooldown(QString::fromLatin1(text));
        EXPECT_EQ(save(st), "Assignments updated");
        ASSERT_FALSE(writes().isEmpty());
        EXPECT_EQ(writes().last().json["notificationCooldownSeconds"], saved);
    }
    EXPECT_EQ(writes().first().method, "POST");
    EXPECT_EQ(writes().last().method, "PUT");
}

TEST_F(AiModelDetailTest, SavesAreRefusedWithWhatIsMissing)
{
    // Four assignments of other models already run on the hub.
    seed("c3", "other", "hub:h1", 4);
    AiModelDetailScreenState* st = open();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->hubCounts().value("h1"), 4);

    tap("camera:c1");
    EXPECT_EQ(save(st), "Select at least one label");
    tap("label:face::Alice");
    tap("camera:c1");
    EXPECT_EQ(save(st), "Select at least one camera");

    tap("camera:c1");
    tap("camera:c2");
    st->chooseMode("hub:h1");
    EXPECT_EQ(st->executionMode(), "hub:h1");
    EXPECT_EQ(item("modeHint")->property("text").toString(), "Hub limit is 5 assignments per hub.");
    EXPECT_EQ(save(st), "Hub capacity reached (limit 5).") << "4 + 2 new";
    EXPECT_TRUE(writes().isEmpty());

    tap("camera:c2");
    EXPECT_EQ(save(st), "Assignments updated") << "4 + 1 new";
    EXPECT_EQ(writes().size(), 1);
    EXPECT_EQ(st->hubCounts().value("h1"), 5);
    // The full hub's entry: the current mode keeps its count form.
    EXPECT_EQ(st->modeOptions().at(2).toMap().value("text").toString(), "Hub: Attic hub (5/5)");
    EXPECT_EQ(save(st), "Assignments updated") << "re-saving on a full hub adds nothing";
    EXPECT_EQ(writes().last().method, "PUT");

    // A webcam ticked while the mode is a hub keeps the hub but is refused over the limit.
    tap("camera:local_x");
    EXPECT_EQ(st->executionMode(), "hub:h1");
    EXPECT_EQ(item("modeHint")->property("text").toString(),
              "Cloud execution is disabled while local cameras are selected.");
    EXPECT_EQ(save(st), "Hub capacity reached (limit 5).");
    st->chooseMode("local");
    EXPECT_EQ(st->executionMode(), "local");
    st->chooseMode("cloud");
    EXPECT_EQ(st->executionMode(), "local") << "cloud is not offered with a webcam ticked";
    const QVariantMap cloud = st->modeOptions().at(1).toMap();
    EXPECT_EQ(cloud.value("text").toString(), "Cloud (disabled for local cameras)");
    EXPECT_FALSE(cloud.value("enabled").toBool());
}

TEST_F(AiModelDetailTest, ASavedCloudModeOnAWebcamIsRefused)
{
    seed(kLocalXHash.toStdString(), "m1", "cloud", 1,
         Json{{"labels", Json::array({Json{{"labelId", "face"}}})},
              {"notificationChannels", Json{{"push", false}, {"email", true}, {"sms", true}}},
              {"notificationCooldownSeconds", 120},
              {"notificationRecipients", Json::array({"u2"})}});
    AiModelDetailScreenState* st = open();
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(st->formPrefilled());
    EXPECT_EQ(st->selectedCameraIds(), QStringList{"local_x"});
    EXPECT_EQ(st->selectedLabelKeys(), QStringList{"face::Unnamed"}) << "a labelId without \"::\"";
    EXPECT_EQ(st->selectedRecipients(), QStringList{"u2"});
    EXPECT_EQ(item("cooldownField")->property("text").toString(), "120");
    EXPECT_FALSE(item("channelPush")->property("selected").toBool());
    EXPECT_TRUE(item("channelEmail")->property("selected").toBool());
    EXPECT_EQ(st->executionMode(), "cloud");
    // The prefilled key matches no loaded label; a loaded one is ticked too.
    tap("label:face::Alice");
    EXPECT_EQ(save(st), "Cloud execution is not supported for local cameras");
    st->chooseMode("local");
    EXPECT_EQ(save(st), "Assignments updated");
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().last().path, "/api/cameras/" + kLocalXHash + "/ai-models/seed1");
    EXPECT_EQ(writes().last().json["labels"].size(), 1u) << "keys without a loaded label are not sent";
}

TEST_F(AiModelDetailTest, ASavedHubThatIsNotListedShowsAsUnavailableAndIsKept)
{
    seed("c1", "m1", "hub:gone", 1, Json{{"labels", Json::array({Json{{"label", "Rex"}, {"type", "object"}}})}});
    AiModelDetailScreenState* st = open();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->executionMode(), "hub:gone");
    const QVariantMap gone = st->modeOptions().last().toMap();
    EXPECT_EQ(gone.value("text").toString(), "Hub: gone (unavailable)");
    EXPECT_FALSE(gone.value("enabled").toBool());
    EXPECT_EQ(item("modeValue")->property("text").toString(), "Hub: gone (unavailable)");
    EXPECT_EQ(save(st), "Assignments updated");
    EXPECT_EQ(writes().last().json["executionMode"], "hub:gone");
    harness().saveScreenshot("ai_model_detail_unlisted_hub");
}

}  // namespace
