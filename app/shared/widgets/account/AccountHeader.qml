import QtQuick
import Casoru.Ui
import Casoru.Widgets
// The account header at the top of the drawer: the active account's avatar,
// name and e-mail, and an unfold mark; a tap opens the account switcher.
// The drawer places it in its header slot and closes itself on
// `closeDrawerRequested`.
Item {
    id: root
    objectName: "accountHeader"
    readonly property alias headerState: state
    signal closeDrawerRequested()

    implicitWidth: 304
    implicitHeight: row.implicitHeight + 32

    AccountHeaderState {
        id: state
        onSheetRequested: {
            if (!root.sheet)
                root.sheet = sheetComponent.createObject(root, { headerState: state })
            root.sheet.open()
        }
        onCloseSheetRequested: if (root.sheet) root.sheet.close()
        onCloseDrawerRequested: root.closeDrawerRequested()
    }
    property var sheet: null
    Component.onCompleted: state.load()

    Component {
        id: sheetComponent
        AccountSwitcherSheet { }
    }

    Rectangle {
        anchors.fill: parent
        color: tap.pressed ? Ko.alpha(Ko.text, 0.08) : hover.hovered ? Ko.alpha(Ko.text, 0.04) : "transparent"
    }

    Row {
        id: row
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 32
        spacing: 12
        AccountAvatar {
            anchors.verticalCenter: parent.verticalCenter
            address: state.avatarUrl
            initial: state.initial
            size: 40
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 40 - 24 - 2 * row.spacing
            Text {
                objectName: "accountHeaderName"
                width: parent.width
                text: state.shownName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Ko.text
                font.family: Ko.bodyFont
                font.pointSize: 14.5
                font.weight: Font.Bold
            }
            Text {
                objectName: "accountHeaderEmail"
                width: parent.width
                visible: state.showEmail
                text: state.email
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pointSize: 12
            }
        }
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            source: "assets/icons/account/unfold_more.svg"
            size: 24
            color: Ko.textMuted
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    CasoruTap { id: tap; onTapped: state.openSwitcher() }
}
