import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Templates as T
import Casoru.Ui

// A modal picker of a local moment: a day from a month grid (today up to
// 3650 days ahead), then an hour and a minute.
//
//   CasoruDateTimePicker {
//       id: picker
//       onPicked: function (moment) { state.chosenTime = moment }
//   }
//   picker.pick(state.chosenTime)
T.Popup {
    id: picker
    readonly property alias pickerState: st
    signal picked(date moment)
    signal cancelled()

    function pick(initial) {
        st.begin(initial)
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
    objectName: "dateTimePicker"

    onClosed: st.cancel()

    DateTimePickerState {
        id: st
        onPicked: function (moment) {
            picker.picked(moment)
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

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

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
        Glyph { anchors.centerIn: parent; text: arrow.glyph; color: Ko.text }
        HoverHandler { id: arrowHover }
        CasoruTap { onTapped: arrow.activated() }
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: content
        spacing: 14

        Text {
            objectName: "pickerHeading"
            width: parent.width
            text: st.step === DateTimePickerState.TimeStep ? st.selectedText : "Pick a day"
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Ko.text
        }

        // --- the day ------------------------------------------------------
        Column {
            id: dateStep
            objectName: "pickerDateStep"
            visible: st.step !== DateTimePickerState.TimeStep
            width: parent.width
            spacing: 8

            Item {
                width: parent.width
                height: 40
                MonthArrow {
                    objectName: "pickerPrevMonth"
                    anchors.left: parent.left
                    glyph: "chevron_left"
                    enabled: st.canGoBack
                    onActivated: st.previousMonth()
                }
                Text {
                    objectName: "pickerMonthTitle"
                    anchors.centerIn: parent
                    text: st.monthTitle
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                MonthArrow {
                    objectName: "pickerNextMonth"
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
                objectName: "pickerMonthGrid"
                width: parent.width
                month: st.month
                year: st.year
                // qmllint: this Qt ships no description of QLocale.
                locale: Qt.locale("en_GB") // qmllint disable type
                spacing: 2
                delegate: Item {
                    id: day
                    required property var model
                    readonly property date when: model.date
                    readonly property bool inMonth: model.month === grid.month
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    readonly property bool allowed: st.isSelectable(when) // qmllint disable unqualified
                    readonly property bool chosen: st.selectedKey === Qt.formatDate(when, "yyyy-MM-dd") // qmllint disable unqualified
                    objectName: "pickerDay:" + Qt.formatDate(when, "yyyy-MM-dd")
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
                    CasoruTap {
                        enabled: day.inMonth && day.allowed
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onTapped: st.selectDay(day.when) // qmllint disable unqualified
                    }
                }
            }
        }

        // --- the time -----------------------------------------------------
        Row {
            id: timeStep
            objectName: "pickerTimeStep"
            visible: st.step === DateTimePickerState.TimeStep
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            // A column of numbers that snaps its middle row; that row is the value.
            component Wheel: Item {
                id: wheel
                property int value: 0
                property alias model: list.model
                property alias currentIndex: list.currentIndex
                signal chosen(int v)
                readonly property real rowHeight: 36
                width: 72
                height: rowHeight * 5
                activeFocusOnTab: true
                function turn(step) {
                    list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
                }
                Keys.onUpPressed: wheel.turn(-1)
                Keys.onDownPressed: wheel.turn(1)
                Rectangle {
                    anchors.fill: parent
                    color: Ko.surfaceAlt
                    radius: Ko.s.controlRadius
                    border.color: Ko.border
                    border.width: Ko.s.borderWidth
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    height: wheel.rowHeight
                    radius: Ko.s.controlRadius
                    color: Ko.primarySoft
                }
                ListView {
                    id: list
                    anchors.fill: parent
                    clip: true
                    highlightRangeMode: ListView.StrictlyEnforceRange
                    preferredHighlightBegin: (height - wheel.rowHeight) / 2
                    preferredHighlightEnd: (height + wheel.rowHeight) / 2
                    snapMode: ListView.SnapToItem
                    highlightMoveDuration: CasoruTheme.reduceMotion ? 0 : 150
                    // The view's own highlight is invisible: growing it to a
                    // row's width would only draw frames.
                    highlightResizeDuration: 0
                    currentIndex: wheel.value
                    onCurrentIndexChanged: if (currentIndex >= 0 && currentIndex !== wheel.value) wheel.chosen(currentIndex)
                    delegate: Text {
                        required property int index
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: list.width // qmllint disable unqualified
                        height: wheel.rowHeight // qmllint disable unqualified
                        text: String(index).padStart(2, "0")
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: Ko.bodyFont
                        font.pixelSize: 20
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        font.weight: index === list.currentIndex ? Font.Bold : Font.Normal // qmllint disable unqualified
                        color: index === list.currentIndex ? Ko.primary : Ko.textMuted // qmllint disable unqualified
                        CasoruTap { onTapped: list.currentIndex = parent.index } // qmllint disable unqualified
                    }
                }
                WheelHandler {
                    target: null
                    onWheel: function (event) { wheel.turn(event.angleDelta.y > 0 ? -1 : 1) }
                }
                Rectangle {
                    objectName: "focusRing"
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: Ko.s.controlRadius + 3
                    color: "transparent"
                    border.width: 2
                    border.color: Ko.primary
                    visible: wheel.activeFocus
                }
            }

            Wheel {
                objectName: "pickerHour"
                model: 24
                value: st.hour
                onChosen: function (v) { st.hour = v }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: ":"
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 24
                font.weight: Font.Bold
                color: Ko.text
            }
            Wheel {
                objectName: "pickerMinute"
                model: 60
                value: st.minute
                onChosen: function (v) { st.minute = v }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 10
            CasoruButton {
                objectName: "pickerCancel"
                label: "Cancel"
                variant: "ghost"
                size: "sm"
                action: function () { st.cancel() }
            }
            CasoruButton {
                objectName: "pickerConfirm"
                label: st.step === DateTimePickerState.TimeStep ? "OK" : "Next"
                size: "sm"
                action: function () {
                    if (st.step === DateTimePickerState.TimeStep)
                        st.confirmTime()
                    else
                        st.confirmDay()
                }
            }
        }
    }
}
