import QtQuick
import QtQml.Models
import Qt.labs.platform as Platform
import Casoru.Services

// The tray's entry of the camera-in-use sign, with Stop. A file of its own,
// loaded only while there is something to say and a tray to say it in: the
// platform module it needs brings the widget toolkit with it, which no page
// before that should wait for.
Item {
    id: tray
    property string message

    Instantiator {
        delegate: Platform.SystemTrayIcon {
            visible: true
            icon.name: "camera-web"
            icon.source: "qrc:/assets/icons/camera.svg"
            // qmllint: the delegate reaches the file's root id, which this qmllint does not follow into a delegate.
            tooltip: tray.message // qmllint disable unqualified
            menu: Platform.Menu {
                Platform.MenuItem {
                    text: "Stop"
                    onTriggered: LocalCameraHost.stop()
                }
            }
        }
    }
}
