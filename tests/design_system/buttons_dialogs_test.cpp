// Buttons, dialogs, sheets and the small building blocks, driven with real
// mouse events on the offscreen platform.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Searches from the window's content item instead of the test's page, so a dialog's or sheet's
// items are found wherever in the window they were placed. The result is null when nothing has
// that name; the dialog test relies on this to tell that a dialog has gone.
QQuickItem* overlayFind(QmlHarness& h, const char* name)
{
    return QmlHarness::find(h.window().contentItem(), QString::fromLatin1(name));
}

// "go" and "busy" add to the same counter, so a tap that wrongly got through to the loading button
// would show up as an extra run. "inert" leaves out the action altogether, which is a different
// reason to be disabled than loading.
const QByteArray kButtons = R"(
import QtQuick
import Casoru.Ui
Rectangle {
    color: Ko.bg
    property int runs: 0
    Column {
        x: 20; y: 20; spacing: 16
        CasoruButton { objectName: "go"; label: "Go"; action: function () { runs++ } }
        CasoruButton { objectName: "busy"; label: "Busy"; loading: true; action: function () { runs++ } }
        CasoruButton { objectName: "inert"; label: "Inert" }
    }
}
)";

}  // namespace

TEST(CasoruButton, LoadingAndMissingActionDisable)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(kButtons, {300, 240});
    ASSERT_TRUE(page);
    QQuickItem* go = QmlHarness::find(page, "go");
    QQuickItem* busy = QmlHarness::find(page, "busy");
    QQuickItem* inert = QmlHarness::find(page, "inert");

    // The enabled button is the reference for the other two: full opacity here, half opacity when
    // loading or without an action.
    EXPECT_EQ(go->opacity(), 1.0);
    EXPECT_EQ(go->height(), 44);  // md
    h.tap(go);
    EXPECT_EQ(page->property("runs").toInt(), 1);

    // Loading: half opacity, spinner only, taps ignored.
    EXPECT_EQ(busy->opacity(), 0.5);
    // The spinner and the normal content are both present as items in the loading button; which of
    // them shows is decided by visibility, so each is looked up and asked for it.
    EXPECT_TRUE(QmlHarness::find(busy, "buttonSpinner")->isVisible());
    EXPECT_FALSE(QmlHarness::find(busy, "buttonContent")->isVisible());
    h.tap(busy);
    // Still 1 from the tap on "go": the loading button has an action that would have made it 2.
    EXPECT_EQ(page->property("runs").toInt(), 1);
    EXPECT_TRUE(busy->property("shadow").isNull());

    // No action: half opacity and it never scales.
    EXPECT_EQ(inert->opacity(), 0.5);
    // Press and release are sent separately here, because the pressed state and the scale can only
    // be read while the mouse button is held. The release further down ends the gesture.
    QTest::mousePress(&h.window(), Qt::LeftButton, Qt::NoModifier, centreOf(inert));
    h.settle();
    EXPECT_FALSE(inert->property("pressed").toBool());
    EXPECT_EQ(inert->scale(), 1.0);
    QTest::mouseRelease(&h.window(), Qt::LeftButton, Qt::NoModifier, centreOf(inert));
}

TEST(CasoruButton, PressScalesByDesignAndDragOffRunsNothing)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(kButtons, {300, 240});
    ASSERT_TRUE(page);
    QQuickItem* go = QmlHarness::find(page, "go");
    // Velocity grows the button under the finger while tidal and horizon shrink it. The palette
    // stays tidal in each round, so a difference in scale comes from the design and not from the
    // colours.
    for (auto [design, expected] : {std::pair{CasoruDesign::velocity, 1.04}, std::pair{CasoruDesign::tidal, 0.96},
                                    std::pair{CasoruDesign::horizon, 0.96}}) {
        // The design changes under a page that is already showing, so the same button object has
        // to pick up the new scale; it is not rebuilt between rounds.
        DesignFixture::use(design, CasoruPalette::tidal, ThemeMode::light);
        h.settle();
        QTest::mousePress(&h.window(), Qt::LeftButton, Qt::NoModifier, centreOf(go));
        h.settle();
        EXPECT_TRUE(go->property("pressed").toBool());
        // Compares the target the design sets for a press, not the item's current scale, so the
        // result does not depend on how far a scale animation has come.
        EXPECT_DOUBLE_EQ(go->property("pressedScale").toReal(), expected);
        QTest::mouseRelease(&h.window(), Qt::LeftButton, Qt::NoModifier, centreOf(go));
        h.settle();
        EXPECT_FALSE(go->property("pressed").toBool());
    }
    // The rounds above released the mouse over the button, so the counter need not be zero by now.
    // The drag is judged against this value.
    const int before = page->property("runs").toInt();
    // Press, drag well off the button, release: cancelled, nothing runs.
    const QPoint start = centreOf(go);
    // The first move already lies 60 px below the centre. The button is 44 px high, so its lower
    // edge is 22 px from the centre and the pointer is well clear of it; the later moves carry on
    // sideways to 200 px.
    QTest::mousePress(&h.window(), Qt::LeftButton, Qt::NoModifier, start);
    for (int dx = 10; dx <= 200; dx += 10)
        QTest::mouseMove(&h.window(), start + QPoint(dx, 60));
    h.settle();
    // Checked before the release: leaving the button has to end the pressed state by itself, while
    // the mouse button is still down.
    EXPECT_FALSE(go->property("pressed").toBool());
    QTest::mouseRelease(&h.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(200, 60));
    h.settle();
    EXPECT_EQ(page->property("runs").toInt(), before);
}

