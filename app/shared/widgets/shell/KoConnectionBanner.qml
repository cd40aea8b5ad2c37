import QtQuick
import Casoru.Ui
import Casoru.Widgets
// A one-line banner while the app works without the cloud (local network
// only, or offline), or while the screen's own live channel reconnects.
// Takes no space at all when there is nothing to say.
Item {
    id: root
    property alias reconnecting: banner.reconnecting
    property alias reconnectingMessage: banner.reconnectingMessage
    readonly property alias bannerState: banner
    readonly property color toneColor: banner.tone === "textMuted" ? Ko.textMuted : Ko.warning

    objectName: "connectionBanner"
    visible: banner.shown
    width: parent ? parent.width : implicitWidth
    implicitHeight: banner.shown ? box.height + 12 : 0
    height: implicitHeight

    ConnectionBannerState { id: banner }

    Rectangle {
        id: box
        x: 12
        y: 12
        width: root.width - 24
        height: line.implicitHeight + 20
        radius: 10
        color: Ko.alpha(root.toneColor, 0.12)
        border.width: 1
        border.color: Ko.alpha(root.toneColor, 0.5)
        Row {
            id: line
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            MaterialIcon {
                objectName: "bannerIcon"
                name: banner.icon
                size: 18
                color: root.toneColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "bannerText"
                width: box.width - 24 - 28
                text: banner.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
