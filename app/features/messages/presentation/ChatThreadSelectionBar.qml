pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui

// The thread page's bar in selection mode: close, the count and the four
// bulk actions, each only with something selected.
Item {
    id: root
    property int count: 0
    signal cancelRequested()
    signal copyRequested()
    signal forwardRequested()
    signal starRequested()
    signal deleteRequested()

    objectName: "chatThreadSelectionBar"
    width: parent ? parent.width : 360
    height: 56

    Rectangle {
        anchors.fill: parent
        color: Ko.surface
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Ko.border
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        CasoruIconButton {
            objectName: "selectionCancel"
            width: 40
            height: 40
            icon: "assets/icons/ui/close.svg"
            tooltip: "Cancel"
            action: function () { root.cancelRequested() }
        }
        Text {
            objectName: "selectionTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.count + " selected"
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Ko.text
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: [
                { name: "selectionCopy", tip: "Copy", icon: "assets/icons/ui/copy.svg" },
                { name: "selectionForward", tip: "Forward", icon: "assets/icons/ui/forward.svg" },
                { name: "selectionStar", tip: "Star", icon: "assets/icons/ui/star_outline.svg" },
                { name: "selectionDelete", tip: "Delete", icon: "assets/icons/ui/delete.svg" }
            ]
            CasoruIconButton {
                required property var modelData
                required property int index
                objectName: modelData.name
                width: 40
                height: 40
                enabled: root.count > 0
                opacity: enabled ? 1 : 0.38
                icon: modelData.icon
                tooltip: modelData.tip
                action: function () {
                    switch (index) {
                    case 0: root.copyRequested(); break
                    case 1: root.forwardRequested(); break
                    case 2: root.starRequested(); break
                    default: root.deleteRequested(); break
                    }
                }
            }
        }
    }
}
