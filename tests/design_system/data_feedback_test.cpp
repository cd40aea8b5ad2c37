// Data and feedback controls, the reveal, chat bubble, wallet card and
// detector readings.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>

#include "app/design_system/detector_metric.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

TEST(DetectorMetric, FormatTable)
{
    // In order: the keys to try, the title, the unit with its own leading space, the number of
    // decimals, and whether the value is a yes/no flag. The second key is the capitalised spelling
    // of the first.
    const DetectorMetric temp{{"tempC", "TempC"}, "Temperature", " °C", 1, false};
    const DetectorMetric flag{{"detected", "Detected"}, "Detected", "", 0, true};
    // An empty optional means that the reading holds no usable value for the metric, which is
    // different from a value that is shown as text.
    struct Case {
        const DetectorMetric* metric;
        QVariantMap reading;
        std::optional<QString> shown;
    };
    // Numbers and numeric strings are treated alike: "21.46" is rounded to one decimal as 21.5. A
    // key that is present but null is passed over and the next key is tried, which is how 7 is
    // found. A flag says Yes for a boolean true or the word true in capitals; "yes" and the number
    // 1 both give No.
    const Case cases[] = {
        {&temp, {{"tempC", 21}}, QStringLiteral("21.0 °C")},
        {&temp, {{"tempC", "21.46"}}, QStringLiteral("21.5 °C")},
        {&temp, {{"TempC", 19.04}}, QStringLiteral("19.0 °C")},
        {&temp, {{"tempC", "warm"}}, QStringLiteral("warm")},  // not a number: as it stands, no unit
        {&temp, {{"tempC", QVariant::fromValue(nullptr)}, {"TempC", 7}}, QStringLiteral("7.0 °C")},
        {&temp, {{"humidity", 40}}, std::nullopt},
        {&temp, {}, std::nullopt},
        {&flag, {{"detected", true}}, QStringLiteral("Yes")},
        {&flag, {{"detected", "TRUE"}}, QStringLiteral("Yes")},
        {&flag, {{"detected", false}}, QStringLiteral("No")},
        {&flag, {{"detected", "yes"}}, QStringLiteral("No")},
        {&flag, {{"Detected", 1}}, QStringLiteral("No")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.metric->format(c.reading), c.shown) << QVariant(c.reading).toString().toStdString();
    // raw() makes the same choice of key as format(): the invalid value under the first key is
    // skipped and the second key's 3 comes back unformatted, without decimals or unit.
    EXPECT_EQ(temp.raw({{"tempC", QVariant()}, {"TempC", 3}}), QVariant(3));
}

TEST(DetectorMetric, FormatOfALogEntryAsTheBackendSentIt)
{
    using J = nlohmann::ordered_json;
    // With no decimals the result has no decimal point either, so 150.7 is shown as 151.
    const DetectorMetric ppm{{"lpgPpm", "LpgPpm"}, "LPG", " ppm", 0, false};
    const DetectorMetric obsc{{"smokePctObsc", "SmokePctObsc"}, "Obscuration", " %/ft", 1, false};
    const DetectorMetric flag{{"valve", "Valve"}, "Valve", "", 0, true};
    struct Case {
        const DetectorMetric* metric;
        J entry;
        std::optional<QString> shown;
    };
    // 150.5 and 0.25 are exact in binary, so they are true halves; rounding to even would give 150
    // and 0.2 instead of 151 and 0.3. The text "nan" is shown as it stands, without a unit,
    // although number parsers commonly accept it. An entry that is an array has no keys to look up
    // and yields nothing.
    const Case cases[] = {
        {&ppm, {{"lpgPpm", 150.7}}, QStringLiteral("151 ppm")},
        {&ppm, {{"lpgPpm", 150.5}}, QStringLiteral("151 ppm")},  // halves away from zero, not to even
        {&ppm, {{"LpgPpm", "12"}}, QStringLiteral("12 ppm")},
        {&ppm, {{"lpgPpm", "nan"}}, QStringLiteral("nan")},
        {&ppm, {{"lpgPpm", nullptr}}, std::nullopt},
        {&obsc, {{"SmokePctObsc", 2}}, QStringLiteral("2.0 %/ft")},
        {&obsc, {{"smokePctObsc", 0.25}}, QStringLiteral("0.3 %/ft")},
        {&obsc, {{"smokePctObsc", "n/a"}}, QStringLiteral("n/a")},
        {&flag, {{"valve", false}}, QStringLiteral("No")},
        {&flag, {{"valve", "TRUE"}}, QStringLiteral("Yes")},
        {&flag, {{"valve", 1}}, QStringLiteral("No")},
        {&flag, J::array(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.metric->format(c.entry), c.shown) << c.entry.dump();
}

namespace {

// Answers every request with 404 Not Found.
class NotFoundServer : public QTcpServer {
public:
    NotFoundServer()
    {
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide. The chosen port is known only after this call.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes all waiting connections in one go; nextPendingConnection() returns null when
            // none is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                // The socket is its own context object, so the connection ends with it and the
                // captured pointer is not used after the socket is gone.
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    // The request is read and dropped without parsing, since the answer does not
                    // depend on it.
                    s->readAll();
                    // The zero length tells the client that the reply is complete without a body,
                    // and "close" that it should not reuse the connection.
                    s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the bytes still waiting have been written, so the reply is
                    // not cut off.
                    s->disconnectFromHost();
                });
            }
        });
    }
    // Built from the live port, so it is meaningful once the constructor has started listening.
    // The file name is arbitrary.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/me.png").arg(serverPort()); }
};

}  // namespace

