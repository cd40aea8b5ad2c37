// The design system's controls from the keyboard: Tab stops on each control
// that acts, in order, with a ring that shows only while it holds the
// keyboard; Space and Enter act as a click; a confirmation dialog confirms
// on Enter and closes on Escape; the time picker's wheels take clicks, the
// mouse wheel and the arrow keys.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Searches from the window's content item, the root of all that the window shows, so it also finds
// dialog and picker items that need not be children of the page. Callers assert the result before
// they use it.
QQuickItem* keyboardOverlayFind(QmlHarness& h, const char* name)
{
    return QmlHarness::find(h.window().contentItem(), QString::fromLatin1(name));
}

// Each control carries a ring under the same object name, so the search has to start at the
// control itself; from the page it could return a neighbour's ring.
QQuickItem* keyboardRingOf(QQuickItem* control)
{
    return QmlHarness::find(control, QStringLiteral("focusRing"));
}

// The key goes to the window, not to a chosen item, so whatever holds the focus receives it, as
// with a real keyboard. Settling afterwards lets focus and bindings catch up before the caller
// reads them.
void keyboardPress(QmlHarness& h, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(&h.window(), key, mods);
    h.settle();
}

}  // namespace

// Each action appends one entry ending in ";" to the page's log, so the log records both that a
// control acted and in which order.
TEST(KeyboardControls, TabStopsOnEveryActingControlWithARingAndSpaceOrEnterActs)
{
    DesignFixture fixture;
    QmlHarness h;
    // "inert" has no action and stands between "go" and "sw", so the second Tab has to pass over
    // it. The switch starts false and the radio's value 2 differs from its group's 1, so acting on
    // either one reports a change.
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Rectangle {
    color: Ko.bg
    property string log: ""
    Column {
        x: 20; y: 20; spacing: 14
        CasoruButton { objectName: "go"; label: "Go"; action: function () { log += "go" + ";" } }
        CasoruButton { objectName: "inert"; label: "Inert" }
        CasoruSwitch { objectName: "sw"; value: false; changeAction: function (v) { log += "sw " + v + ";" } }
        CasoruIconButton { objectName: "icon"; icon: "assets/icons/ui/plus.svg"; action: function () { log += "icon" + ";" } }
        CasoruChip { objectName: "chip"; label: "Chip"; action: function () { log += "chip" + ";" } }
        CasoruRadio { objectName: "radio"; value: 2; groupValue: 1; changeAction: function (v) { log += "radio " + v + ";" } }
        CasoruSettingsRow { objectName: "row"; width: 300; title: "Row"; action: function () { log += "row" + ";" } }
        KoSurface { objectName: "card"; width: 200; height: 60; action: function () { log += "card" + ";" } }
    }
}
)",
                              {420, 620});
    ASSERT_TRUE(page);
    // The page itself takes the focus first, so the first Tab enters the chain at its start and
    // the loop's index matches the stop.
    h.window().requestActivate();
    page->forceActiveFocus();
    h.settle();
    // This is the column's order without "inert". The two arrays run in parallel: entry i of the
    // second is what stop i must log.
    const char* order[] = {"go", "sw", "icon", "chip", "radio", "row", "card"};
    const char* acted[] = {"go", "sw true", "icon", "chip", "radio 2", "row", "card"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(order[i]);
        keyboardPress(h, Qt::Key_Tab);
        QQuickItem* control = QmlHarness::find(page, QString::fromLatin1(order[i]));
        ASSERT_NE(control, nullptr);
        QQuickItem* focused = h.window().activeFocusItem();
        ASSERT_NE(focused, nullptr);
        // The focus sits on a direct child of the control, which is why the parent is compared.
        EXPECT_EQ(focused->parentItem(), control) << focused->objectName().toStdString();
        ASSERT_NE(keyboardRingOf(control), nullptr);
        EXPECT_TRUE(keyboardRingOf(control)->isVisible());
        if (i == 0)
            h.saveScreenshot(QStringLiteral("keyboard_button_ring_tidal_light"));
        // Even stops get Space and odd ones Return: "go", "icon", "radio" and "card" act on Space,
        // "sw", "chip" and "row" on Return.
        keyboardPress(h, i % 2 ? Qt::Key_Return : Qt::Key_Space);
        // After stop 1 the log is "go;sw true;", and its part 1 is "sw true". A control that acts
        // twice shifts the later entries and fails there; one that does not act leaves an empty
        // string, not an index out of range.
        EXPECT_EQ(page->property("log").toString().split(QLatin1Char(';')).value(i), QString::fromLatin1(acted[i]));
    }
    // Only the focused control shows its ring; the disabled button is never a stop.
    EXPECT_FALSE(keyboardRingOf(QmlHarness::find(page, "go"))->isVisible());
    // An eighth Tab leaves "card", the last stop, and comes round to "go". The focus stays there
    // for the next screenshot.
    keyboardPress(h, Qt::Key_Tab);
    EXPECT_EQ(h.window().activeFocusItem()->parentItem(), QmlHarness::find(page, "go"));
    DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark);
    h.settle();
    h.saveScreenshot(QStringLiteral("keyboard_button_ring_horizon_dark"));
    // A click does not take the keyboard, so no ring shows after it.
    h.tap(QmlHarness::find(page, "chip"));
    EXPECT_FALSE(keyboardRingOf(QmlHarness::find(page, "chip"))->isVisible());
}

