import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// Live camera vision, reached from the voice sheet, which keeps talking
// underneath; back returns to it.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "LiveVisionScreen"
    color: "black"

    LiveVisionScreenState {
        id: st
        Component.onCompleted: open()
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Live vision"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        CasoruSpinner {
            anchors.centerIn: parent
            visible: st.notice === ""
            size: 32
        }
        Text {
            objectName: "liveVisionNotice"
            anchors.fill: parent
            anchors.margins: 24
            visible: st.notice !== ""
            text: st.notice
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Ko.bodyFont
            font.pixelSize: 16
        }
    }
}