TEST(CasoruButton, VariantsFollowTheDesign)
{
    DesignFixture fixture;
    QmlHarness h;
    // One page is kept through all the design changes below, so the checks also show that existing
    // buttons follow a switch. "p" and "s" leave out the size and get the default one; "g" and "d"
    // cover the large and small heights.
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Column {
    CasoruButton { objectName: "p"; label: "P"; action: function () {} }
    CasoruButton { objectName: "s"; label: "S"; variant: "secondary"; action: function () {} }
    CasoruButton { objectName: "g"; label: "G"; variant: "ghost"; size: "lg"; action: function () {} }
    CasoruButton { objectName: "d"; label: "D"; variant: "danger"; size: "sm"; action: function () {} }
}
)",
                              {300, 240});
    ASSERT_TRUE(page);
    DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::light);
    h.settle();
    QQuickItem* p = QmlHarness::find(page, "p");
    EXPECT_TRUE(p->property("gradientFill").toBool());
    // Far more than half the height of any button here (52 px at most), which gives fully rounded
    // ends.
    EXPECT_EQ(p->property("radius").toReal(), 999);
    EXPECT_EQ(p->property("shadow").toMap().value("blur").toReal(), 16);  // horizon light shadowMd
    EXPECT_EQ(QmlHarness::find(page, "g")->height(), 52);
    EXPECT_EQ(QmlHarness::find(page, "d")->height(), 36);

    DesignFixture::use(CasoruDesign::daylight, CasoruPalette::daylight, ThemeMode::light);
    h.settle();
    // Expected colours are taken from the token table for the same palette and brightness the page
    // was just given. The checks therefore pin which token a variant uses, not its colour value;
    // the two arguments must stay in step with the switch above.
    const CasoruColors c = CasoruTokens::colors(CasoruPalette::daylight, Brightness::light);
    EXPECT_FALSE(p->property("gradientFill").toBool());
    EXPECT_EQ(p->property("radius").toReal(), 10);  // controlRadius in daylight
    EXPECT_EQ(p->property("fillColor").value<QColor>(), c.primary());
    QQuickItem* s = QmlHarness::find(page, "s");
    EXPECT_EQ(s->property("fillColor").value<QColor>(), c.primarySoft());
    EXPECT_EQ(s->property("borderColor").value<QColor>(), c.borderStrong());
    EXPECT_EQ(s->property("borderWidth").toReal(), 1);
    // The secondary button is marked off by its border and has no shadow in this design. A null
    // property stands for no shadow, as it does for a loading button.
    EXPECT_TRUE(s->property("shadow").isNull());
    QQuickItem* g = QmlHarness::find(page, "g");
    EXPECT_EQ(g->property("labelColor").value<QColor>(), c.text());
    // The ghost button's border is slightly wider than the secondary's 1 px, so the two variants
    // cannot share one width.
    EXPECT_EQ(g->property("borderWidth").toReal(), 1.25);
    EXPECT_EQ(QmlHarness::find(page, "d")->property("labelColor").value<QColor>(), c.onDanger());

    DesignFixture::use(CasoruDesign::frost, CasoruPalette::frost, ThemeMode::dark);
    h.settle();
    EXPECT_EQ(p->property("radius").toReal(), 16);  // cardRadius - 4
    DesignFixture::use(CasoruDesign::velocity, CasoruPalette::velocity, ThemeMode::dark);
    h.settle();
    EXPECT_EQ(p->property("shadow").toMap().value("blur").toReal(), 16);  // the glow
    // No vertical offset, so the glow spreads evenly around the button instead of falling below it
    // like a drop shadow.
    EXPECT_EQ(p->property("shadow").toMap().value("dy").toReal(), 0);
}

