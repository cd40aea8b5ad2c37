pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// An on-device model with the agent toolkit. The model list of the task
// shows until a model has been opened; then the toolkit, the messages and
// the composer.
Rectangle {
    id: root
    property var route
    readonly property alias state: st
    readonly property alias container: scope.container

    objectName: "AgentSkillsPage"
    color: Ko.bg

    LocalAiScope {
        id: scope
        anchors.fill: parent

        AgentSkillsPageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "Agent Skills"
            fill: "#FF9500"
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }
        ActiveModelBar {
            id: modelBar
            objectName: "agentSkillsModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: st.activeEntry
            isBusy: st.busy
            onPick: ModelPicker.showModelPicker(root, st.activeId, "agentSkills", "agent_skills").then(function (id) {
                models.listState.refreshAll()
                if (id !== null && id !== undefined)
                    st.activate(id)
            })
        }
        Column {
            id: head
            anchors.top: modelBar.bottom
            x: 12
            width: parent.width - 24
            spacing: 8
            topPadding: st.hasController ? 8 : 0
            Text {
                objectName: "agentNoToolsBanner"
                width: parent.width
                visible: st.noToolsBanner
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 12
                color: Ko.textMuted
                text: "Selected model is not flagged for function calling. The tool schema is still injected into the prompt; the model may improvise calls in plain text. For best results pick FunctionGemma 270M, Qwen 2.5 / 3, Phi-4 Mini, or DeepSeek R1."
            }
            Row {
                width: parent.width
                visible: st.functionGemmaBanner
                spacing: 8
                CasoruIcon {
                    source: "assets/icons/ui/warning_outline.svg"
                    size: 18
                }
                Text {
                    objectName: "agentFunctionGemmaBanner"
                    width: parent.width - 26
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    color: Ko.text
                    text: "FunctionGemma 270M is a demo model. It is fine-tuned to ONLY emit function calls for a narrow toolkit \u2014 it cannot answer \"hi\" or general questions, and it will rarely match the tools registered above. Pick Qwen 2.5 1.5B / Qwen 3 0.6B / Phi-4 Mini for real chat + tool use."
                }
            }
            Column {
                objectName: "agentToolKitStrip"
                width: parent.width
                visible: st.hasController
                spacing: 6
                Text {
                    objectName: "agentToolCount"
                    text: st.toolCountText
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    color: Ko.textMuted
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        objectName: "agentToolChips"
                        model: st.toolNames
                        Rectangle {
                            id: chip
                            required property string modelData
                            required property int index
                            objectName: "agentToolChip_" + modelData
                            width: name.implicitWidth + 16
                            height: name.implicitHeight + 8
                            radius: height / 2
                            color: Ko.surfaceAlt
                            border.color: Ko.border
                            Text {
                                id: name
                                anchors.centerIn: parent
                                text: chip.modelData
                                textFormat: Text.PlainText
                                font.family: "monospace"
                                font.pixelSize: 11
                                color: Ko.text
                            }
                            HoverHandler {
                                id: hover
                            }
                            ToolTip.visible: hover.hovered
                            ToolTip.text: st.toolDescriptions[chip.index]
                        }
                    }
                }
            }
        }
        Rectangle {
            id: divider
            anchors.top: head.bottom
            anchors.topMargin: 4
            width: parent.width
            height: 1
            color: Ko.border
        }
        InlineModelList {
            id: models
            objectName: "agentSkillsModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.hasController
            container: scope.container
            task: "agentSkills"
            taskKey: "agent_skills"
            onSelected: function (entry) { st.activate(entry.id) }
        }
        ChatMessagesView {
            objectName: "agentMessages"
            anchors.top: divider.bottom
            anchors.bottom: composer.top
            width: parent.width
            visible: st.hasController
            messages: st.messages
            emptyText: st.tryHint
        }
        ChatInput {
            id: composer
            objectName: "agentComposer"
            anchors.bottom: parent.bottom
            width: parent.width
            visible: st.hasController
            hint: "Ask a question that needs a tool\u2026 (Enter sends, Shift+Enter for new line)"
            maxLines: 4
        }
    }
}
