pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The messages view's pane: the nearby card of the local-network mode, the
// search field (shown once the list is scrolled down), "Chats" / "Starred",
// the conversations or the starred messages, and a small spinner while a
// further page loads.
Item {
    id: pane
    required property UnifiedMessagesScreenState st
    readonly property var conversations: st.conversations
    readonly property ListView list: conversationList
    objectName: "conversationPane"

    Column {
        id: header
        width: parent.width
        NearbyPeersCard {
            width: parent.width
            st: pane.st
        }
        Item {
            width: parent.width
            height: pane.st.showConversationSearch ? search.height + 12 : 0
            visible: pane.st.showConversationSearch
            CasoruSearchField {
                id: search
                objectName: "conversationSearch"
                x: 12
                y: 8
                width: parent.width - 24
                hint: "Search"
                text: pane.st.conversationSearchQuery
                changeAction: function (text) {
                    pane.st.setConversationSearchQuery(text);
                }
            }
        }
        Row {
            x: 12
            height: 48
            spacing: 8
            CasoruChip {
                objectName: "chatsChip"
                anchors.verticalCenter: parent.verticalCenter
                label: "Chats"
                selected: !pane.st.showStarredOnly
                action: function () {
                    pane.st.setShowStarredOnly(false);
                }
            }
            CasoruChip {
                objectName: "starredChip"
                anchors.verticalCenter: parent.verticalCenter
                label: "Starred"
                icon: "assets/icons/ui/star.svg"
                selected: pane.st.showStarredOnly
                action: function () {
                    pane.st.setShowStarredOnly(true);
                }
            }
        }
    }

    Item {
        id: content
        anchors.top: header.bottom
        anchors.bottom: more.top
        width: parent.width

        StarredMessageList {
            anchors.fill: parent
            visible: pane.st.showStarredOnly
            st: pane.st
        }
        CasoruSpinner {
            objectName: "conversationsSpinner"
            anchors.centerIn: parent
            size: 28
            visible: !pane.st.showStarredOnly && pane.conversations.loading && pane.conversations.count === 0
        }
        ListView {
            id: conversationList
            objectName: "conversationList"
            anchors.fill: parent
            visible: !pane.st.showStarredOnly && pane.st.pane.count > 0
            clip: true
            model: pane.st.pane
            onContentYChanged: {
                const offset = contentY - originY;
                pane.st.handleListScroll(offset);
                pane.st.handleConversationScroll(offset, Math.max(0, contentHeight - height));
            }
            delegate: ConversationRow {
                st: pane.st
            }
        }
        Text {
            objectName: "conversationsEmpty"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: !pane.st.showStarredOnly && pane.st.pane.count === 0 && !(pane.conversations.loading && pane.conversations.count === 0)
            text: "No conversations yet. Click + to start one."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    // "Delete conversation" from a row's menu or the thread's header.
    Component {
        id: deleteDialog
        MessageChoiceDialog {
            objectName: "deleteConversationDialog"
            title: "Delete conversation"
            options: [{ label: "Delete for everyone", value: "all", danger: true },
                      { label: "Delete for me", value: "self", danger: false },
                      { label: "Cancel", value: null, danger: false }]
        }
    }
    Connections {
        target: pane.st.actions
        function onConversationDeletionRequested(userId) {
            const actions = pane.st.actions
            const dialog = deleteDialog.createObject(pane)
            dialog.answered.connect(function (value) {
                if (value === "self" || value === "all")
                    actions.deleteConversationOf(userId, value === "all")
            })
            dialog.closed.connect(function () { dialog.destroy() })
            dialog.open()
        }
    }

    Item {
        id: more
        anchors.bottom: parent.bottom
        width: parent.width
        height: pane.conversations.loadingMore && !pane.st.showStarredOnly ? 34 : 0
        visible: height > 0
        CasoruSpinner {
            objectName: "conversationsMoreSpinner"
            anchors.centerIn: parent
            size: 18
        }
    }
}
