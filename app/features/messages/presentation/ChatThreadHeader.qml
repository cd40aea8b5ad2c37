pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features

// The thread page's bar: back, the peer's avatar with its online dot, the
// name over the typing or presence line (a tap opens the profile), the voice
// and video call buttons and the "More" menu. It shows the values it is
// given; the page fills them from its host.
Item {
    id: root
    property string displayName: ""
    property string avatarSource: ""
    property string avatarInitial: ""
    property bool online: false
    // "none", "typing" or "presence".
    property string subtitleKind: "none"
    property string subtitleText: ""
    property bool subtitleOnline: false
    // [{icon, label, destructive}]
    property var menuActions: []

    signal backRequested()
    signal titleTapped()
    signal voiceCallRequested()
    signal videoCallRequested()
    signal menuChosen(int index)

    objectName: "chatThreadHeader"
    width: parent ? parent.width : 360
    height: 56

    Rectangle {
        anchors.fill: parent
        color: Ko.surface
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Ko.border
    }

    Item {
        id: leading
        width: 40
        height: parent.height
        CasoruIconButton {
            objectName: "backButton"
            anchors.centerIn: parent
            width: 36
            height: 36
            icon: "assets/icons/ui/arrow_back.svg"
            tooltip: "Back"
            action: function () { root.backRequested() }
        }
    }

    Item {
        id: titleBlock
        objectName: "chatThreadTitle"
        anchors.left: leading.right
        anchors.right: actions.left
        anchors.rightMargin: 4
        height: parent.height
        Accessible.role: Accessible.Button
        Accessible.name: root.displayName

        Item {
            id: avatarWithDot
            width: 34
            height: 34
            anchors.verticalCenter: parent.verticalCenter
            CasoruAvatar {
                objectName: "chatThreadAvatar"
                anchors.fill: parent
                size: 34
                initials: root.avatarInitial
                picture: root.avatarSource
                roundPicture: true
            }
            Rectangle {
                objectName: "chatThreadOnlineDot"
                visible: root.online
                // 10 px with a 1.5 px ring, 1 px past the avatar's corner.
                width: 13
                height: 13
                radius: 6.5
                x: parent.width - 12
                y: parent.height - 12
                color: Ko.surface
                Rectangle {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    color: Ko.success
                }
            }
        }
        Column {
            anchors.left: avatarWithDot.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                objectName: "appBarTitle"
                width: parent.width
                text: root.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Ko.bodyFont
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Ko.text
            }
            Row {
                objectName: "chatThreadTyping"
                visible: root.subtitleKind === "typing"
                spacing: 5
                TypingDots {
                    color: Ko.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "chatThreadTypingText"
                    text: root.subtitleText
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.italic: true
                    color: Ko.accent
                }
            }
            Text {
                objectName: "chatThreadPresence"
                visible: root.subtitleKind === "presence"
                width: parent.width
                text: root.subtitleText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Ko.bodyFont
                font.pixelSize: 12
                color: root.subtitleOnline ? Ko.success : Ko.textMuted
            }
        }
        TapHandler {
            onTapped: root.titleTapped()
        }
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        CasoruIconButton {
            objectName: "voiceCallButton"
            width: 40
            height: 40
            icon: "assets/icons/call.svg"
            tooltip: "Voice call"
            action: function () { root.voiceCallRequested() }
        }
        CasoruIconButton {
            objectName: "videoCallButton"
            width: 40
            height: 40
            icon: "assets/icons/camera.svg"
            tooltip: "Video call"
            action: function () { root.videoCallRequested() }
        }
        CasoruIconButton {
            id: more
            objectName: "moreButton"
            visible: root.menuActions.length > 0
            width: 40
            height: 40
            icon: "assets/icons/ui/more_vert.svg"
            tooltip: "More"
            action: function () { menu.popup(more, 0, more.height) }
        }
    }

    Menu {
        id: menu
        objectName: "chatThreadMenu"
        Repeater {
            model: root.menuActions
            MenuItem {
                id: entry
                required property var modelData
                required property int index
                objectName: "chatThreadMenu:" + index
                height: 48
                text: modelData.label
                readonly property color tone: modelData.destructive ? Ko.danger : Ko.text
                contentItem: Row {
                    spacing: 12
                    CasoruIcon {
                        size: 18
                        source: entry.modelData.icon
                        color: entry.tone
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: entry.modelData.label
                        textFormat: Text.PlainText
                        color: entry.tone
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onTriggered: root.menuChosen(entry.index)
            }
        }
    }
}
