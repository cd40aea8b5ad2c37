import QtQuick
import Casoru.Observability
import Casoru.Ui

// The window's one-line notices (MessageService): one at a time, centred at
// the bottom of the window, gone after 4 s; a tap closes one early. Until
// this host exists, notices are dropped.
Item {
    id: host
    objectName: "noticeHost"

    Component.onCompleted: MessageService.attachHost(host)

    Item {
        id: bar
        objectName: "notice"
        readonly property string text: MessageService.text
        visible: MessageService.visible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Clear of the bottom bar of the signed-in pages.
        anchors.bottomMargin: 84
        width: Math.min(label.implicitWidth + 40, host.width - 32, 640)
        height: label.height + 24

        CasoruShadow {
            anchors.fill: parent
            shadow: Ko.shadowMd
            radius: box.radius
        }
        Rectangle {
            id: box
            anchors.fill: parent
            radius: Ko.s.pill ? height / 2 : Ko.s.controlRadius
            color: MessageService.danger ? Ko.danger : Ko.text
        }
        Text {
            id: label
            objectName: "noticeText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, bar.width - 40)
            text: bar.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: MessageService.danger ? Ko.onDanger : Ko.bg
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
        CasoruTap { onTapped: MessageService.dismiss() }
    }
}
