import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
// The frame the sign-up, verification and reset screens share: the app bar
// with the way back, over a scrolling, centred column.
Rectangle {
    id: page
    property string title
    default property alias content: column.data
    color: Ko.bg

    CasoruAppBar {
        id: bar
        objectName: "appBar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: page.title
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(scroller.width - 48, 460)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 14
        }
    }
}
