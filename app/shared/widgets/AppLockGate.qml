import QtQuick

// The app lock's gate around every page. While no lock is set up it passes
// the page through unchanged.
Item {
    id: root
    default property alias content: body.data
    Item {
        id: body
        anchors.fill: parent
    }
}
