import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// One smart plug's sockets as the plug reports them on the local network,
// each with its pin and a switch that sets it on the plug itself.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "ExtensionDetailScreen"

    ExtensionDetailScreenState { id: st }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    component SocketCard: KoSurface {
        id: card
        required property int row
        required property string socketId
        required property string title
        required property string pinText
        required property bool on
        objectName: "extensionSocket:" + socketId
        width: parent ? parent.width : 400
        padding: 14
        Item {
            width: card.width - 2 * card.padding
            height: 44
            Column {
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "socketTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "socketPin"
                    text: card.pinText
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            CasoruSwitch {
                id: toggle
                objectName: "socketSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                value: card.on
                changeAction: function (v) { st.toggle(card.row, v) }
            }
        }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/extension"
        body: Item {
            property Flickable flickable: scroller
            CasoruSpinner {
                objectName: "extensionSpinner"
                anchors.centerIn: parent
                visible: st.loading
                size: 32
            }
            Text {
                objectName: "extensionError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 480)
                visible: !st.loading && st.hasError
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: st.error
                textFormat: Text.PlainText
                color: Ko.danger
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }
            Flickable {
                id: scroller
                objectName: "extensionSockets"
                anchors.fill: parent
                visible: !st.loading && !st.hasError
                clip: true
                contentWidth: width
                contentHeight: content.implicitHeight + 24
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: content
                    width: Math.min(scroller.width - 32, 760)
                    x: (scroller.width - width) / 2
                    y: 12
                    spacing: 8
                    Repeater {
                        model: st.sockets
                        delegate: SocketCard { }
                    }
                }
            }
        }
    }
}
