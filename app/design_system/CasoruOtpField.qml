import QtQuick
import Casoru.Ui
// A one-time-code field: `length` boxes of one digit each. Typing moves the
// focus forward, emptying a box moves it back, and a full code calls
// completeAction(code), again after every change while all boxes are full.
// Give the field a new instance for a fresh, empty code.
Row {
    id: root
    property int length: 6
    property var completeAction: null
    readonly property string code: {
        let c = ""
        for (let i = 0; i < boxes.count; ++i) {
            const b = boxes.itemAt(i)
            c += b ? b.text : ""
        }
        return c
    }
    function box(i) { return boxes.itemAt(i) }

    spacing: 8

    function changed(i) {
        const b = boxes.itemAt(i)
        // qmllint: the item is one this file builds, which the toolkit's lookup types as a plain Item.
        if (b.text.length === 1 && i < root.length - 1) // qmllint disable type
            boxes.itemAt(i + 1).forceActiveFocus()
        else if (b.text.length === 0 && i > 0)
            boxes.itemAt(i - 1).forceActiveFocus()
        let joined = ""
        for (let k = 0; k < boxes.count; ++k)
            joined += boxes.itemAt(k).text
        if (joined.length === root.length && typeof root.completeAction === "function")
            root.completeAction(joined)
    }

    Repeater {
        id: boxes
        model: root.length
        delegate: Rectangle {
            id: cell
            required property int index
            property alias text: input.text
            function forceActiveFocus() { input.forceActiveFocus() }
            readonly property bool focused: input.activeFocus
            objectName: "otpBox" + index
            width: 44
            height: 52
            radius: Ko.s.controlRadius
            color: Ko.surface
            border.color: focused ? Ko.primary : Ko.borderStrong
            border.width: focused ? 2 : 1
            TextInput {
                id: input
                objectName: "otpInput"
                anchors.fill: parent
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                font.family: Ko.bodyFont
                font.pixelSize: 20
                font.weight: Font.Bold
                color: Ko.text
                inputMethodHints: Qt.ImhDigitsOnly
                selectByMouse: false
                onActiveFocusChanged: if (activeFocus) selectAll()
                property string last: ""
                onTextEdited: {
                    // Digits only, and one of them: a pasted "123" leaves "1";
                    // a dropped letter is no change at all.
                    const digits = text.replace(/[^0-9]/g, "").slice(0, 1)
                    if (digits !== text)
                        text = digits
                    if (digits === last)
                        return
                    last = digits
                    root.changed(cell.index)
                }
            }
        }
    }
}
