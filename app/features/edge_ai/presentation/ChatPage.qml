import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The AI chat: the model list of the chat task until a model has been
// opened, then the conversation and its composer.
Rectangle {
    id: root
    property var route
    readonly property alias state: st
    readonly property alias container: scope.container

    objectName: "ChatPage"
    color: Ko.bg

    LocalAiScope {
        id: scope
        anchors.fill: parent

        ChatPageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "AI Chat"
            fill: "#0E4AC0"
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
            CasoruIconButton {
                objectName: "chatNewChat"
                icon: "assets/icons/ui/refresh.svg"
                iconColor: "white"
                tooltip: "New chat"
                enabled: st.hasController
                opacity: enabled ? 1 : 0.45
                action: st.hasController ? function () { st.newChat() } : null
            }
        }
        ActiveModelBar {
            id: modelBar
            objectName: "chatModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: st.activeEntry
            isBusy: st.busy
            onPick: ModelPicker.showModelPicker(root, st.activeId, "chat", "chat").then(function (id) {
                models.listState.refreshAll()
                if (id !== null && id !== undefined)
                    st.activate(id)
            })
        }
        Rectangle {
            id: divider
            anchors.top: modelBar.bottom
            anchors.topMargin: 4
            width: parent.width
            height: 1
            color: Ko.border
        }
        InlineModelList {
            id: models
            objectName: "chatModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.hasController
            container: scope.container
            task: "chat"
            taskKey: "chat"
            onSelected: function (entry) { st.activate(entry.id) }
        }
        ChatMessagesView {
            anchors.top: divider.bottom
            anchors.bottom: input.top
            width: parent.width
            visible: st.hasController
            messages: st.messages
        }
        ChatInput {
            id: input
            anchors.bottom: parent.bottom
            width: parent.width
            visible: st.hasController
        }
    }
}
