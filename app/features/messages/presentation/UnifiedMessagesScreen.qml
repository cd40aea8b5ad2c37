import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The dashboard's messages tab: the page frame "Messages", the connection
// banner and the user's conversations (from this computer's cache first).
DashboardScaffold {
    id: root
    property var route
    readonly property alias screenState: st

    objectName: "UnifiedMessagesScreen"
    title: "Messages"
    currentRoute: "/dashboard/messages"

    UnifiedMessagesScreenState {
        id: st
        window: root.Window.window
        autoStart: true
    }

    body: Item {
        objectName: "messagesBody"

        KoConnectionBanner {
            id: banner
            reconnecting: false
        }

        Column {
            objectName: "conversationsSkeleton"
            anchors.top: banner.bottom
            anchors.topMargin: 12
            x: 16
            width: parent.width - 32
            spacing: 14
            visible: st.showSkeleton
            Repeater {
                model: 6
                delegate: Row {
                    spacing: 12
                    CasoruSkeleton {
                        width: 44
                        height: 44
                        radius: 22
                    }
                    Column {
                        spacing: 8
                        anchors.verticalCenter: parent.verticalCenter
                        CasoruSkeleton {
                            width: 160
                            height: 12
                        }
                        CasoruSkeleton {
                            width: 240
                            height: 10
                        }
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: "conversationList"
            anchors.top: banner.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.showSkeleton
            clip: true
            model: st.conversations
            onContentYChanged: st.handleListScroll(contentY - originY)
            delegate: Item {
                id: row
                required property int index
                required property string userId
                required property string label
                required property string lastMessage
                required property int unread
                objectName: "conversationRow:" + index
                width: ListView.view.width
                height: 68

                TapHandler {
                    onTapped: st.openConversationAt(row.index)
                }

                CasoruAvatar {
                    id: avatar
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    initials: row.label.length > 0 ? row.label.charAt(0).toUpperCase() : "?"
                    size: 44
                }
                CountBadge {
                    id: badge
                    objectName: "conversationUnread"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    label: row.unread > 0 ? String(row.unread) : ""
                    fontSize: 11
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 12
                    anchors.right: badge.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        objectName: "conversationName"
                        width: parent.width
                        text: row.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        visible: text.length > 0
                        text: row.lastMessage
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                }
            }
        }
    }
}
