// The "AI Config" tab through its real QML view, offscreen, over detection
// settings loaded from a real preferences file and the HTTPS fake backend:
// the banner and the cards, label chips and person rows, the switch written
// at once while other edits wait for "Save Config", a save the file refuses,
// the cooldown field and the threshold slider, and the view without labels.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtTest/QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include "app/core/service_registry.h"
#include "app/features/cameras/domain/detection_settings.h"
#include "app/features/cameras/presentation/ai_config_view_state.h"
#include "app/platform/preferences_store.h"
#include "app/services/background_face_detection_service.h"
#include "app/services/cameras/webcam_broker.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "app/services/webrtc/camera_feed.h"
#include "tests/features/settings/account_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/fake_webcam_source.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

class AiConfigViewTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        PythonExecutor::setSearchPlacesForTests(noPython.path(), {});
        FaceRecognitionService::resetForTests();
        ServiceRegistry::current().borrow<peer::CameraProvider>(&provider);
        backend->route("GET", "/pictures/labelsAndTypes", [this](const RecordedRequest&) {
            Json items = Json::array();
            for (const QString& l : labels)
                items.push_back(Json{{"label", l.toStdString()}, {"type", "face"}});
            return FakeResponse::envelope(Json{{"items", items}});
        });
        backend->route("GET", "/pictures/byLabelAndType", FakeResponse::envelope(Json{{"pictures", Json::array()}}));
        backend->route("GET", "/connections/list",
                       FakeResponse::envelope(Json{
                           {"data",
                            Json::array({Json{{"connectionId", "k1"},
                                              {"user",
                                               Json{{"userId", "mia"},
                                                    {"firstName", "Mia"},
                                                    {"lastName", "Chen"},
                                                    {"email", "mia@casoru.test"}}}},
                                         Json{{"connectionId", "k2"}, {"user", Json{{"firstName", "No id"}}}}})}}));
        backend->route("GET", "/User/get",
                       FakeResponse::envelope(Json{
                           {"id", "u1"}, {"firstName", "Ann"}, {"lastName", "Lee"}, {"email", "ann@casoru.test"}}));
    }
    void TearDown() override
    {
        view = nullptr;
        runSync(BackgroundFaceDetectionService::instance().stop());
        AccountFixture::TearDown();
        settings.reset();
        ServiceRegistry::current().forget<peer::CameraProvider>(&provider);
        FaceRecognitionService::resetForTests();
        PythonExecutor::resetForTests();
    }

    // The view over settings whose loads are done, for a network camera
    // "Door" and this computer's webcam "Cam1".
    bool show()
    {
        settings = std::make_unique<DetectionSettings>();
        settings->start();
        const int wanted = labels.size();
        if (!eventually([&] {
                return settings->currentUserName() == "Ann Lee" && settings->connections().size() == 2 &&
                    settings->availableLabels().size() == wanted;
            }))
            return false;
        CameraItem door;
        door.id = "door";
        door.name = "Front door";
        door.cameraType = "ip";
        const CameraItem webcam = CameraItem::local("Cam1", "Desk camera", 0, "Desk camera");
        settings->setCameras({door, webcam});
        view = harness().show("import Casoru.Features\nAiConfigView {}", {760, 1500});
        if (!view)
            return false;
        view->setProperty("settings", QVariant::fromValue(settings.get()));
        harness().settle();
        return true;
    }
    QQuickItem* card(const char* key) { return find(view, QStringLiteral("aiCameraCard:") + key); }
    QQuickItem* in(QQuickItem* root, const QString& name) { return root ? find(root, name) : nullptr; }
    void expand(const char* key) { harness().tap(in(card(key), "aiCameraHeaderTap")); }
    QString text(QQuickItem* root, const char* name) { return in(root, name)->property("text").toString(); }
    static QStringList storedLabels(const QString& key)
    {
        return AIConfigStorage::valueFor(AIConfigStorage::loadConfig(), key).value_or(QStringList{"<none>"});
    }
    void saveShots(const QString& prefix)
    {
        for (auto [d, p, mode, name] :
             {std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light, "tidal_light"},
              std::tuple{CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::dark, "tidal_dark"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light, "horizon_light"},
              std::tuple{CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark, "horizon_dark"}}) {
            DesignFixture::use(d, p, mode);
            harness().settle();
            harness().saveScreenshot(prefix + QLatin1String(name));
        }
        DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    }

    QTemporaryDir noPython;
    FakeWebcamSource cams;
    WebcamBroker broker{cams};
    WebcamBrokerProvider provider{broker};
    QStringList labels{"Alice", "Bob"};
    std::unique_ptr<DetectionSettings> settings;
    QQuickItem* view = nullptr;
};

