// The rule screens in the real root window, as a signed-in user reaches
// them: a detector card's route with its kind and id opens that detector's
// rules in the page frame, and the temperature route without arguments
// offers the picker.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/core/navigation/navigator.h"
#include "tests/features/auth/auth_fixture.h"
#include "tests/support/app_window.h"
#include "tests/support/qml_harness.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;
using casoru::testing::QmlHarness;

class RulesInTheWindow : public casoru::testing::AuthFixture {
protected:
    static QQuickItem* find(QQuickItem* root, const QString& name)
    {
        return root ? QmlHarness::find(root, name) : nullptr;
    }
    static QString textOf(QQuickItem* item, const char* name)
    {
        QQuickItem* t = item ? find(item, QString::fromLatin1(name)) : nullptr;
        return t ? t->property("text").toString() : QString();
    }
};

TEST_F(RulesInTheWindow, ADetectorsRulesAndTheSensorPicker)
{
    backend->setFallback([](const casoru::testing::RecordedRequest&) {
        return casoru::testing::FakeResponse::envelope(casoru::testing::Json::object());
    });
    backend->route(
        "GET", "/GasDetector/getByUserId",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"gasDetectors", casoru::testing::Json::array({{{"id", "g1"}, {"gasDetectorName", "Boiler room"}}})}}));
    backend->route(
        "GET", "/GasDetector/rules/get",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"rules", casoru::testing::Json::array({{{"id", "r1"}, {"name", "CO high"}}})}, {"enabled", true}}));
    backend->route(
        "GET", "/Temperature/getByUserId",
        casoru::testing::FakeResponse::envelope(casoru::testing::Json{
            {"temperatures", casoru::testing::Json::array({{{"id", "t1"}, {"temperatureName", "Bedroom"}}})}}));
    casoru::testing::runSync(AuthStorage::save(QStringLiteral("access-1"), QStringLiteral("refresh-1"),
                                               QStringLiteral("u1"),
                                               {.expireDateUtc = QStringLiteral("2999-01-01T00:00:00Z"),
                                                .refreshExpireDateUtc = QStringLiteral("2999-02-01T00:00:00Z")}));
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    w.navigator()->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() != nullptr && w.topScreen()->isVisible(); }));
    w.waitForPagesShown();

    w.navigator()->pushNamed(QStringLiteral("/dashboard/detector-actions"),
                             QVariantMap{{"detector", "gas"}, {"deviceId", "g1"}});
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "DetectorActionsScreen"; }));
    QQuickItem* detector = w.topScreen();
    QQuickItem* row = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (row = find(detector, "ruleRow:0")) != nullptr && row->isVisible(); }, 4000));
    ASSERT_TRUE(w.waitFor([&] { return textOf(detector, "ruleDeviceName") == "Boiler room"; }, 4000));
    EXPECT_EQ(textOf(detector, "appBarTitle"), "Gas Detector Actions");
    EXPECT_EQ(textOf(row, "ruleRowName"), "CO high");
    EXPECT_TRUE(find(detector, "backButton")->isVisible());
    const auto reads = backend->requestsTo("GET", "/GasDetector/rules/get");
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].query.queryItemValue("gasDetectorId"), "g1");

    w.navigator()->pushNamed(QStringLiteral("/dashboard/temperature-actions"));
    ASSERT_TRUE(w.waitFor([&] { return w.topScreen() && w.topScreen()->objectName() == "TemperatureActionsScreen"; }));
    QQuickItem* sensor = w.topScreen();
    QQuickItem* picker = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (picker = find(sensor, "ruleDevicePicker")) && picker->isVisible(); }));
    EXPECT_EQ(textOf(sensor, "appBarTitle"), "Temperature Actions");
    EXPECT_EQ(picker->property("label").toString(), "Temperature Device");
    ASSERT_TRUE(w.waitFor([&] { return picker->property("items").toList().size() == 1; }, 4000));
    EXPECT_TRUE(find(sensor, "addRule")->property("disabled").toBool());
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
