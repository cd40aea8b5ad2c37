import QtQuick
import Casoru.Services
import Casoru.Ui
import Casoru.Widgets

// The sign above every page that this computer's webcams are served to the
// account and its shares, and who watches one now, with Stop. While there is
// nothing to say it takes no room and the page fills the window. Where the
// desktop has a tray, an entry there says the same and has Stop too.
Item {
    id: root
    default property alias content: body.data
    readonly property bool streaming: LocalCameraHost.streaming
    readonly property bool shown: LocalCameraHost.sharing || streaming
    readonly property color toneColor: streaming ? Ko.danger : Ko.primary
    readonly property string message: streaming ? LocalCameraHost.inUseText : "This computer's cameras are shared"

    // Made only while there is a tray to show it: without one Qt's tray
    // icon prints errors where it cannot be drawn.
    Loader {
        id: tray
        active: root.shown && DesktopTray.available
        source: "CameraInUseTray.qml"
    }
    Binding {
        target: tray.item
        property: "message"
        value: root.message
        when: tray.status === Loader.Ready
    }

    Rectangle {
        id: strip
        objectName: "cameraInUseIndicator"
        visible: root.shown
        width: root.width
        height: root.shown ? 52 : 0
        color: Ko.alpha(root.toneColor, root.streaming ? 0.16 : 0.10)
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Ko.alpha(root.toneColor, 0.45)
        }
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                objectName: "cameraInUseDot"
                width: 8
                height: 8
                radius: 4
                visible: root.streaming
                color: Ko.danger
                anchors.verticalCenter: parent.verticalCenter
                SequentialAnimation on opacity {
                    running: root.streaming && !CasoruTheme.reduceMotion
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.3; duration: 700 }
                    NumberAnimation { to: 1; duration: 700 }
                }
            }
            MaterialIcon {
                name: "videocam"
                size: 18
                color: root.toneColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "cameraInUseText"
                width: strip.width - 16 - 18 - 40 - stop.width - 32
                text: root.message
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        CasoruButton {
            id: stop
            objectName: "cameraInUseStop"
            label: "Stop"
            size: "sm"
            variant: root.streaming ? "danger" : "secondary"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            action: function() { LocalCameraHost.stop() }
        }
    }
    Item {
        id: body
        anchors.top: strip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
