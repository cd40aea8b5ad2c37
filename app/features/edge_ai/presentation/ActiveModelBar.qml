import QtQuick
import Casoru.Ui

// The strip at the top of a local AI page: the chosen model (or none), which
// opens the picker when tapped, and this computer's memory under it. While
// the page prepares a model it shows a spinner and takes no taps.
Column {
    id: root
    // The chosen entry as a map of its fields (name, publisher, sizeMb), or null.
    property var entry: null
    property bool isBusy: false
    readonly property string title: entry ? String(entry.name) : "No model selected"
    readonly property string subtitle: entry ? String(entry.publisher) + " · " + entry.sizeMb + " MB" : "Tap to choose and download a model"
    signal pick()

    objectName: "ActiveModelBar"
    width: parent ? parent.width : 360
    spacing: 4

    Rectangle {
        objectName: "activeModelBarRow"
        width: parent.width
        height: 56
        color: tap.pressed && !root.isBusy ? Ko.alpha(Ko.text, 0.06) : "transparent"

        CasoruIcon {
            id: chipIcon
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            source: "assets/icons/ui/memory.svg"
            size: 22
            color: Ko.primary
        }
        Column {
            anchors.left: chipIcon.right
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "activeModelTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Ko.text
            }
            Text {
                objectName: "activeModelSubtitle"
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 12
                color: Ko.textMuted
            }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            CasoruSpinner {
                objectName: "activeModelSpinner"
                anchors.centerIn: parent
                visible: root.isBusy
                size: 18
            }
            CasoruIcon {
                objectName: "activeModelExpand"
                anchors.centerIn: parent
                visible: !root.isBusy
                source: "assets/icons/ui/expand_more.svg"
                size: 22
                color: Ko.textMuted
            }
        }
        CasoruTap {
            id: tap
            onTapped: if (!root.isBusy) root.pick()
        }
    }

    DeviceMemoryChip {
        objectName: "activeModelMemory"
        x: 16
        compact: true
    }
}
