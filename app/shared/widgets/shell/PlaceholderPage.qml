import QtQuick
import Casoru.Ui
import Casoru.Widgets

// A signed-in screen whose own page is not built yet. It sits in the page
// frame like every signed-in page, so the drawer, the bottom bar and the
// account avatar lead on from it; its body says, under the screen's title,
// that the screen comes later.
DashboardScaffold {
    id: page
    property var route
    // Set for tab roots, which are shown without a route of their own.
    property string screenName: route ? route.screen : ""
    property string tabRoute: ""
    readonly property string routeName: route ? route.name : ""

    objectName: "placeholder:" + screenName
    title: info.title
    currentRoute: tabRoute !== "" ? tabRoute : routeName

    PlaceholderPageState {
        id: info
        route: page.currentRoute
        screen: page.screenName
    }

    body: Item {
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            spacing: 12

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                radius: Ko.s.roundIcons ? 32 : Ko.s.controlRadius
                color: Ko.primarySoft
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "schedule"
                    size: 32
                    color: Ko.primary
                }
            }
            Text {
                objectName: "placeholderTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: info.title
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 24
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "placeholderMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: info.message
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
        }
    }
}