TEST(DataControls, SectionsRowsProgressAndAvatars)
{
    DesignFixture fixture;
    // Declared before the harness and therefore destroyed after it, so the server is there for as
    // long as the page may ask for the picture.
    NotFoundServer server;
    QmlHarness h;
    QByteArray qml = R"(
import QtQuick
import Casoru.Ui
Rectangle {
    color: Ko.bg
    Column {
        x: 12; y: 12; spacing: 12
        CasoruSettingsSection {
            objectName: "three"; title: "Account"; width: 340
            CasoruSettingsRow { icon: "assets/icons/ui/person.svg"; title: "Profile"; subtitle: "Name and picture" }
            CasoruSettingsRow {
                objectName: "withSwitch"; icon: "assets/icons/ui/power.svg"; title: "Notifications"
                trailing: CasoruSwitch { value: true; changeAction: function () {} }
            }
            CasoruSettingsRow { objectName: "plain"; icon: "assets/icons/ui/search.svg"; title: "Privacy" }
        }
        CasoruSettingsSection {
            objectName: "one"; title: "About"; width: 340
            CasoruSettingsRow { icon: "assets/icons/ui/info_outline.svg"; title: "Version" }
        }
        CasoruProgressBar { objectName: "over"; label: "Upload"; value: 1.2; width: 340 }
        CasoruProgressBar { objectName: "tiny"; label: "Upload"; value: 0.004; width: 340 }
        Row {
            spacing: 10
            CasoruAvatar { objectName: "broken"; initials: "AB"; picture: "%URL%"; size: 44 }
            CasoruAvatar { objectName: "blank"; size: 44 }
            CasoruChip { objectName: "alertChip"; label: "Alert"; tone: "alert"; selected: true }
            CasoruChip { objectName: "plainChip"; label: "Idle"; tone: "alert" }
            CasoruStatusPill { objectName: "livePill"; status: "live"; label: "Live" }
            CasoruBadge { text: "3" }
        }
        CasoruBanner { objectName: "banner"; width: 340; title: "Offline"; text: "Changes will sync later."; tone: "warning" }
    }
}
)";
    // The address has to be filled in before the page is loaded, because the avatar's picture is
    // part of the QML text.
    qml.replace("%URL%", server.url().toUtf8());
    QQuickItem* page = h.show(qml, {380, 720});
    ASSERT_TRUE(page);

    // Walks the section's whole item tree, as the dividers may sit at any depth. isVisible() also
    // takes hidden parents into account, so a divider inside something hidden is not counted.
    auto dividers = [](QQuickItem* section) {
        int n = 0;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->objectName() == QLatin1String("sectionDivider") && i->isVisible())
                ++n;
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(section);
        return n;
    };
    // Dividers stand between rows and not after the last one: three rows have two, a single row
    // has none.
    EXPECT_EQ(dividers(QmlHarness::find(page, "three")), 2);
    EXPECT_EQ(dividers(QmlHarness::find(page, "one")), 0);
    // A row with a control at its end, here the switch, gives up its chevron; the plain row keeps
    // it.
    EXPECT_FALSE(QmlHarness::find(QmlHarness::find(page, "withSwitch"), "rowChevron")->isVisible());
    EXPECT_TRUE(QmlHarness::find(QmlHarness::find(page, "plain"), "rowChevron")->isVisible());

    QQuickItem* over = QmlHarness::find(page, "over");
    // The label reports the value as given, 1.2 as 120%, while the fill stops at the full width of
    // the bar.
    EXPECT_EQ(QmlHarness::find(over, "progressPercent")->property("text").toString(), QStringLiteral("120%"));
    EXPECT_EQ(QmlHarness::find(over, "progressFill")->width(), over->width());
    QQuickItem* tiny = QmlHarness::find(page, "tiny");
    // 0.004 is 0.4%, which rounds to 0%. The fill is 340 x 0.004 = 1.36 px wide, so the limit of 2
    // also rules out a larger minimum width.
    EXPECT_EQ(QmlHarness::find(tiny, "progressPercent")->property("text").toString(), QStringLiteral("0%"));
    EXPECT_LT(QmlHarness::find(tiny, "progressFill")->width(), 2);

    // The picture answers 404: the initials on the gradient take its place.
    QQuickItem* broken = QmlHarness::find(page, "broken");
    // The picture is fetched over a real socket, so the outcome is polled for up to 3 seconds. All
    // three conditions must hold in the same round.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            h.settle();
            return QmlHarness::find(broken, "avatarFallback")->isVisible() &&
                !broken->property("showingPicture").toBool() && QmlHarness::find(broken, "avatarInitials")->isVisible();
        },
        3000));
    QQuickItem* blank = QmlHarness::find(page, "blank");
    // With neither picture nor initials there is nothing to write on the avatar, and the person
    // icon is shown in their place.
    EXPECT_TRUE(QmlHarness::find(blank, "avatarPerson")->isVisible());
    EXPECT_FALSE(QmlHarness::find(blank, "avatarInitials")->isVisible());

    // No design has been chosen in this test so far; the colours expected here depend on the
    // fixture starting out in tidal light.
    const CasoruColors c = CasoruTokens::colors(CasoruPalette::tidal, Brightness::light);
    QQuickItem* alertChip = QmlHarness::find(page, "alertChip");
    EXPECT_EQ(alertChip->property("borderColor").value<QColor>(), c.danger());
    QQuickItem* plainChip = QmlHarness::find(page, "plainChip");
    // This chip has the alert tone as well but is not selected, so it keeps the neutral colours:
    // the tone shows on selection.
    EXPECT_EQ(plainChip->property("fillColor").value<QColor>(), c.surfaceAlt());
    EXPECT_EQ(plainChip->property("contentColor").value<QColor>(), c.text());
    EXPECT_EQ(QmlHarness::find(QmlHarness::find(page, "banner"), "bannerIcon")->property("source").toString(),
              QStringLiteral("assets/icons/ui/info_outline.svg"));
    h.saveScreenshot("data_controls_tidal_light");

    DesignFixture::use(CasoruDesign::daylight, CasoruPalette::daylight, ThemeMode::dark);
    QQuickItem* pill = QmlHarness::find(page, "livePill");
    EXPECT_EQ(pill->property("radius").toReal(), 10);
    EXPECT_EQ(QmlHarness::find(pill, "pillBody")->property("color").value<QColor>(),
              CasoruTokens::colors(CasoruPalette::daylight, Brightness::dark).surface());
    EXPECT_EQ(plainChip->property("radius").toReal(), 10);
    h.saveScreenshot("data_controls_daylight_dark");
}

