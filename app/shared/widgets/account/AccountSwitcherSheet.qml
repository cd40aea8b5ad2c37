pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets

// The account switcher: the saved accounts (switch to one, or remove it
// from this computer) and "Add account". Rows follow the header's list, so
// a removal shows at once.
T.Popup {
    id: sheet
    objectName: "accountSwitcherSheet"
    property AccountHeaderState headerState: null

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 560, 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    topPadding: 10
    bottomPadding: 16
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Item {
        clip: true
        // Top corners rounded by 20; the box reaches past the bottom edge.
        Rectangle {
            width: parent.width
            height: parent.height + 20
            radius: 20
            color: Ko.surface
        }
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: column
        spacing: 0
        Item {
            width: parent.width
            height: 4 + 14
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 0
                width: 36
                height: 4
                radius: 2
                color: Ko.alpha(Ko.textMuted, 0.4)
            }
        }
        Text {
            x: 20
            text: "Accounts"
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.headingFont
            font.pointSize: 17
            font.weight: Font.ExtraBold
            bottomPadding: 8
        }
        Text {
            objectName: "accountsEmpty"
            x: 20
            visible: !sheet.headerState || sheet.headerState.accounts.count === 0
            text: "Your signed-in accounts appear here."
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pointSize: 13
            bottomPadding: 8
        }
        Repeater {
            model: sheet.headerState ? sheet.headerState.accounts : null
            delegate: Item {
                id: accountRow
                required property string userId
                required property string label
                required property string email
                required property bool showEmail
                required property string avatarUrl
                required property string initial
                required property bool active
                objectName: "accountRow:" + accountRow.userId
                width: column.width
                height: 60
                Rectangle {
                    anchors.fill: parent
                    color: rowTap.pressed && !accountRow.active ? Ko.alpha(Ko.text, 0.08) : "transparent"
                }
                AccountAvatar {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    address: accountRow.avatarUrl
                    initial: accountRow.initial
                    size: 36
                }
                Column {
                    x: 20 + 36 + 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 20 - 44 - 8
                    Text {
                        width: parent.width
                        text: accountRow.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pointSize: 14
                        font.weight: accountRow.active ? Font.Bold : Font.Medium
                    }
                    Text {
                        width: parent.width
                        visible: accountRow.showEmail
                        text: accountRow.email
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pointSize: 12
                    }
                }
                CasoruTap {
                    id: rowTap
                    enabled: !accountRow.active
                    onTapped: sheet.headerState.switchTo(accountRow.userId)
                }
                CasoruIcon {
                    objectName: "activeMark"
                    anchors.right: parent.right
                    anchors.rightMargin: 30
                    anchors.verticalCenter: parent.verticalCenter
                    visible: accountRow.active
                    source: "assets/icons/account/check_circle.svg"
                    size: 24
                    color: Ko.primary
                }
                CasoruIconButton {
                    objectName: "removeAccount:" + accountRow.userId
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !accountRow.active
                    icon: "assets/icons/ui/close.svg"
                    tooltip: "Remove from this device"
                    action: function () { sheet.headerState.removeAccount(accountRow.userId) }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Ko.border }
        Item {
            objectName: "addAccountRow"
            width: parent.width
            height: 60
            Rectangle {
                anchors.fill: parent
                color: addTap.pressed ? Ko.alpha(Ko.text, 0.08) : "transparent"
            }
            Rectangle {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                color: Ko.alpha(Ko.primary, 0.15)
                CasoruIcon {
                    anchors.centerIn: parent
                    source: "assets/icons/account/add.svg"
                    size: 20
                    color: Ko.primary
                }
            }
            Text {
                x: 20 + 36 + 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Add account"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pointSize: 14
                font.weight: Font.Medium
            }
            CasoruTap { id: addTap; onTapped: sheet.headerState.addAccount() }
        }
    }
}