TEST_F(AiConfigViewTest, TheBannerTheCardsAndThePeopleOfACamera)
{
    AIConfigStorage::saveConfig({{"door", {"Alice", "Bob"}}, {"local_cam1", {"Bob", "Carol"}}, {"empty", {}}}, {}, {},
                                {{"door", {{"mia", "Mia Chen", {"Alice"}, false, true, false}}}}, true);
    ASSERT_TRUE(show());

    EXPECT_TRUE(in(view, "aiConfigBanner")->isVisible());
    EXPECT_EQ(text(view, "aiConfigBannerText"), "2 camera(s) configured with 3 unique label(s)");
    EXPECT_EQ(text(card("door"), "aiCameraSubtitle"), "2 label(s): Alice, Bob");
    EXPECT_EQ(text(card("Cam1"), "aiCameraSubtitle"), "2 label(s): Bob, Carol")
        << "the webcam is read under its device id, in any spelling";
    EXPECT_EQ(text(card("Cam1"), "aiCameraName"), "Desk camera");
    EXPECT_FALSE(in(card("door"), "aiCameraBody")->isVisible()) << "cards start closed";

    expand("door");
    QQuickItem* door = card("door");
    ASSERT_TRUE(in(door, "aiCameraBody")->isVisible());
    EXPECT_TRUE(in(door, "faceLabelChip_Alice")->property("selected").toBool());
    EXPECT_EQ(in(door, "faceLabelChip_Carol"), nullptr);
    EXPECT_FALSE(in(door, "noLabelsText")->isVisible());
    EXPECT_EQ(in(door, "cooldownField")->property("text").toString(), "5");
    EXPECT_EQ(text(door, "thresholdText"), "50%");

    // The signed-in user first with "Me", then Mia; the row without an id is left out.
    QQuickItem* own = in(door, "person:u1");
    QQuickItem* mia = in(door, "person:mia");
    ASSERT_TRUE(own && mia);
    EXPECT_EQ(text(own, "personName"), "Ann Lee");
    EXPECT_TRUE(in(own, "ownBadge")->isVisible());
    EXPECT_EQ(text(own, "personEmail"), "ann@casoru.test");
    EXPECT_FALSE(in(own, "personChannels")->isVisible());
    EXPECT_FALSE(in(mia, "ownBadge")->isVisible());
    EXPECT_TRUE(in(mia, "personCheck")->property("checked").toBool());
    EXPECT_TRUE(in(mia, "personChannels")->isVisible());
    EXPECT_TRUE(in(mia, "channel_sms")->property("value").toBool());
    EXPECT_FALSE(in(mia, "channel_email")->property("value").toBool());
    EXPECT_TRUE(in(mia, "watchChip:Alice")->property("selected").toBool());
    EXPECT_FALSE(in(mia, "watchChip:Bob")->property("selected").toBool());
    saveShots("ai_config_view_");
}

