// Input controls: the one-time-code field's focus, paste and completion
// rules, text-field notes, and the choice controls' tap rules.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest/QTest>

#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_input.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The editors share one object name, so the numbered box is found first and the editor is then
// searched inside it.
QQuickItem* box(QQuickItem* field, int i)
{
    return QmlHarness::find(QmlHarness::find(field, QStringLiteral("otpBox%1").arg(i)), "otpInput");
}

// Returns the index of the box with the keyboard focus, 0 to 5, or -1 when none of them has it.
int focusedBox(QQuickItem* field)
{
    for (int i = 0; i < 6; ++i) {
        if (box(field, i)->hasActiveFocus())
            return i;
    }
    return -1;
}

// Each completion appends its code to the page's list, so a test can see how often the field
// completed and not just the last code.
const QByteArray kOtp = R"(
import QtQuick
import Casoru.Ui
Rectangle {
    color: Ko.bg
    property var codes: []
    CasoruOtpField {
        objectName: "otp"
        x: 16; y: 16
        completeAction: function (code) { codes = codes.concat([code]) }
    }
}
)";

QStringList codes(QQuickItem* page)
{
    return page->property("codes").toStringList();
}

}  // namespace

// Typing walks the focus from box to box, and the code is handed over when the sixth digit
// arrives, not before.
TEST(CasoruOtpField, TypingMovesFocusAndCompletesOnce)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(kOtp, {420, 100});
    ASSERT_TRUE(page);
    QQuickItem* otp = QmlHarness::find(page, "otp");
    EXPECT_EQ(focusedBox(otp), -1);  // no box takes the focus by itself

    h.tap(box(otp, 0));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(focusedBox(otp), i);
        // The key codes of the digits are consecutive, so adding 0 to 5 to the key for 1 types
        // 123456.
        QTest::keyClick(&h.window(), static_cast<Qt::Key>(Qt::Key_1 + i));
        // The focus has to settle before the next round checks which box holds it.
        h.settle();
    }
    // There is no box after the sixth, so the focus stays there instead of leaving the field or
    // wrapping round.
    EXPECT_EQ(focusedBox(otp), 5);
    EXPECT_EQ(codes(page), QStringList{"123456"});
    h.saveScreenshot("otp_filled");

    // Changing a digit while all six are filled completes again.
    h.tap(box(otp, 2));
    QTest::keyClick(&h.window(), Qt::Key_9);
    h.settle();
    // The 9 replaces the 3 in the third box instead of being added to it, which turns 123456 into
    // 129456. The first code stays in the list because completions are appended.
    EXPECT_EQ(codes(page), (QStringList{"123456", "129456"}));
    // The focus moves on after a replaced digit too, although the next box is already filled.
    EXPECT_EQ(focusedBox(otp), 3);
}

TEST(CasoruOtpField, BackspaceLettersAndPaste)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(kOtp, {420, 100});
    ASSERT_TRUE(page);
    QQuickItem* otp = QmlHarness::find(page, "otp");
    h.tap(box(otp, 0));
    QTest::keyClick(&h.window(), Qt::Key_4);
    QTest::keyClick(&h.window(), Qt::Key_A);  // a letter in box 1: dropped
    h.settle();
    EXPECT_EQ(box(otp, 1)->property("text").toString(), QString());
    // The 4 moved the focus to box 1; the rejected letter must not move it further.
    EXPECT_EQ(focusedBox(otp), 1);

    // Backspace in an empty box: nothing changes, the focus stays.
    QTest::keyClick(&h.window(), Qt::Key_Backspace);
    h.settle();
    EXPECT_EQ(focusedBox(otp), 1);
    // The digit before must survive: a backspace in an empty box does not reach back into its
    // neighbour.
    EXPECT_EQ(box(otp, 0)->property("text").toString(), QStringLiteral("4"));

    // Backspace on a digit empties it and steps back.
    QTest::keyClick(&h.window(), Qt::Key_7);
    h.settle();
    EXPECT_EQ(focusedBox(otp), 2);
    // Typing the 7 moved the focus on to box 2, so box 1 is tapped again to have the backspace act
    // on a filled box.
    h.tap(box(otp, 1));
    QTest::keyClick(&h.window(), Qt::Key_Backspace);
    h.settle();
    EXPECT_EQ(box(otp, 1)->property("text").toString(), QString());
    EXPECT_EQ(focusedBox(otp), 0);

    // Pasting several digits leaves only the first, in that box alone.
    h.tap(box(otp, 3));
    // The paste goes through the application's clipboard and a real Ctrl+V, so it takes the same
    // way as a user's paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("123"));
    QTest::keyClick(&h.window(), Qt::Key_V, Qt::ControlModifier);
    h.settle();
    EXPECT_EQ(box(otp, 3)->property("text").toString(), QStringLiteral("1"));
    EXPECT_EQ(box(otp, 4)->property("text").toString(), QString());
    // At this point box 0 holds 4 and box 3 holds 1. The code is incomplete, so nothing may have
    // been handed over.
    EXPECT_TRUE(codes(page).isEmpty());
}

