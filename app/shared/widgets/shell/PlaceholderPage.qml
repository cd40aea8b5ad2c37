import QtQuick
import Casoru.Ui
import Casoru.Widgets

// A signed-in screen whose own page is not built yet. It sits in the page
// frame like every signed-in page, so the drawer, the bottom bar and the
// account avatar lead on from it; its body names the screen and its route.
DashboardScaffold {
    id: page
    property var route
    // Set for tab roots, which are shown without a route of their own.
    property string screenName: route ? route.screen : ""
    property string tabRoute: ""
    readonly property string routeName: route ? route.name : ""

    objectName: "placeholder:" + screenName
    title: ShellFormat.screenTitle(screenName)
    currentRoute: tabRoute !== "" ? tabRoute : routeName

    body: Item {
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            spacing: 10

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.screenName
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 24
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("This screen is not available yet.")
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: page.currentRoute.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: page.currentRoute
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
                wrapMode: Text.WrapAnywhere
            }
        }
    }
}