TEST_F(AiConfigViewTest, TheSwitchIsStoredAtOnceAndOtherEditsOnlyBySaveConfig)
{
    AIConfigStorage::saveConfig({{"door", {"Alice"}}}, {}, {}, {}, true);
    ASSERT_TRUE(show());
    expand("door");
    QQuickItem* door = card("door");
    harness().tap(in(door, "faceLabelChip_Alice"));
    harness().tap(in(door, "faceLabelChip_Bob"));
    harness().tap(in(in(door, "person:mia"), "personCheck"));
    harness().tap(in(in(door, "person:mia"), "channel_push"));
    harness().tap(in(in(door, "person:mia"), "watchChip:Bob"));
    EXPECT_EQ(text(door, "aiCameraSubtitle"), "1 label(s): Bob");
    EXPECT_FALSE(in(door, "faceLabelChip_Alice")->property("selected").toBool());
    EXPECT_TRUE(in(in(door, "person:mia"), "channel_push")->property("value").toBool());

    harness().tap(in(view, "backgroundAiSwitch"));
    EXPECT_EQ(PreferencesStore::instance().getBool("ai_detection_enabled"), false);
    EXPECT_EQ(text(view, "backgroundAiText"), "Background AI Off");
    EXPECT_EQ(storedLabels("door"), QStringList{"Alice"}) << "not yet saved";
    EXPECT_TRUE(AIConfigStorage::loadNotificationUsers().isEmpty());

    QQuickItem* saveButton = in(view, "aiSaveButton");
    EXPECT_EQ(saveButton->property("label").toString(), "Save Config");
    harness().tap(saveButton);
    ASSERT_TRUE(eventually([&] { return !settings->saving(); }));
    EXPECT_EQ(shown.last(), "Config saved!");
    EXPECT_EQ(storedLabels("door"), QStringList{"Bob"});
    const QList<UserNotificationConfig> users =
        AIConfigStorage::valueFor(AIConfigStorage::loadNotificationUsers(), "door")
            .value_or(QList<UserNotificationConfig>{});
    EXPECT_EQ(users, (QList<UserNotificationConfig>{{"mia", "Mia Chen", {"Bob"}, false, false, true}}));
    EXPECT_FALSE(AIConfigStorage::loadEnabled());
}

TEST_F(AiConfigViewTest, AFailingSaveSaysWhyAndKeepsTheEditsOnScreen)
{
    AIConfigStorage::saveConfig({{"door", {"Alice"}}}, {}, {}, {}, true);
    ASSERT_TRUE(show());
    expand("door");
    harness().tap(in(card("door"), "faceLabelChip_Bob"));
    {
        SQLite::Database other(PreferencesStore::instance().filePath().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        harness().tap(in(view, "aiSaveButton"));
        ASSERT_TRUE(eventually([&] { return !settings->saving(); }));
        other.exec("ROLLBACK");
    }
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith("Failed to save config: ")) << shown.last().toStdString();
    EXPECT_EQ(text(card("door"), "aiCameraSubtitle"), "2 label(s): Alice, Bob");
    EXPECT_TRUE(in(card("door"), "faceLabelChip_Bob")->property("selected").toBool());
    EXPECT_EQ(storedLabels("door"), QStringList{"Alice"});
    EXPECT_FALSE(in(view, "aiSaveButton")->property("disabled").toBool()) << "the user can save again";
}

