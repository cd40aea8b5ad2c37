import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui

// The on-device AI home. No local model runtime comes with this build, so
// it says so instead of listing models.
Rectangle {
    id: root
    objectName: "LocalAiHomePage"
    color: Ko.bg

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "On-device AI"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: bar.height / 2
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "memory"
            textFormat: Text.PlainText
            font.family: "Material Icons"
            font.pixelSize: 44
            color: Ko.textMuted
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "On-device AI is on"
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Text {
            objectName: "localAiNoModels"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No local model is installed on this computer yet. AI features keep using the cloud until one is."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }
}
