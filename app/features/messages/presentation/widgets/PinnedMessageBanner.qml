import QtQuick
import QtQuick.Controls
import Casoru.Ui

// The strip above a thread that shows its newest pinned message: a tap
// anywhere but the close button goes to the message, the close button
// unpins it. It knows only its text and its two actions.
Rectangle {
    id: root
    property string text: ""
    signal tap()
    signal unpin()

    objectName: "pinnedBanner"
    implicitHeight: 52
    color: Ko.surfaceAlt

    Rectangle {
        anchors.fill: parent
        color: Ko.alpha(Ko.text, 0.08)
        opacity: press.pressed ? 1 : 0
    }
    CasoruTap {
        id: press
        onTapped: root.tap()
    }
    CasoruIcon {
        id: pin
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/assets/icons/ui/pin.svg"
        size: 16
        color: Ko.accent
    }
    Column {
        anchors.left: pin.right
        anchors.leftMargin: 8
        anchors.right: unpin.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            text: "Pinned message"
            color: Ko.accent
            font.family: Ko.bodyFont
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "pinnedText"
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 13
        }
    }
    Item {
        id: unpin
        objectName: "pinnedUnpin"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        CasoruIcon {
            anchors.centerIn: parent
            source: "qrc:/assets/icons/ui/close.svg"
            size: 16
            color: Ko.textMuted
        }
        HoverHandler { id: unpinHover }
        CasoruTap {
            onTapped: root.unpin()
        }
        ToolTip.text: "Unpin"
        ToolTip.visible: unpinHover.hovered
        ToolTip.delay: 500
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Ko.border
    }
}