TEST(CasoruDialog, EveryWayOutCompletesOnlyConfirmRunsTheAction)
{
    DesignFixture fixture;
    QmlHarness h;
    // "confirmed" is raised by the callback handed to the dialog and "done" by the promise that
    // show() returns. Keeping them apart lets the test see a dialog that finished without its
    // action running.
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Rectangle {
    id: page
    color: Ko.bg
    property int done: 0
    property int confirmed: 0
    function ask() {
        CasoruDialog.show(page, "Remove device?", "It will stop reporting.", "Remove",
                          function () { confirmed++ }).then(function () { done++ })
    }
}
)",
                              {480, 360});
    ASSERT_TRUE(page);
    // Settles after the call so that the dialog's items are in place before a test step looks them
    // up or clicks.
    auto ask = [&] {
        QMetaObject::invokeMethod(page, "ask");
        h.settle();
    };

    ask();
    ASSERT_TRUE(overlayFind(h, "dialogTitle"));
    EXPECT_EQ(overlayFind(h, "dialogTitle")->property("text").toString(), QStringLiteral("Remove device?"));
    h.saveScreenshot("dialog_tidal_light");
    h.tap(overlayFind(h, "dialogCancel"));
    // The counters are not reset between rounds: "done" goes 1, 2, 3 over the three ways out,
    // while "confirmed" stays 0 until the last one.
    EXPECT_EQ(page->property("done").toInt(), 1);
    EXPECT_EQ(page->property("confirmed").toInt(), 0);

    ask();
    // A raw click at a fixed point, as there is no item to tap outside the dialog. It needs its
    // own settle before the counters are read.
    QTest::mouseClick(&h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));  // outside
    h.settle();
    EXPECT_EQ(page->property("done").toInt(), 2);
    EXPECT_EQ(page->property("confirmed").toInt(), 0);

    ask();
    h.tap(overlayFind(h, "dialogConfirm"));
    EXPECT_EQ(page->property("done").toInt(), 3);
    EXPECT_EQ(page->property("confirmed").toInt(), 1);
    EXPECT_FALSE(overlayFind(h, "dialogTitle"));  // closed and released
}

TEST(CasoruBottomSheet, AnswersTheContentsValueOrNothingWhenDismissed)
{
    DesignFixture fixture;
    QmlHarness h;
    // The sheet hands itself to the content through the "sheet" property, and the content ends it
    // with finish(value). That value is what the promise delivers to "answer".
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Rectangle {
    id: page
    color: Ko.bg
    property var answer: "none"
    property int done: 0
    Component {
        id: body
        Column {
            property var sheet
            spacing: 8
            CasoruButton { objectName: "pickTwo"; label: "Two"; action: function () { sheet.finish(2) } }
        }
    }
    function open() {
        CasoruBottomSheet.show(page, "Choose", body).then(function (v) { answer = v; done++ })
    }
}
)",
                              {480, 420});
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "open");
    h.settle();
    ASSERT_TRUE(overlayFind(h, "sheetTitle"));
    h.saveScreenshot("bottom_sheet_tidal_light");
    h.tap(overlayFind(h, "pickTwo"));
    EXPECT_EQ(page->property("done").toInt(), 1);
    // "answer" started as text that converts to 0, so a 2 can only have come through finish().
    EXPECT_EQ(page->property("answer").toInt(), 2);

    // "answer" still holds 2 from the first round, so dismissing the sheet has to overwrite it and
    // not merely leave it alone.
    QMetaObject::invokeMethod(page, "open");
    h.settle();
    QTest::mouseClick(&h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    h.settle();
    EXPECT_EQ(page->property("done").toInt(), 2);
    // Either form of nothing passes: a QML undefined reads as an invalid QVariant, and null as a
    // valid one for which isNull() is true. A leftover 2 is valid and not null, and fails.
    EXPECT_FALSE(page->property("answer").isValid() && !page->property("answer").isNull());
}

