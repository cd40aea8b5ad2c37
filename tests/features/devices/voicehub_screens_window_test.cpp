// The voice hub screens in the real root window, reached from the voice hub
// tile's routes: the settings of the tile's hub, where muting the
// microphone stops the volume slider, and the hub's interaction log.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QtTest/QTest>

#include "app/core/navigation/navigator.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::FakeResponse;
using casoru::testing::Json;
using casoru::testing::QmlHarness;

class VoiceHubInTheWindow : public casoru::testing::AuthFixture {
protected:
    static QQuickItem* find(QQuickItem* root, const QString& name)
    {
        return root ? QmlHarness::find(root, name) : nullptr;
    }
    static void click(AppWindow& w, QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    static QString textOf(QQuickItem* item, const char* name)
    {
        QQuickItem* t = item ? find(item, QString::fromLatin1(name)) : nullptr;
        return t ? t->property("text").toString() : QString();
    }
    static bool topIs(AppWindow& w, const char* name)
    {
        return w.topScreen() && w.topScreen()->objectName() == QLatin1String(name) && w.topScreen()->isVisible();
    }
};

TEST_F(VoiceHubInTheWindow, TheTilesRoutesOpenTheHubsSettingsAndLog)
{
    backend->setFallback([](const casoru::testing::RecordedRequest&) { return FakeResponse::envelope(Json::object()); });
    backend->route("GET", "/VoiceHub/getByUserId",
                   FakeResponse::envelope(Json{{"voiceHubs", Json::array({{{"id", "42"},
                                                                           {"voiceHubName", "Kitchen voice hub"},
                                                                           {"wakeWord", "hey kitchen"},
                                                                           {"volume", 60}}})}}));
    backend->route("GET", "/VoiceHub/rules/get", FakeResponse::envelope(Json{{"rules", Json::array()}}));
    backend->route("GET", "/VoiceHub/logs",
                   FakeResponse::envelope(Json{{"logs", Json::array({{{"transcript", "Turn on the lamp"},
                                                                      {"reply", "The lamp is on."},
                                                                      {"durationMs", 1200},
                                                                      {"dateTime", "2025-03-10T08:00:00Z"}}})}}));
    casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("u1"),
                                    {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                     .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr && w.topScreen()->isVisible(); }));
    w.waitForPagesShown();

    w.navigator()->pushNamed(QStringLiteral("/dashboard/voicehub-actions"), QVariantMap{{"voiceHubId", "42"}});
    ASSERT_TRUE(w.waitFor([&] { return topIs(w, "VoiceHubActionsScreen"); }, 4000));
    QQuickItem* settings = w.topScreen();
    ASSERT_TRUE(w.waitFor([&] { return textOf(settings, "volumeText") == "60%"; }, 4000));
    EXPECT_EQ(textOf(settings, "voiceHubName"), "Kitchen voice hub");
    EXPECT_EQ(find(find(settings, "wakeWordField"), "fieldInput")->property("text").toString(), "hey kitchen");
    QQuickItem* slider = find(settings, "volumeSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isEnabled());
    w.waitFor([] { return false; }, 200);
    click(w, find(settings, "muteSwitch"));
    ASSERT_TRUE(w.waitFor([&] { return !slider->isEnabled(); }));
    EXPECT_FALSE(find(settings, "saveSettings")->property("disabled").toBool());

    w.navigator()->pushNamed(QStringLiteral("/dashboard/voicehub-logs"), QVariantMap{{"deviceId", "42"}});
    ASSERT_TRUE(w.waitFor([&] { return topIs(w, "VoiceHubLogsScreen"); }, 4000));
    QQuickItem* logs = w.topScreen();
    QQuickItem* card = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (card = find(logs, "voiceLog:0")) != nullptr && card->isVisible(); }, 4000));
    EXPECT_EQ(textOf(card, "voiceLogTranscript"), "Turn on the lamp");
    EXPECT_EQ(textOf(card, "voiceLogReply"), "The lamp is on.");
    EXPECT_EQ(textOf(card, "voiceLogDuration"), "1.2 s");
    EXPECT_EQ(backend->requestsTo("GET", "/VoiceHub/logs").last().query.queryItemValue("voiceHubId"), "42");
    EXPECT_TRUE(find(logs, "mainBottomNav")->isVisible());
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
