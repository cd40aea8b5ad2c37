pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// Where a forward goes: the conversations to tick (searchable by name or
// e-mail), then "Send to N". It reports the ticked people in the order
// ticked, or nothing when closed another way.
T.Popup {
    id: sheet
    property var targets: []
    property int messageCount: 1
    // A row's avatar picture and initial (the screen's avatar rules).
    property var avatarSource: function (url) { return "" }
    property var initialOf: function (label) { return "" }
    signal chosen(var userIds)

    readonly property ForwardSheetModel sheetModel: picks
    readonly property real radius: Ko.s.cardRadius + 8

    ForwardSheetModel {
        id: picks
        messageCount: sheet.messageCount
    }
    onAboutToShow: picks.setConversations(sheet.targets)

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 640, 640)
    height: (parent ? parent.height : 600) * 0.62
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 16

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + sheet.radius
            radius: sheet.radius
            color: Ko.surface
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Item {
        // qmllint enable deferred-property-id
        objectName: "forwardSheet"
        Item {
            id: header
            width: parent.width
            height: 44
            Text {
                objectName: "forwardTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 48
                text: picks.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Ko.text
            }
            CasoruIconButton {
                objectName: "forwardCancel"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "assets/icons/ui/close.svg"
                tooltip: "Cancel"
                action: function () { sheet.close() }
            }
        }
        CasoruSearchField {
            id: search
            objectName: "forwardSearch"
            anchors.top: header.bottom
            anchors.topMargin: 8
            width: parent.width
            hint: "Search"
            changeAction: function (text) { picks.query = text }
        }
        ListView {
            id: rows
            objectName: "forwardList"
            anchors.top: search.bottom
            anchors.topMargin: 8
            anchors.bottom: send.top
            anchors.bottomMargin: 12
            width: parent.width
            clip: true
            model: picks
            visible: picks.count > 0
            delegate: Item {
                id: target
                required property int index
                required property string userId
                required property string title
                required property string label
                required property string pictureUrl
                required property bool checked
                objectName: "forwardRow:" + index
                width: ListView.view.width
                height: 56
                CasoruAvatar {
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    // qmllint: a callback the user of this item hands in: a function, or null.
                    initials: sheet.initialOf(target.label) // qmllint disable type
                    picture: sheet.avatarSource(target.pictureUrl) // qmllint disable type
                    roundPicture: true
                }
                Text {
                    objectName: "forwardRowTitle"
                    x: 52
                    width: parent.width - x - 48
                    anchors.verticalCenter: parent.verticalCenter
                    text: target.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    color: Ko.text
                }
                C.CheckBox {
                    objectName: "forwardCheck"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: target.checked
                    onToggled: picks.toggle(target.userId)
                }
            }
        }
        Text {
            objectName: "forwardEmpty"
            anchors.centerIn: rows
            visible: picks.count === 0
            text: "No conversations"
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.textMuted
        }
        CasoruButton {
            id: send
            objectName: "forwardSend"
            anchors.bottom: parent.bottom
            width: parent.width
            expand: true
            label: picks.sendLabel
            icon: "assets/icons/ui/arrow_up.svg"
            action: picks.canSend ? function () {
                const ids = picks.chosenUserIds
                sheet.close()
                sheet.chosen(ids)
            } : null
        }
    }
}
