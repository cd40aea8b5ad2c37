import QtQuick

// The draggable in-app call window above every page. Without a call in
// progress there is no window, and the page is shown as it is.
Item {
    id: root
    default property alias content: body.data
    Item {
        id: body
        anchors.fill: parent
    }
}
