import QtQuick

// The remote-control consent and banner above every page. Without a
// remote-control session it shows nothing over the page.
Item {
    id: root
    default property alias content: body.data
    Item {
        id: body
        anchors.fill: parent
    }
}