TEST(CasoruTextField, ErrorWinsOverHelpAndObscuredIsOneLine)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Column {
    spacing: 10
    CasoruTextField { objectName: "both"; label: "E-mail"; helpText: "We never share it"; errorText: "Enter a valid e-mail" }
    CasoruTextField { objectName: "help"; helpText: "We never share it" }
    CasoruTextField { objectName: "secret"; obscure: true; maxLines: 3; text: "hunter2" }
    CasoruTextField { objectName: "notes"; maxLines: 3 }
    CasoruTextField { objectName: "one" }
}
)",
                              {320, 520});
    ASSERT_TRUE(page);
    const CasoruColors c = CasoruTokens::colors(CasoruPalette::tidal, Brightness::light);
    QQuickItem* both = QmlHarness::find(page, "both");
    QQuickItem* note = QmlHarness::find(both, "fieldNote");
    // Help and error share one note item, so the error does not appear beside the help text but
    // takes its place.
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("Enter a valid e-mail"));
    EXPECT_EQ(note->property("color").value<QColor>(), c.danger());
    EXPECT_EQ(both->property("borderColor").value<QColor>(), c.danger());
    h.tap(QmlHarness::find(both, "fieldBox"));
    EXPECT_EQ(both->property("borderColor").value<QColor>(), c.danger());  // focused too
    // Focus still shows on a field with an error, through the border's width, while its colour
    // stays the error's.
    EXPECT_EQ(both->property("borderWidth").toReal(), 2);

    QQuickItem* help = QmlHarness::find(page, "help");
    EXPECT_EQ(QmlHarness::find(help, "fieldNote")->property("color").value<QColor>(), c.textMuted());
    EXPECT_EQ(help->property("borderColor").value<QColor>(), c.borderStrong());

    // The height of a plain field is measured and used as the yardstick, so the checks do not
    // depend on an exact pixel height.
    const qreal oneLine = QmlHarness::find(QmlHarness::find(page, "one"), "fieldBox")->height();
    // Obscuring wins over maxLines: a secret field asking for three lines is still as high as a
    // plain one.
    EXPECT_EQ(QmlHarness::find(QmlHarness::find(page, "secret"), "fieldBox")->height(), oneLine);
    EXPECT_GT(QmlHarness::find(QmlHarness::find(page, "notes"), "fieldBox")->height(), 2 * oneLine - 28);
    QQuickItem* secret = QmlHarness::find(QmlHarness::find(page, "secret"), "fieldInput");
    // "hunter2" has seven characters, so seven bullets are shown. displayText is what the input
    // paints; its text property would give the real characters.
    EXPECT_EQ(secret->property("displayText").toString(), QString(7, QChar(0x2022)));
    h.saveScreenshot("text_fields");
}