TEST(KoReveal, StaggeredDelaysOnTheClockAndReducedMotion)
{
    DesignFixture fixture;
    // Must be off for the first part, since reduced motion shows the content at once and there
    // would be no delays to measure.
    fixture.desktop().setReduceMotion(false);
    casoru::testing::VirtualClock clock;
    // Installed before the page is made, so that the reveals' delays run on this clock and pass
    // when the test advances it, not in real time.
    Clock::setInstance(&clock);
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Column {
    Repeater {
        model: [0, 1, 2, 3, 10]
        delegate: KoReveal {
            required property int modelData
            objectName: "reveal" + modelData
            staggerIndex: modelData
            width: 100; height: 20
            Rectangle { width: 100; height: 20; color: Ko.primary }
        }
    }
}
)",
                              {200, 200});
    ASSERT_TRUE(page);
    const int indexes[] = {0, 1, 2, 3, 10};
    // Each index adds 60 ms up to index 6: index 3 waits 180 ms, and index 10 waits 360 ms instead
    // of 600.
    const int delays[] = {0, 60, 120, 180, 360};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QmlHarness::find(page, QStringLiteral("reveal%1").arg(indexes[i]))->property("delay").toInt(),
                  delays[i]);
    qint64 now = 0;
    // Turns a time since the start into the step the clock needs: at(60) after at(59) advances by
    // 1 ms. Calls must therefore come in rising order.
    auto at = [&](qint64 ms) {
        clock.advance(ms - now);
        now = ms;
    };
    auto played = [&](const char* name) { return QmlHarness::find(page, name)->property("played").toBool(); };
    at(0);
    EXPECT_TRUE(played("reveal0"));
    EXPECT_FALSE(played("reveal1"));
    // One millisecond before the delay and then exactly on it, which pins the start to 60 ms.
    at(59);
    EXPECT_FALSE(played("reveal1"));
    at(60);
    EXPECT_TRUE(played("reveal1"));
    EXPECT_FALSE(played("reveal2"));
    at(120);
    EXPECT_TRUE(played("reveal2"));
    at(180);
    EXPECT_TRUE(played("reveal3"));
    at(359);
    EXPECT_FALSE(played("reveal10"));
    at(360);  // index 10 waits no longer than index 6
    EXPECT_TRUE(played("reveal10"));

    // A reveal removed before its delay never starts: its timer goes with it.
    QObject* late = h.create(R"(
import QtQuick
import Casoru.Ui
KoReveal { staggerIndex: 5 }
)");
    ASSERT_TRUE(late);
    delete late;
    // Index 5 would have waited 300 ms, so this step goes well past the moment its timer was due.
    clock.advance(1000);  // nothing left to fire into

    // Reduced motion: the content is there at once.
    fixture.desktop().setReduceMotion(true);
    QObject* still = h.create(R"(
import QtQuick
import Casoru.Ui
KoReveal { staggerIndex: 4 }
)");
    ASSERT_TRUE(still);
    // "progress" tells how far the content has come in, "played" whether the entrance was started.
    // Here the content is complete without an entrance, so the two differ.
    EXPECT_EQ(still->property("progress").toReal(), 1.0);
    EXPECT_FALSE(still->property("played").toBool());
    delete still;

    // On a page shown at once (its route says so) the content is there at
    // once as well; on any other page it enters after its delay.
    fixture.desktop().setReduceMotion(false);
    // The two halves differ in nothing but the route's "instant" flag. The route sits on an
    // ancestor two levels above the reveal, which has to find it by going up through its parents.
    QObject* pages = h.create(R"(
import QtQuick
import Casoru.Ui
Item {
    Item {
        property var route: ({ "instant": true })
        Column { KoReveal { objectName: "atOnce"; staggerIndex: 2 } }
    }
    Item {
        property var route: ({ "instant": false })
        Column { KoReveal { objectName: "entering"; staggerIndex: 2 } }
    }
}
)");
    ASSERT_TRUE(pages);
    // Placed in the window, where the reveals look for their page.
    qobject_cast<QQuickItem*>(pages)->setParentItem(page);
    QObject* atOnce = pages->findChild<QObject*>(QStringLiteral("atOnce"));
    QObject* entering = pages->findChild<QObject*>(QStringLiteral("entering"));
    ASSERT_TRUE(atOnce && entering);
    EXPECT_EQ(atOnce->property("progress").toReal(), 1.0);
    EXPECT_EQ(entering->property("progress").toReal(), 0.0);
    // Index 2 waits 2 x 60 = 120 ms, so this step just reaches the delay.
    clock.advance(120);
    EXPECT_TRUE(entering->property("played").toBool());
    EXPECT_FALSE(atOnce->property("played").toBool());
    EXPECT_EQ(atOnce->property("progress").toReal(), 1.0);
    // Placing the items in the window gave them a visual parent only, which does not own them, so
    // they are deleted here by hand.
    delete pages;
    h.settle();
    // The clock is a local of this test and goes away on return, so the shared pointer to it is
    // cleared first.
    Clock::setInstance(nullptr);
}

