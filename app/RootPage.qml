import QtQuick

// The root page until the route table takes over: the splash.
Rectangle {
    id: root
    color: "#101418"

    Text {
        anchors.centerIn: parent
        text: "Starting CaSORU…"
        textFormat: Text.PlainText
        color: "#e6e8eb"
        font.pixelSize: 22
    }
}
