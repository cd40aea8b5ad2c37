import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// One prompt against an on-device model and its answer. The model list of
// the task shows until a model has been opened.
Rectangle {
    id: root
    property var route
    readonly property alias state: st
    readonly property alias container: scope.container

    objectName: "PromptLabPage"
    color: Ko.bg

    LocalAiScope {
        id: scope
        anchors.fill: parent

        PromptLabPageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "Prompt Lab"
            fill: "#5AC8FA"
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }
        ActiveModelBar {
            id: modelBar
            objectName: "promptLabModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: st.activeEntry
            isBusy: st.busy
            onPick: ModelPicker.showModelPicker(root, st.activeId, "promptLab", "prompt_lab").then(function (id) {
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
            objectName: "promptLabModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.hasController
            container: scope.container
            task: "promptLab"
            taskKey: "prompt_lab"
            onSelected: function (entry) { st.activate(entry.id) }
        }
        Column {
            id: session
            anchors.top: divider.bottom
            anchors.topMargin: 12
            x: 12
            width: parent.width - 24
            spacing: 12
            visible: st.hasController
            CasoruTextField {
                objectName: "promptLabPrompt"
                width: parent.width
                label: "Prompt"
                hint: "Write a haiku about the sea\u2026"
                maxLines: 10
                keyboardType: "multiline"
            }
            CasoruButton {
                objectName: "promptLabRun"
                label: "Run"
                icon: "assets/icons/ui/play.svg"
                // Nothing runs a prompt on this system.
                action: null
            }
        }
        Rectangle {
            objectName: "promptLabOutput"
            anchors.top: session.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            x: 12
            width: parent.width - 24
            visible: st.hasController
            radius: 8
            color: Ko.surface
            border.color: Ko.border
            Text {
                objectName: "promptLabOutputEmpty"
                anchors.centerIn: parent
                visible: st.output === ""
                text: "Output appears here."
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                color: Ko.textMuted
            }
            ScrollView {
                anchors.fill: parent
                anchors.margins: 12
                anchors.bottomMargin: copy.visible ? copy.height + 16 : 12
                visible: st.output !== ""
                TextEdit {
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    text: st.output
                    textFormat: TextEdit.PlainText
                    font.family: Ko.bodyFont
                    color: Ko.text
                }
            }
            CopyButton {
                id: copy
                objectName: "promptLabCopy"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                visible: st.output !== ""
                text: st.output
            }
        }
    }
}