// The form keeps its values in page properties: each field shows one through text and writes it
// back through changeAction. Both directions are tested, and then the order in which Tab walks the
// fields.
TEST(CasoruTextField, FollowsTheScreensTextBothWaysAndTheKeysWalkTheForm)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Column {
    spacing: 10
    property string email: ""
    property string password: ""
    property string notes: ""
    property int submits: 0
    CasoruTextField {
        objectName: "email"; focus: true
        text: email; changeAction: function (t) { email = t }
        submitAction: function () { submits += 1 }
    }
    CasoruTextField {
        objectName: "password"; obscure: true
        text: password; changeAction: function (t) { password = t }
        submitAction: function () { submits += 1 }
    }
    CasoruTextField { objectName: "notes"; maxLines: 3; text: notes; changeAction: function (t) { notes = t } }
}
)",
                              {320, 420});
    ASSERT_TRUE(page);
    // The three fields use the same name for their inner editor, so the field is found first and
    // the editor inside it.
    auto editorOf = [&](const char* name) { return QmlHarness::find(QmlHarness::find(page, name), "fieldInput"); };
    // The field marked for it has the keyboard as soon as the form shows.
    ASSERT_TRUE(editorOf("email")->hasActiveFocus());

    // No target item is given, so the text goes to whichever editor holds the focus; the checks
    // below therefore also test where the focus is.
    h.type(nullptr, "a@b.c");
    QTest::keyClick(&h.window(), Qt::Key_Tab);
    EXPECT_TRUE(editorOf("password")->hasActiveFocus());
    h.type(nullptr, "pw");
    QTest::keyClick(&h.window(), Qt::Key_Return);
    EXPECT_EQ(page->property("email").toString(), "a@b.c");  // no tab character in it
    EXPECT_EQ(page->property("password").toString(), "pw");
    // Return in the password field submitted once, and moving on with Tab did not count as a
    // submit.
    EXPECT_EQ(page->property("submits").toInt(), 1);

    // The screen clears its form: the typed fields follow.
    page->setProperty("email", QString());
    // Both fields have been typed into by now; an editor that stopped following its property after
    // the first key would keep the old text.
    page->setProperty("password", QString());
    h.settle();
    EXPECT_EQ(editorOf("email")->property("text").toString(), "");
    EXPECT_EQ(editorOf("password")->property("text").toString(), "");
    // ...and later typing still reaches the screen.
    h.type(nullptr, "new");
    // The password field kept the focus through the clearing, so the new text lands there and must
    // come back to the page.
    EXPECT_EQ(page->property("password").toString(), "new");

    // A multi-line field takes Return as a new line and Tab as a move.
    QTest::keyClick(&h.window(), Qt::Key_Tab);
    ASSERT_TRUE(editorOf("notes")->hasActiveFocus());
    h.type(nullptr, "one");
    QTest::keyClick(&h.window(), Qt::Key_Return);
    h.type(nullptr, "two");
    QTest::keyClick(&h.window(), Qt::Key_Tab);
    // The line break comes from Return, and the closing Tab left no character behind.
    EXPECT_EQ(page->property("notes").toString(), "one\ntwo");
    // Still one submit: Return in the multi-line field must not send the form.
    EXPECT_EQ(page->property("submits").toInt(), 1);
    // Qt reports Shift+Tab as a key of its own, Backtab. The first step back returns to the notes
    // and the second reaches the password.
    QTest::keyClick(&h.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(editorOf("notes")->hasActiveFocus());
    QTest::keyClick(&h.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(editorOf("password")->hasActiveFocus());
}

// A read-only field is still a control: a tap or Space runs its tapAction, while typed characters
// leave its text alone.
TEST(CasoruTextField, AReadOnlyFieldTakesNoTypingAndOpensItsPicker)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Column {
    spacing: 10
    property int opens: 0
    CasoruTextField { objectName: "name"; focus: true }
    CasoruTextField {
        objectName: "from"; label: "From"; text: "2026-03-01 09:00"; readOnly: true
        tapAction: function () { opens += 1 }
    }
}
)",
                              {320, 220});
    ASSERT_TRUE(page);
    QQuickItem* from = QmlHarness::find(page, "from");
    tapItem(&h.window(), QmlHarness::find(from, "fieldBox"));
    EXPECT_EQ(page->property("opens").toInt(), 1);
    // Typed straight after the tap, when the field might have taken the focus; the shown date must
    // not change.
    h.type(nullptr, "x");
    EXPECT_EQ(QmlHarness::find(from, "fieldInput")->property("text").toString(), "2026-03-01 09:00");

    // With the keyboard: Tab from the field before lands on it, Space opens it.
    QmlHarness::find(QmlHarness::find(page, "name"), "fieldInput")->forceActiveFocus();
    QTest::keyClick(&h.window(), Qt::Key_Tab);
    QTest::keyClick(&h.window(), Qt::Key_Space);
    // The count goes from 1 to 2, so Space ran the action exactly once more and Tab alone did not
    // run it.
    EXPECT_EQ(page->property("opens").toInt(), 2);
    h.type(nullptr, "y");
    // The field's own property is read this time, not the editor's text, so a change on either
    // level would be noticed.
    EXPECT_EQ(from->property("text").toString(), "2026-03-01 09:00");
}

