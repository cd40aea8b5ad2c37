import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Casoru.Ui

// A time-of-day picker: two wheels (hours 0–23, minutes 0–59), Cancel and
// OK. OK emits picked(hour, minute); closing it any other way changes
// nothing.
//
//   CasoruTimePicker { id: picker; onPicked: (h, m) => st.setAddTime(h, m) }
//   picker.pick(8, 30)
T.Popup {
    id: picker
    property int hour: 0
    property int minute: 0
    signal picked(int hour, int minute)

    function pick(h, m) {
        hour = h
        minute = m
        open()
    }
    // The wheels settle their index when they are first shown; they are set after that.
    onOpened: {
        hours.currentIndex = picker.hour
        minutes.currentIndex = picker.minute
    }

    objectName: "timePicker"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 20
    implicitWidth: 280
    implicitHeight: content.implicitHeight + topPadding + bottomPadding
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        radius: Ko.s.cardRadius
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }

    // A click on a number picks it, the mouse wheel turns one step, and with
    // the keyboard in it the arrow keys (and Page Up/Down by five) turn it.
    component Wheel: Tumbler {
        id: wheel
        width: 72
        height: 160
        visibleItemCount: 5
        focusPolicy: Qt.StrongFocus
        function turn(step) {
            wheel.currentIndex = ((wheel.currentIndex + step) % wheel.count + wheel.count) % wheel.count
        }
        Keys.onUpPressed: wheel.turn(-1)
        Keys.onDownPressed: wheel.turn(1)
        Keys.onPressed: function (event) {
            if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                wheel.turn(event.key === Qt.Key_PageUp ? -5 : 5)
                event.accepted = true
            }
        }
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            target: null
            onWheel: function (event) {
                if (event.angleDelta.y !== 0)
                    wheel.turn(event.angleDelta.y > 0 ? -1 : 1)
            }
        }
        // The view under the numbers takes the press for its own drag and
        // never lets a number see the click, so one area above them reads
        // clicks (the row clicked, counted from the middle) and drags (a row
        // for every row's height moved) itself; wheel events pass through it.
        MouseArea {
            readonly property real rowHeight: wheel.height / wheel.visibleItemCount
            property real pressY: 0
            property int pressIndex: 0
            property bool dragged: false
            anchors.fill: parent
            z: 2
            onPressed: function (mouse) {
                pressY = mouse.y
                pressIndex = wheel.currentIndex
                dragged = false
            }
            onPositionChanged: function (mouse) {
                const rows = Math.round((pressY - mouse.y) / rowHeight)
                if (rows === 0 && !dragged)
                    return
                dragged = true
                wheel.currentIndex = ((pressIndex + rows) % wheel.count + wheel.count) % wheel.count
            }
            onClicked: function (mouse) {
                if (dragged)
                    return
                const step = Math.round((mouse.y - wheel.height / 2) / rowHeight)
                if (step !== 0)
                    wheel.turn(step)
            }
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: Ko.s.controlRadius + 3
            color: "transparent"
            border.width: 2
            border.color: Ko.primary
            visible: wheel.visualFocus
        }
        delegate: Component {
            Text {
            required property int index
            required property var modelData
            text: String(modelData).padStart(2, "0")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            opacity: 1.0 - Math.abs(Tumbler.displacement) / (wheel.visibleItemCount / 2) // qmllint disable unqualified
            color: index === wheel.currentIndex ? Ko.primary : Ko.text // qmllint disable unqualified
            font.family: Ko.bodyFont
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            font.pixelSize: index === wheel.currentIndex ? 22 : 17 // qmllint disable unqualified
            font.weight: index === wheel.currentIndex ? Font.Bold : Font.Normal // qmllint disable unqualified
            }
        }
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: content
        spacing: 16
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Wheel {
                id: hours
                objectName: "timePickerHours"
                model: 24
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: ":"
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            Wheel {
                id: minutes
                objectName: "timePickerMinutes"
                model: 60
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            CasoruButton {
                objectName: "timePickerCancel"
                label: "Cancel"
                variant: "ghost"
                size: "sm"
                action: function () { picker.close() }
            }
            CasoruButton {
                objectName: "timePickerOk"
                label: "OK"
                size: "sm"
                action: function () {
                    picker.close()
                    picker.picked(hours.currentIndex, minutes.currentIndex)
                }
            }
        }
    }
}
