import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Templates as T
import Casoru.Ui

// A modal picker of one day from a month grid, offering only the days from
// firstDay to lastDay. Days are "yyyy-MM-dd" texts both ways.
//
//   CasoruDatePicker {
//       id: picker
//       onPicked: function (day) { range.pickFrom(day) }
//   }
//   picker.pick(range.fromDay, range.firstPickDay(), range.lastPickDay())
T.Popup {
    id: picker
    readonly property alias pickerState: st
    property string heading: "Pick a day"
    signal picked(string day)
    signal cancelled()

    function pick(initial, firstDay, lastDay) {
        st.begin(initial, firstDay, lastDay)
        open()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 20
    width: 340
    implicitHeight: content.implicitHeight + topPadding + bottomPadding
    objectName: "datePicker"

    onClosed: st.cancel()

    DatePickerState {
        id: st
        onPicked: function (day) {
            picker.picked(day)
            picker.close()
        }
        onCancelled: {
            picker.cancelled()
            picker.close()
        }
    }

    background: Rectangle {
        color: Ko.surface
        radius: Ko.s.cardRadius + 4
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    component MonthArrow: Item {
        id: arrow
        property string glyph: ""
        signal activated()
        width: 40
        height: 40
        opacity: enabled ? 1 : 0.35
        Rectangle {
            anchors.fill: parent
            radius: Ko.s.pill || Ko.s.roundIcons ? 20 : Ko.s.controlRadius
            color: arrowHover.hovered && arrow.enabled ? Ko.primarySoft : "transparent"
        }
        Text {
            anchors.centerIn: parent
            text: arrow.glyph
            textFormat: Text.PlainText
            font.family: "Material Icons"
            font.pixelSize: 22
            color: Ko.text
        }
        HoverHandler { id: arrowHover }
        TapHandler { onTapped: arrow.activated() }
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: content
        spacing: 14

        Text {
            objectName: "datePickerHeading"
            width: parent.width
            text: picker.heading
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Ko.text
        }
        Text {
            objectName: "datePickerSelected"
            width: parent.width
            text: st.selectedText
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.textMuted
        }

        Item {
            width: parent.width
            height: 40
            MonthArrow {
                objectName: "datePickerPrevMonth"
                anchors.left: parent.left
                glyph: "chevron_left"
                enabled: st.canGoBack
                onActivated: st.previousMonth()
            }
            Text {
                objectName: "datePickerMonthTitle"
                anchors.centerIn: parent
                text: st.monthTitle
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Ko.text
            }
            MonthArrow {
                objectName: "datePickerNextMonth"
                anchors.right: parent.right
                glyph: "chevron_right"
                enabled: st.canGoForward
                onActivated: st.nextMonth()
            }
        }

        QQC.DayOfWeekRow {
            width: parent.width
            // qmllint: this Qt ships no description of QLocale.
            // qmllint: this Qt ships no description of the type.
            locale: grid.locale // qmllint disable type
            delegate: Text {
                required property string shortName
                text: shortName
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.family: Ko.bodyFont
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Ko.textMuted
            }
        }

        QQC.MonthGrid {
            id: grid
            objectName: "datePickerMonthGrid"
            width: parent.width
            month: st.month
            year: st.year
            // qmllint: this Qt ships no description of QLocale.
            locale: Qt.locale("en_GB") // qmllint disable type
            spacing: 2
            delegate: Item {
                id: day
                required property var model
                // From the grid's own fields, not its Date, so no zone moves the day.
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                readonly property string key: st.keyOf(model.year, model.month + 1, model.day) // qmllint disable unqualified
                readonly property bool inMonth: model.month === grid.month
                // Names the limits, so a new pick's limits redraw the day.
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                readonly property bool allowed: st.firstDay !== "?" && st.lastDay !== "?" && st.isSelectable(key) // qmllint disable unqualified
                readonly property bool chosen: st.selectedDay === key // qmllint disable unqualified
                objectName: "datePickerDay:" + key
                implicitWidth: 40
                implicitHeight: 38
                opacity: inMonth ? 1 : 0
                Rectangle {
                    anchors.centerIn: parent
                    width: 36; height: 36
                    radius: Ko.s.pill || Ko.s.roundIcons ? 18 : Ko.s.controlRadius
                    color: day.chosen ? Ko.primary : hover.hovered && day.allowed ? Ko.primarySoft : "transparent"
                    border.color: day.model.today && !day.chosen ? Ko.primary : "transparent"
                    border.width: 1
                }
                Text {
                    anchors.centerIn: parent
                    text: day.model.day
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: day.chosen ? Font.Bold : Font.Normal
                    color: day.chosen ? Ko.onPrimary : day.allowed ? Ko.text : Ko.alpha(Ko.textMuted, 0.45)
                }
                HoverHandler { id: hover; enabled: day.inMonth && day.allowed }
                TapHandler {
                    enabled: day.inMonth && day.allowed
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    onTapped: st.selectDay(day.key) // qmllint disable unqualified
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 10
            CasoruButton {
                objectName: "datePickerCancel"
                label: "Cancel"
                variant: "ghost"
                size: "sm"
                action: function () { st.cancel() }
            }
            CasoruButton {
                objectName: "datePickerConfirm"
                label: "OK"
                size: "sm"
                action: function () { st.confirm() }
            }
        }
    }
}
