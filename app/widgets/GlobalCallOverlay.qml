import QtQuick

// The app-wide call overlay (incoming call and call banners) above every
// page. Without a call it shows nothing over the page.
Item {
    id: root
    default property alias content: body.data
    Item {
        id: body
        anchors.fill: parent
    }
}