// Radio and segments report a tap even on the choice that is already selected, while a switch
// without an action does not move.
TEST(ChoiceControls, ReTapsAndActionlessSwitch)
{
    DesignFixture fixture;
    QmlHarness h;
    QQuickItem* page = h.show(R"(
import QtQuick
import Casoru.Ui
Column {
    spacing: 12
    property var calls: []
    property bool on: false
    CasoruRadio { objectName: "radioA"; value: "a"; groupValue: "a"; changeAction: function (v) { calls = calls.concat(["radio:" + v]) } }
    CasoruSegmented {
        objectName: "seg"
        selected: 2
        options: [{ value: 1, label: "Day" }, { value: 2, label: "Week" }, { value: 3, label: "Month" }]
        changeAction: function (v) { calls = calls.concat(["seg:" + v]) }
    }
    CasoruSwitch { objectName: "sw"; value: on; changeAction: function (v) { on = v } }
    CasoruSwitch { objectName: "inert"; value: false }
    CasoruDropdown {
        objectName: "dd"
        items: ["cool", "heat", "fan"]
        itemLabel: function (i) { return i === "heat" ? "Heating" : undefined }
        changeAction: function (v) { calls = calls.concat(["dd:" + v]) }
    }
}
)",
                              {320, 400});
    ASSERT_TRUE(page);
    h.tap(QmlHarness::find(page, "radioA"));
    // Segments are numbered from zero but carry their own values: segment1 holds 2, the one
    // already selected, and segment0 holds 1.
    h.tap(QmlHarness::find(QmlHarness::find(page, "seg"), "segment1"));
    h.tap(QmlHarness::find(QmlHarness::find(page, "seg"), "segment0"));
    // The list keeps the order of the taps, so a missing or doubled report would show up here.
    EXPECT_EQ(page->property("calls").toStringList(), (QStringList{"radio:a", "seg:2", "seg:1"}));
    // The action only notes the call and leaves groupValue alone, so the radio stays selected
    // after being tapped again.
    EXPECT_TRUE(QmlHarness::find(page, "radioA")->property("selected").toBool());

    h.tap(QmlHarness::find(page, "sw"));
    // The switch shows the page's property and its action writes the new value there.
    EXPECT_TRUE(page->property("on").toBool());
    QQuickItem* inert = QmlHarness::find(page, "inert");
    // The thumb's place is noted before the tap, so the check finds a switch that slides on screen
    // while its value stays false.
    const qreal thumbX = QmlHarness::find(inert, "switchThumb")->x();
    h.tap(inert);
    EXPECT_FALSE(inert->property("value").toBool());
    EXPECT_EQ(QmlHarness::find(inert, "switchThumb")->x(), thumbX);

    QQuickItem* dd = QmlHarness::find(page, "dd");
    EXPECT_EQ(QmlHarness::find(dd, "dropdownValue")->property("text").toString(), QString());  // no value
    // Functions declared in QML without types take and return QVariant, so the result and the
    // arguments are wrapped that way for the call.
    QVariant label;
    // The label function returns undefined for "fan", and the dropdown must then fall back to the
    // item itself.
    QMetaObject::invokeMethod(dd, "textOf", Q_RETURN_ARG(QVariant, label), Q_ARG(QVariant, QStringLiteral("fan")));
    EXPECT_EQ(label.toString(), QStringLiteral("fan"));  // the function answered nothing
    QMetaObject::invokeMethod(dd, "textOf", Q_RETURN_ARG(QVariant, label), Q_ARG(QVariant, QStringLiteral("heat")));
    EXPECT_EQ(label.toString(), QStringLiteral("Heating"));
    // choose takes an index: 2 is the third item, and the action receives the item "fan", not its
    // position.
    QMetaObject::invokeMethod(dd, "choose", Q_ARG(QVariant, 2));
    EXPECT_EQ(page->property("calls").toStringList().last(), QStringLiteral("dd:fan"));
    h.saveScreenshot("choice_controls");
}
