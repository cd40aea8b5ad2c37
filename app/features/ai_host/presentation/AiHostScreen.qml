pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// "Local AI Host": makes this computer an AI host for the user's other
// devices. The hosting switch with the host's live status, the four serve
// switches with the local MCP server's and the speech engines' lines, the
// engine set-up and model sections, and a three-step guide.
Item {
    id: root
    property var route
    objectName: "AiHostScreen"
    readonly property alias screenState: st

    AiHostScreenState { id: st }

    function toneColor(kind) {
        if (kind === "error")
            return Ko.danger
        if (kind === "online" || kind === "running")
            return Ko.success
        return Ko.textMuted
    }

    // A serve row's trailing control: a spinner while its change is applied,
    // else a switch that reacts only while hosting is on.
    component ServeControl: Item {
        id: control
        property bool value: false
        property bool busy: false
        property var apply: null
        implicitWidth: 50
        implicitHeight: 28
        CasoruSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            size: 20
            visible: control.busy
        }
        CasoruSwitch {
            objectName: "switch"
            anchors.fill: parent
            visible: !control.busy
            value: control.value
            opacity: st.hosting ? 1 : 0.45
            changeAction: st.hosting ? control.apply : null
        }
    }

    component InfoLine: Row {
        id: infoLine
        property string icon: ""
        property color tint: Ko.textMuted
        property string text: ""
        spacing: 8
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            source: infoLine.icon
            size: 16
            color: infoLine.tint
        }
        Text {
            objectName: "text"
            width: infoLine.width - 24
            text: infoLine.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 13
        }
    }

    component GuideStep: Row {
        id: step
        property string number: ""
        property string title: ""
        property string body: ""
        spacing: 12
        Rectangle {
            width: 26
            height: 26
            radius: 13
            color: Ko.primary
            Text {
                anchors.centerIn: parent
                text: step.number
                textFormat: Text.PlainText
                color: "white"
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        Column {
            width: step.width - 38
            spacing: 2
            Text {
                width: parent.width
                text: step.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: step.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
        }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Local AI Host"
        currentRoute: "/dashboard/settings"
        body: Item {
            CasoruSpinner {
                objectName: "aiHostSpinner"
                anchors.centerIn: parent
                visible: st.loading
            }
            Flickable {
                objectName: "aiHostList"
                anchors.fill: parent
                visible: !st.loading
                clip: true
                contentWidth: width
                contentHeight: list.implicitHeight + 48
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: list
                    width: Math.min(parent.width - 32, 720)
                    x: (parent.width - width) / 2
                    y: 16
                    spacing: 20

                    Column {
                        width: parent.width
                        spacing: 10
                        CasoruSettingsSection {
                            width: parent.width
                            title: "This computer"
                            CasoruSettingsRow {
                                objectName: "hostingRow"
                                icon: "assets/icons/ui/desktop.svg"
                                title: "Share this computer's AI"
                                subtitle: "Let your phone and other devices use the AI running here"
                                trailing: CasoruSwitch {
                                    objectName: "hostingSwitch"
                                    value: st.hosting
                                    changeAction: function (v) { st.toggle(v) }
                                }
                            }
                        }
                        Column {
                            objectName: "statusBlock"
                            width: parent.width
                            leftPadding: 4
                            spacing: 8
                            InfoLine {
                                objectName: "statusLine"
                                width: parent.width - 4
                                icon: st.statusKind === "error" ? "assets/icons/ui/error_outline.svg"
                                    : st.statusKind === "connecting" ? "assets/icons/ui/refresh.svg"
                                    : st.statusKind === "off" ? "assets/icons/ui/link_off.svg"
                                    : "assets/icons/ui/check_circle.svg"
                                tint: root.toneColor(st.statusKind)
                                text: st.statusText
                            }
                            Flow {
                                objectName: "engineChips"
                                width: parent.width - 4
                                spacing: 6
                                visible: st.connected && st.backends.length > 0
                                Repeater {
                                    model: st.connected ? st.backends : []
                                    delegate: CasoruChip {
                                        required property string modelData
                                        objectName: "engineChip:" + modelData
                                        label: modelData
                                    }
                                }
                            }
                            Text {
                                objectName: "modelsLine"
                                width: parent.width - 4
                                visible: st.connected && text.length > 0
                                text: st.modelsLine
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                            InfoLine {
                                objectName: "keptLine"
                                width: parent.width - 4
                                visible: st.connected && st.keptLine.length > 0
                                icon: "assets/icons/ui/bolt.svg"
                                tint: Ko.success
                                text: st.keptLine
                            }
                            Column {
                                objectName: "servingOrb"
                                width: parent.width - 4
                                visible: st.connected && st.busyText.length > 0
                                spacing: 4
                                CasoruAiPulse {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    size: 120
                                    role: "server"
                                    engine: "local"
                                    showCaption: true
                                    caption: "Serving AI"
                                    // The orb's caption is drawn for a dark ground.
                                    backdrop: Ko.dark ? "transparent" : "#0B1220"
                                    running: parent.visible
                                }
                                Text {
                                    objectName: "busyText"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: st.busyText
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                            Text {
                                objectName: "noEngineWarning"
                                width: parent.width - 4
                                visible: st.noEngineWarning
                                text: "No AI engine is running here yet. Install Ollama (free) and pull a model \u2014 see the steps below."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ko.danger
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 10
                        CasoruSettingsSection {
                            width: parent.width
                            title: "What to serve"
                            CasoruSettingsRow {
                                objectName: "serveLlmRow"
                                icon: "assets/icons/ui/chat_bubble.svg"
                                title: "Serve LLM (chat)"
                                subtitle: "Use the local engine (Ollama / LM Studio). Pulls a small model if none."
                                trailing: ServeControl {
                                    value: st.serveLlm
                                    busy: st.busyLlm
                                    apply: function (v) { st.toggleLlm(v) }
                                }
                            }
                            CasoruSettingsRow {
                                objectName: "serveSttRow"
                                icon: "assets/icons/ui/mic_filled.svg"
                                title: "Serve speech-to-text"
                                subtitle: "Whisper (offline). Downloads a multilingual model when enabled."
                                trailing: ServeControl {
                                    value: st.serveStt
                                    busy: st.busyStt
                                    apply: function (v) { st.toggleStt(v) }
                                }
                            }
                            CasoruSettingsRow {
                                objectName: "serveTtsRow"
                                icon: "assets/icons/ui/volume_up.svg"
                                title: "Serve text-to-speech"
                                subtitle: "Edge TTS (needs internet) or espeak-ng (offline). Installs on enable."
                                trailing: ServeControl {
                                    value: st.serveTts
                                    busy: st.busyTts
                                    apply: function (v) { st.toggleTts(v) }
                                }
                            }
                            CasoruSettingsRow {
                                objectName: "serveMcpRow"
                                icon: "assets/icons/ui/tune.svg"
                                title: "Local MCP (device control)"
                                subtitle: "Run the CaSORU MCP server here \u2014 your AI controls devices via 127.0.0.1. Downloads on first enable."
                                trailing: ServeControl {
                                    value: st.serveMcp
                                    busy: st.busyMcp
                                    apply: function (v) { st.toggleMcp(v) }
                                }
                            }
                        }
                        InfoLine {
                            objectName: "mcpLine"
                            width: parent.width
                            visible: st.mcpKind.length > 0
                            icon: st.mcpKind === "error" ? "assets/icons/ui/error_outline.svg"
                                : st.mcpKind === "busy" ? "assets/icons/ui/download.svg"
                                : st.mcpKind === "running" ? "assets/icons/ui/check_circle.svg"
                                : "assets/icons/ui/ok_ring.svg"
                            tint: root.toneColor(st.mcpKind)
                            text: st.mcpText
                        }
                        Repeater {
                            model: st.speechLines
                            delegate: Text {
                                required property int index
                                required property string modelData
                                objectName: "speechLine:" + index
                                width: list.width
                                text: modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                    }

                    // The engine set-up and model sections go between these two.
                    Item {
                        objectName: "engineSetupSlot"
                        width: parent.width
                        height: 0
                    }
                    Item {
                        objectName: "modelsSlot"
                        width: parent.width
                        height: 0
                    }

                    CasoruSettingsSection {
                        objectName: "guideSection"
                        width: parent.width
                        title: "How to use it"
                        Column {
                            width: list.width
                            padding: 16
                            spacing: 14
                            GuideStep {
                                width: list.width - 32
                                number: "1"
                                title: "Set up an AI engine above"
                                body: "Tap \"Install & Run\" on Ollama \u2014 CaSORU installs it here and downloads a starter model. No terminal needed."
                            }
                            GuideStep {
                                width: list.width - 32
                                number: "2"
                                title: "Turn on \"Share this computer's AI\""
                                body: "This computer then appears on your phone under Settings \u2192 AI Provider \u2192 My Computer."
                            }
                            GuideStep {
                                width: list.width - 32
                                number: "3"
                                title: "Pick this computer + a model on your phone, then chat"
                                body: "The model runs here \u2014 private and free. Tap \"Serve this\" on a model for instant replies."
                            }
                        }
                    }
                }
            }
        }
    }
}
