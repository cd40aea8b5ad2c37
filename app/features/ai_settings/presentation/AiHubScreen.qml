import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The AI tab: the place the user starts talking to the assistant from.
DashboardScaffold {
    id: page
    property var route
    property string screenName: "AiHubScreen"
    property string tabRoute: "/dashboard/ai"
    objectName: "AiHubScreen"
    title: "AI"
    currentRoute: "/dashboard/ai"

    component Tile: KoSurface {
        id: tile
        property string glyph: ""
        property string heading: ""
        property string detail: ""
        width: parent ? parent.width : 0
        padding: 14
        Item {
            width: parent.width
            height: Math.max(44, texts.implicitHeight)
            Rectangle {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                radius: 22
                color: Ko.primarySoft
                MaterialIcon {
                    anchors.centerIn: parent
                    name: tile.glyph
                    size: 22
                    color: Ko.primary
                }
            }
            Column {
                id: texts
                anchors.left: badge.right
                anchors.leftMargin: 12
                anchors.right: chevron.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: tile.heading
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                Text {
                    width: parent.width
                    text: tile.detail
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
            CasoruIcon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/chevron_right.svg"
                size: 20
                color: Ko.textMuted
            }
        }
    }

    body: Flickable {
        contentHeight: list.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: list
            x: 16
            y: 16
            width: Math.min(parent.width - 32, 720)
            spacing: 12

            Item {
                objectName: "aiHubHeader"
                width: parent.width
                height: 72
                CasoruShadow {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60
                    height: 60
                    radius: 30
                    shadow: ({ color: Ko.alpha(Ko.primary, 0.45), dx: 0, dy: 0, blur: 18, spread: 0 })
                }
                CasoruGradientRect {
                    id: headerBadge
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60
                    height: 60
                    radius: 30
                    colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                    begin: Qt.point(-1, -1)
                    end: Qt.point(1, 1)
                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "auto_awesome"
                        size: 30
                        color: "white"
                    }
                }
                Column {
                    anchors.left: headerBadge.right
                    anchors.leftMargin: 14
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: "CaSORU AI"
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.headingFont
                        font.pixelSize: 22
                        font.weight: Font.Bold
                    }
                    Text {
                        text: "Everything AI, in one place"
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }
            }

            Tile {
                objectName: "aiHubChat"
                glyph: "auto_awesome"
                heading: "Chat with AI"
                detail: "Ask anything, control your home, see your history"
                action: function () {
                    // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
                    Navigator.pushNamed("/dashboard/ai-room") // qmllint disable unqualified
                }
            }

            Tile {
                objectName: "aiHubTalk"
                glyph: "graphic_eq"
                heading: "Talk to AI"
                detail: "Hands-free voice conversation"
                action: function () {
                    VoiceChatOverlay.show(page)
                }
            }

            Tile {
                objectName: "aiHubShareComputer"
                glyph: "dns"
                heading: "Share this computer's AI"
                detail: "Let your phone and other devices use the AI running here"
                action: function () {
                    // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
                    Navigator.pushScreen("AiHostScreen") // qmllint disable unqualified
                }
            }
        }
    }
}
