import QtQuick
import Casoru.Ui
import Casoru.Features

// A telephone keypad: an optional number display, twelve round keys and a
// row with the call key (only when callAction is given) and backspace. Each
// key plays its tone, types itself and goes to digitAction.
Item {
    id: root
    // function (key): after every key press.
    property var digitAction: null
    // function (number): the call key's action; without it there is no call key.
    property var callAction: null
    property bool showNumber: true
    property bool callEnabled: true
    readonly property alias padState: pad
    readonly property string number: pad.number
    readonly property real keySize: 64
    objectName: "CallDialpad"
    implicitWidth: 3 * keySize + 2 * 22
    implicitHeight: column.implicitHeight

    CallDialpadState {
        id: pad
        callEnabled: root.callEnabled
        onDigit: function (key) { if (typeof root.digitAction === "function") root.digitAction(key) }
        onCallRequested: function (number) { if (typeof root.callAction === "function") root.callAction(number) }
    }

    component PadKey: Item {
        id: key
        property string text: ""
        property string icon: ""
        property color fill: Ko.surfaceAlt
        property color ink: Ko.text
        property string accessibleName: ""
        property real size: 64
        signal activated()
        width: size
        height: size
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.onPressAction: if (key.enabled) key.activated()
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: keyTap.pressed && key.enabled ? Qt.darker(key.fill, 1.15) : key.fill
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        Text {
            anchors.centerIn: parent
            visible: key.icon === ""
            text: key.text
            textFormat: Text.PlainText
            color: key.ink
            font.family: Ko.headingFont
            font.pixelSize: 26
            font.weight: Font.DemiBold
        }
        CasoruIcon {
            anchors.centerIn: parent
            visible: key.icon !== ""
            source: key.icon
            size: 26
            color: key.ink
        }
        CasoruTap { id: keyTap; enabled: key.enabled; onTapped: key.activated() }
    }

    Column {
        id: column
        width: parent.width
        spacing: 16
        Rectangle {
            objectName: "dialpadDisplay"
            visible: root.showNumber
            width: parent.width
            height: 56
            radius: Ko.s.controlRadius
            color: Ko.surfaceAlt
            border.color: Ko.border
            border.width: Ko.s.borderWidth
            Text {
                objectName: "dialpadNumber"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideLeft
                text: pad.number === "" ? "Enter number" : pad.number
                textFormat: Text.PlainText
                color: pad.number === "" ? Ko.textMuted : Ko.text
                font.family: Ko.headingFont
                font.pixelSize: pad.number === "" ? 16 : 26
                font.letterSpacing: pad.number === "" ? 0 : 3
            }
        }
        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 3
            columnSpacing: 22
            rowSpacing: 14
            Repeater {
                model: pad.keyList()
                delegate: PadKey {
                    id: digitKey
                    required property string modelData
                    objectName: "dialKey:" + modelData
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    size: root.keySize // qmllint disable unqualified
                    text: modelData
                    accessibleName: "Dial " + modelData
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    onActivated: pad.press(digitKey.modelData) // qmllint disable unqualified
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 22
            PadKey {
                objectName: "dialCall"
                visible: typeof root.callAction === "function"
                enabled: pad.callKeyEnabled
                icon: "assets/icons/call.svg"
                fill: Ko.success
                ink: Ko.onPrimary
                accessibleName: "Call"
                onActivated: pad.call()
            }
            PadKey {
                objectName: "dialBackspace"
                enabled: pad.backspaceEnabled
                icon: "assets/icons/ui/backspace.svg"
                accessibleName: "Backspace"
                onActivated: pad.backspace()
            }
        }
    }
}