// A tap belongs to the control under the finger alone: not to a tab bar
// beneath a sheet's button, nor to the card around a button.
TEST(CasoruButton, ATapReachesOnlyTheControlUnderIt)
{
    DesignFixture fixture;
    QmlHarness h;
    // Two overlaps are set up: a button inside a tappable card, and a tappable strip along the
    // bottom 120 px of the window, where the sheet's button will come to lie. Each target has a
    // counter or answer of its own.
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Rectangle {
    id: page
    color: Ko.bg
    property int below: 0
    property int cardTaps: 0
    property int buttonTaps: 0
    property var answer: "none"
    Rectangle {
        objectName: "strip"
        anchors.bottom: parent.bottom
        width: parent.width; height: 120
        CasoruTap { onTapped: page.below++ }
    }
    KoSurface {
        x: 20; y: 20; width: 300; height: 90
        action: function () { page.cardTaps++ }
        CasoruButton { objectName: "inCard"; x: 20; y: 20; label: "Menu"; action: function () { page.buttonTaps++ } }
    }
    Component {
        id: body
        Column {
            property var sheet
            CasoruButton { objectName: "save"; width: 400; label: "Save"; action: function () { sheet.finish("save") } }
        }
    }
    function open() {
        CasoruBottomSheet.show(page, "Choose", body).then(function (v) { answer = v })
    }
}
)",
                              {480, 420});
    ASSERT_TRUE(page);
    h.tap(QmlHarness::find(page, "inCard"));
    EXPECT_EQ(page->property("buttonTaps").toInt(), 1);
    EXPECT_EQ(page->property("cardTaps").toInt(), 0);

    QMetaObject::invokeMethod(page, "open");
    h.settle();
    QQuickItem* save = overlayFind(h, "save");
    ASSERT_TRUE(save);
    QQuickItem* strip = QmlHarness::find(page, "strip");
    // The sheet's button lies over the strip, so the same point could reach both.
    ASSERT_TRUE(strip->contains(strip->mapFromScene(QPointF(centreOf(save)))));
    h.tap(save);
    // Shows that the tap did reach the button, so the zero below means the strip was passed over
    // and not that the tap missed both.
    EXPECT_EQ(page->property("answer").toString(), "save");
    EXPECT_EQ(page->property("below").toInt(), 0);
}

TEST(SmallControls, CardLabelAndAppBar)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Column {
    width: 360
    CasoruAppBar { objectName: "first"; title: "Home" }
    CasoruAppBar { objectName: "deeper"; title: "Lamp"; canGoBack: true }
    CasoruCard { objectName: "plain"; width: 300; Text { text: "body" } }
    CasoruCard { objectName: "titled"; width: 300; title: "Energy"; subtitle: "Today"; Text { text: "body" } }
    KoLabel { objectName: "label"; label: "Your devices" }
}
)",
                              {360, 420});
    ASSERT_TRUE(page);
    // Both bars contain an item named "backButton", so the bar is found first and the button is
    // searched for inside it. The button exists in the first bar too, just hidden.
    EXPECT_FALSE(QmlHarness::find(QmlHarness::find(page, "first"), "backButton")->isVisible());
    EXPECT_TRUE(QmlHarness::find(QmlHarness::find(page, "deeper"), "backButton")->isVisible());
    EXPECT_EQ(QmlHarness::find(page, "first")->height(), 58);

    QQuickItem* plain = QmlHarness::find(page, "plain");
    // A card without a title keeps its title and gap items but hides them, and the body then
    // starts at the very top.
    EXPECT_FALSE(QmlHarness::find(plain, "cardTitle")->isVisible());
    EXPECT_FALSE(QmlHarness::find(plain, "cardGap")->isVisible());
    EXPECT_EQ(QmlHarness::find(plain, "cardBody")->y(), 0);
    QQuickItem* titled = QmlHarness::find(page, "titled");
    EXPECT_TRUE(QmlHarness::find(titled, "cardGap")->isVisible());
    EXPECT_GT(QmlHarness::find(titled, "cardBody")->y(), 12);

    struct Case {
        CasoruDesign design;
        const char* text;
        double spacing;
    };
    for (const Case& c :
         {Case{CasoruDesign::daylight, "YOUR DEVICES", 0.8}, Case{CasoruDesign::velocity, "YOUR DEVICES", 0.8},
          Case{CasoruDesign::tidal, "Your devices", 0.2}, Case{CasoruDesign::frost, "Your devices", 0.2},
          Case{CasoruDesign::horizon, "Your devices", 0.2}}) {
        DesignFixture::use(c.design, CasoruPalette::tidal, ThemeMode::light);
        h.settle();
        QQuickItem* label = QmlHarness::find(page, "label");
        // The given wording is in the "label" property and "text" holds what is shown, so the
        // capitals of daylight and velocity are made in the string itself and not by a font
        // setting.
        EXPECT_EQ(label->property("text").toString(), QString::fromLatin1(c.text));
        // For example 0.8 is 51.2 steps of 1/64 and may be held as 51/64 = 0.797. Rounding to a
        // whole step is off by less than one step, which is the tolerance.
        EXPECT_NEAR(label->property("font").value<QFont>().letterSpacing(), c.spacing, 1.0 / 64);  // stored in 1/64 px
    }
}
