import QtQuick
import Casoru.Ui

// Location allowed only while the application is in use: what that costs,
// and "Fix", which asks the host to put it right.
Rectangle {
    id: root
    signal fixRequested()
    objectName: "degradedLocationBanner"
    width: parent ? parent.width : 360
    implicitHeight: content.implicitHeight + 24
    height: implicitHeight
    radius: Ko.s.cardRadius
    color: Ko.alpha(Ko.warning, 0.12)
    border.width: 1
    border.color: Ko.alpha(Ko.warning, 0.6)

    CasoruIcon {
        id: glyph
        x: 12
        y: 14
        source: "assets/icons/ui/location_searching.svg"
        size: 20
        color: Ko.warning
    }
    Column {
        id: content
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: fix.left
        anchors.rightMargin: 8
        y: 12
        spacing: 2
        Text {
            width: parent.width
            text: "Background location limited"
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            text: "Geo-automation and arrival/departure detection need \"Always\" access. Currently set to \"While in use\"."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
    }
    Item {
        id: fix
        objectName: "degradedFix"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: fixText.implicitWidth + 16
        height: 36
        Text {
            id: fixText
            anchors.centerIn: parent
            text: "Fix"
            textFormat: Text.PlainText
            color: Ko.primary
            font.family: Ko.bodyFont
            font.pixelSize: 14
            font.weight: Font.Bold
        }
        CasoruTap {
            onTapped: root.fixRequested()
        }
    }
}
