import QtQuick
import Casoru.Ui
import Casoru.Widgets

// The frame of a company, product or wallet page whose content is not in
// this version: its title, what it was opened for, and the empty state.
Item {
    id: root
    property string title: ""
    property string currentRoute: ""
    // What the page was opened for (a currency, a product), shown above the
    // empty state; nothing when empty.
    property string detail: ""
    property string icon: "assets/icons/ui/info_outline.svg"

    DashboardScaffold {
        anchors.fill: parent
        title: root.title
        currentRoute: root.currentRoute
        body: Item {
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 8
                Text {
                    objectName: "companyPageDetail"
                    visible: root.detail !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 22
                    font.weight: Font.Bold
                }
                CasoruEmptyState {
                    objectName: "companyPageEmpty"
                    width: parent.width
                    height: implicitHeight
                    title: "Not available in this version yet."
                    icon: root.icon
                }
            }
        }
    }
}