TEST_F(AiConfigViewTest, TheCooldownFieldStoresFiveForWhatIsNoMinutesAndTheSliderWholePercents)
{
    AIConfigStorage::saveConfig({{"door", {"Alice"}}}, {}, {{"door", 12}}, {}, true);
    ASSERT_TRUE(show());
    expand("door");
    QQuickItem* field = in(card("door"), "cooldownField");
    ASSERT_EQ(field->property("text").toString(), "12");
    auto clear = [&] {
        field->forceActiveFocus();
        QTest::keyClick(&harness().window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&harness().window(), Qt::Key_Backspace);
        harness().settle();
    };

    clear();
    EXPECT_EQ(settings->cooldownFor("door"), 5);
    EXPECT_EQ(field->property("text").toString(), "5") << "shows the stored value once it changed";
    clear();
    EXPECT_EQ(settings->cooldownFor("door"), 5);
    EXPECT_EQ(field->property("text").toString(), "") << "5 was stored already: the field stays empty";
    harness().type(field, "30");
    EXPECT_EQ(settings->cooldownFor("door"), 30);
    EXPECT_EQ(field->property("text").toString(), "30");
    clear();
    harness().type(field, "abc");
    EXPECT_EQ(settings->cooldownFor("door"), 5);
    clear();
    harness().type(field, "0");
    EXPECT_EQ(settings->cooldownFor("door"), 5);

    // The slider's ends and its middle: whole percents within 1..100.
    QQuickItem* slider = in(card("door"), "thresholdSlider");
    auto press = [&](qreal x) {
        QTest::mouseClick(&harness().window(), Qt::LeftButton, Qt::NoModifier,
                          slider->mapToScene(QPointF(x, slider->height() / 2)).toPoint());
        harness().settle();
        return settings->thresholdFor("door");
    };
    EXPECT_EQ(press(slider->width() - 1), 100);
    EXPECT_EQ(press(1), 1);
    const int middle = press(slider->width() / 2);
    EXPECT_GT(middle, 30);
    EXPECT_LT(middle, 70);
    EXPECT_EQ(text(card("door"), "thresholdText"), QString::number(middle) + "%");
    // After a drag the slider still shows a value set elsewhere.
    settings->setThreshold("door", 20);
    harness().settle();
    EXPECT_EQ(slider->property("value").toDouble(), 20.0);
    EXPECT_EQ(storedLabels("door"), QStringList{"Alice"});
    const auto cooldown = AIConfigStorage::valueFor(AIConfigStorage::loadNotificationCooldownMinutes(), "door");
    EXPECT_EQ(cooldown, 12) << "nothing stored before Save Config";
}

TEST_F(AiConfigViewTest, WithoutLabelsTheCardOffersToLoadThem)
{
    labels.clear();
    ASSERT_TRUE(show());
    EXPECT_FALSE(in(view, "aiConfigBanner")->isVisible());
    EXPECT_EQ(text(card("door"), "aiCameraSubtitle"), "No labels configured - tap to configure");
    expand("door");
    QQuickItem* door = card("door");
    EXPECT_TRUE(in(door, "noLabelsText")->isVisible());
    EXPECT_EQ(text(door, "noLabelsText"), "No labels available");
    harness().tap(in(in(door, "person:mia"), "personCheck"));
    EXPECT_TRUE(in(in(door, "person:mia"), "personChannels")->isVisible());
    EXPECT_FALSE(in(in(door, "person:mia"), "personWatchLabels")->isVisible()) << "nothing to watch for";
    saveShots("ai_config_no_labels_");

    labels = {"Alice"};
    QQuickItem* load = in(door, "loadLabelsButton");
    EXPECT_EQ(load->property("label").toString(), "Load Labels");
    harness().tap(load);
    ASSERT_TRUE(eventually([&] { return in(card("door"), "faceLabelChip_Alice") != nullptr; }));
    harness().settle();
    EXPECT_FALSE(in(card("door"), "noLabelsText")->isVisible());
    EXPECT_TRUE(in(in(card("door"), "person:mia"), "personWatchLabels")->isVisible());
}

TEST_F(AiConfigViewTest, WithoutTheProfileThereIsNoOwnRow)
{
    backend->route("GET", "/User/get", FakeResponse::json(500, Json{{"message", "profile down"}}));
    AIConfigStorage::saveConfig({{"door", {"Alice"}}}, {}, {}, {{"door", {{"u1", "Ann", {}, true, false, false}}}},
                                true);
    settings = std::make_unique<DetectionSettings>();
    settings->start();
    ASSERT_TRUE(eventually([&] { return settings->connections().size() == 2 && settings->labelsFor("door").size(); }));
    CameraItem door;
    door.id = "door";
    door.name = "Front door";
    settings->setCameras({door});
    view = harness().show("import Casoru.Features\nAiConfigView {}", {760, 1200});
    ASSERT_NE(view, nullptr);
    view->setProperty("settings", QVariant::fromValue(settings.get()));
    harness().settle();
    expand("door");
    EXPECT_EQ(in(card("door"), "person:u1"), nullptr);
    EXPECT_NE(in(card("door"), "person:mia"), nullptr);
}

}  // namespace