// "done" counts dialogs that closed, "confirmed" counts runs of the confirm callback. Neither is
// reset between the three rounds, so the expected numbers build on each other.
TEST(KeyboardControls, AConfirmationDialogConfirmsOnEnterAndClosesOnEscape)
{
    DesignFixture fixture;
    QmlHarness h;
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
    h.window().requestActivate();
    QMetaObject::invokeMethod(page, "ask");
    h.settle();
    ASSERT_TRUE(keyboardOverlayFind(h, "dialogTitle"));
    // No Tab comes before this Return, so it tests what Enter does in a dialog that has just
    // opened.
    keyboardPress(h, Qt::Key_Return);
    EXPECT_EQ(page->property("confirmed").toInt(), 1);
    EXPECT_EQ(page->property("done").toInt(), 1);

    QMetaObject::invokeMethod(page, "ask");
    h.settle();
    keyboardPress(h, Qt::Key_Escape);
    // Escape closes without confirming: "done" moves to 2 while "confirmed" stays at 1.
    EXPECT_EQ(page->property("confirmed").toInt(), 1);
    EXPECT_EQ(page->property("done").toInt(), 2);

    // Tab to Cancel, then Enter: Cancel's, not the dialog's.
    QMetaObject::invokeMethod(page, "ask");
    h.settle();
    keyboardPress(h, Qt::Key_Tab);
    // An assertion that stops the test, because Return on any other item would make the counts
    // below meaningless.
    ASSERT_EQ(h.window().activeFocusItem()->parentItem(), keyboardOverlayFind(h, "dialogCancel"));
    keyboardPress(h, Qt::Key_Return);
    // Were the dialog to take this Return as well, "confirmed" would become 2.
    EXPECT_EQ(page->property("confirmed").toInt(), 1);
    EXPECT_EQ(page->property("done").toInt(), 3);
}

// The steps share one open picker and depend on their order: the hours go from 8 to 9 by the
// wheel, to 10 by the click and back to 9 by the Up key.
TEST(KeyboardControls, TheTimePickerTakesClicksTheWheelAndArrowKeys)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Rectangle {
    id: host
    color: Ko.bg
    property string chosen: ""
    function start() { picker.pick(8, 30) }
    CasoruTimePicker { id: picker; onPicked: function (hh, mm) { host.chosen = hh + ":" + mm } }
}
)",
                              {480, 480});
    ASSERT_TRUE(page);
    h.window().requestActivate();
    QMetaObject::invokeMethod(page, "start");
    h.settle();
    QQuickItem* hours = keyboardOverlayFind(h, "timePickerHours");
    QQuickItem* minutes = keyboardOverlayFind(h, "timePickerMinutes");
    ASSERT_TRUE(hours && minutes);
    ASSERT_EQ(hours->property("currentIndex").toInt(), 8);

    // The wheel: one step a notch, down turns forward.
    const QPointF centre = hours->mapToScene(QPointF(hours->width() / 2, hours->height() / 2));
    // Qt counts a wheel's angle in eighths of a degree, so 120 is one usual notch of 15 degrees,
    // and the minus sign means down.
    QWheelEvent down(centre, centre, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&h.window(), &down);
    h.settle();
    EXPECT_EQ(hours->property("currentIndex").toInt(), 9);

    // A click on the number below the middle one picks it.
    const qreal row = hours->height() / 5;
    // A row is a fifth of the wheel's height. With 9 in the middle, a click one row below the
    // centre lands on 10.
    QTest::mouseClick(&h.window(), Qt::LeftButton, Qt::NoModifier, (centre + QPointF(0, row)).toPoint());
    h.settle();
    EXPECT_EQ(hours->property("currentIndex").toInt(), 10);

    // The keyboard: Tab into the hours, the arrows turn (and wrap round).
    hours->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    EXPECT_TRUE(keyboardRingOf(hours)->isVisible());
    h.saveScreenshot(QStringLiteral("keyboard_time_picker_tidal_light"));
    keyboardPress(h, Qt::Key_Up);
    EXPECT_EQ(hours->property("currentIndex").toInt(), 9);
    keyboardPress(h, Qt::Key_Tab);
    EXPECT_TRUE(minutes->hasActiveFocus());
    keyboardPress(h, Qt::Key_Down);
    EXPECT_EQ(minutes->property("currentIndex").toInt(), 31);
    // Jumps to the last minute so that a single Down shows the wrap from 59 to 0.
    minutes->setProperty("currentIndex", 59);
    keyboardPress(h, Qt::Key_Down);
    EXPECT_EQ(minutes->property("currentIndex").toInt(), 0);
    DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark);
    h.settle();
    h.saveScreenshot(QStringLiteral("keyboard_time_picker_horizon_dark"));
    h.tap(keyboardOverlayFind(h, "timePickerOk"));
    // The two numbers are joined without padding, so nine o'clock reads "9:0": the hour left by
    // the Up key and the minute left by the wrap.
    EXPECT_EQ(page->property("chosen").toString(), QStringLiteral("9:0"));
}