TEST(ChatBubbleAndWallet, ScriptDirectionFillsAndBareBalance)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Rectangle {
    color: Ko.bg
    Column {
        width: 360; spacing: 8
        CasoruChatBubble { objectName: "reply"; text: "\u0633\u0644\u0627\u0645\u060C \u062E\u0648\u0628\u06CC\u061F" }
        CasoruChatBubble { objectName: "mine"; mine: true; text: "All good, thanks!" }
        CasoruWalletCard { objectName: "bare"; balance: "1,250.00"; currency: "EUR"; last4: "4821"; symbol: "" }
        CasoruWalletCard { objectName: "euro"; balance: "80.00"; currency: "EUR"; last4: "4821"; symbol: "\u20AC" }
        CasoruIrRemote {
            title: "Living room TV"; width: 300
            keys: [{ label: "1" }, { label: "2" }, { label: "3" }, { icon: "assets/icons/ui/chevron_right.svg" }]
        }
    }
}
)",
                              {380, 900});
    ASSERT_TRUE(page);
    QQuickItem* reply = QmlHarness::find(page, "reply");
    // Nothing on the page states a direction: the bubble works it out from the Arabic script of
    // its text, and picks the font family to match.
    EXPECT_TRUE(reply->property("rtl").toBool());
    EXPECT_EQ(reply->property("family").toString(), QStringLiteral("YekanBakh"));
    EXPECT_EQ(QmlHarness::find(reply, "bubbleText")->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
    // The script decides how the text is aligned inside the bubble, and "mine" decides on which
    // side the bubble stands. A right-to-left reply therefore still stands at the left.
    EXPECT_EQ(QmlHarness::find(reply, "bubble")->x(), 0);  // a reply stands at the left
    QQuickItem* mine = QmlHarness::find(page, "mine");
    QQuickItem* bubble = QmlHarness::find(mine, "bubble");
    EXPECT_NEAR(bubble->x() + bubble->width(), mine->width(), 0.5);  // own messages at the right
    EXPECT_FALSE(mine->property("rtl").toBool());
    EXPECT_EQ(QmlHarness::find(page, "bare")->property("amountText").toString(), QStringLiteral("1,250.00"));
    // The symbol goes directly before the amount, with no space. The currency code appears in
    // neither amount.
    EXPECT_EQ(QmlHarness::find(page, "euro")->property("amountText").toString(), QStringLiteral("\u20AC80.00"));
    EXPECT_TRUE(mine->property("gradient").toBool());
    h.saveScreenshot("chat_wallet_remote_tidal_light");

    DesignFixture::use(CasoruDesign::daylight, CasoruPalette::daylight, ThemeMode::light);
    EXPECT_FALSE(mine->property("gradient").toBool());
    const QVariantList fill = QmlHarness::find(mine, "bubbleFill")->property("colors").toList();
    // A plain fill is a list with a single colour. The size is asserted first because the next
    // check reads element 0.
    ASSERT_EQ(fill.size(), 1);
    EXPECT_EQ(fill[0].value<QColor>(), CasoruTokens::colors(CasoruPalette::daylight, Brightness::light).primary());
    // This last design is set for the screenshot alone; no property is checked after it.
    DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark);
    h.saveScreenshot("chat_wallet_remote_horizon_dark");
}
