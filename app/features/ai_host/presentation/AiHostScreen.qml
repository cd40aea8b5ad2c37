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

    component SectionTitle: Text {
        property string title: ""
        text: title.toUpperCase()
        width: parent ? parent.width : 0
        leftPadding: 4
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.5
        color: Ko.textMuted
    }

    component SubTitle: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Ko.text
    }

    // One engine's card: icon, name with its badge, blurb, the action
    // buttons given as children, and the engine's job card.
    component EngineRow: Rectangle {
        id: engine
        property string backend: ""
        property string icon: ""
        property string blurb: ""
        property string badge: ""
        property var retryAction: null
        default property alias actions: actionRow.data
        objectName: "engine:" + backend
        width: parent ? parent.width : 0
        height: engineContent.implicitHeight + 24
        radius: Ko.s.cardRadius
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth
        Column {
            id: engineContent
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            Row {
                spacing: 8
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    source: engine.icon
                    size: 20
                    color: (st.backends.length >= 0 && st.hasBackend(engine.backend)) ? Ko.success : Ko.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.engineLabel(engine.backend)
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "badge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: engine.badge.length > 0
                    width: badgeRow.implicitWidth + 12
                    height: 20
                    radius: 10
                    color: Ko.alpha(Ko.success, 0.14)
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 3
                        CasoruIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            source: "assets/icons/ui/check.svg"
                            size: 12
                            color: Ko.success
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: engine.badge
                            textFormat: Text.PlainText
                            color: Ko.success
                            font.family: Ko.bodyFont
                            font.pixelSize: 11
                        }
                    }
                }
            }
            Text {
                width: parent.width
                text: engine.blurb
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            Row {
                id: actionRow
                width: parent.width
                spacing: 8
            }
            HostJobCard {
                width: parent.width
                backend: engine.backend
                jobs: st.jobs
                titles: st.jobTitles(engine.backend)
                retryAction: engine.retryAction
                closeAction: function () { st.closeJob(engine.backend) }
            }
        }
    }

    component CliRow: EngineRow {
        id: cli
        // Read again whenever the host's status changes.
        readonly property var cliState: st.backends.length >= 0 ? st.cliAction(backend) : ({})
        badge: cliState.status === "loggedin" ? "logged in" : cliState.status === "installed" ? "installed" : ""
        retryAction: function () { st.installEngine(cli.backend) }
        CasoruButton {
            objectName: cli.backend + "Action"
            width: parent.width - getCli.width - 8
            size: "sm"
            variant: cli.cliState.variant
            icon: cli.cliState.icon
            label: cli.cliState.label
            loading: st.watchedEngine === cli.backend
            action: function () { st.connectCli(cli.backend) }
        }
        CasoruButton {
            id: getCli
            objectName: cli.backend + "GetCli"
            size: "sm"
            variant: "secondary"
            icon: "assets/icons/ui/open_in_new.svg"
            label: "Get CLI"
            action: function () { st.openUrl(st.vendorPage(cli.backend)) }
        }
    }

    function confirmRemove(backend, model) {
        CasoruDialog.show(root, "Remove model?",
                          "Delete \"" + model + "\" from this computer? You can download it again later.", "Remove",
                          function () { st.removeModel(backend, model) })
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

                    Column {
                        objectName: "engineSetupSection"
                        width: parent.width
                        spacing: 10
                        SectionTitle { title: "Set up an AI engine on this computer" }
                        Text {
                            width: parent.width
                            text: "Install an engine and download a model here \u2014 free, runs on this machine, private. Or connect an AI you already pay for (Claude / ChatGPT) via its CLI login."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                        EngineRow {
                            backend: "ollama"
                            icon: "assets/icons/ui/bolt.svg"
                            blurb: "Easiest. One tap installs it and downloads a starter model (llama3.2)."
                            badge: (st.backends.length >= 0 && st.hasBackend("ollama")) ? "installed" : ""
                            retryAction: function () { st.installEngine("ollama") }
                            CasoruButton {
                                objectName: "ollamaAction"
                                width: parent.width - getOllama.width - 8
                                size: "sm"
                                icon: "assets/icons/ui/play.svg"
                                label: (st.backends.length >= 0 && st.hasBackend("ollama")) ? "Download a model" : "Install & Run"
                                loading: st.watchedEngine === "ollama"
                                action: function () { st.installAndRun() }
                            }
                            CasoruButton {
                                id: getOllama
                                objectName: "ollamaGetApp"
                                size: "sm"
                                variant: "secondary"
                                icon: "assets/icons/ui/open_in_new.svg"
                                label: "Get app"
                                action: function () { st.openUrl(st.vendorPage("ollama")) }
                            }
                        }
                        EngineRow {
                            backend: "vllm"
                            icon: "assets/icons/ui/memory.svg"
                            blurb: "Advanced, high-throughput. Needs Python 3.9+ (and a GPU for most models)."
                            badge: (st.backends.length >= 0 && st.hasBackend("vllm")) ? "installed" : ""
                            retryAction: function () { st.installEngine("vllm") }
                            CasoruButton {
                                objectName: "vllmAction"
                                width: parent.width
                                size: "sm"
                                variant: "secondary"
                                icon: "assets/icons/ui/download.svg"
                                label: (st.backends.length >= 0 && st.hasBackend("vllm")) ? "Reinstall" : "Install"
                                loading: st.watchedEngine === "vllm"
                                action: function () { st.installEngine("vllm") }
                            }
                        }
                        EngineRow {
                            backend: "lmstudio"
                            icon: "assets/icons/ui/app_window.svg"
                            blurb: "A friendly desktop app. Download it, open it, and pick a model inside LM Studio."
                            badge: (st.backends.length >= 0 && st.hasBackend("lmstudio")) ? "running" : ""
                            retryAction: function () { st.installEngine("lmstudio") }
                            CasoruButton {
                                objectName: "lmstudioAction"
                                width: parent.width - getLmStudio.width - 8
                                size: "sm"
                                variant: "secondary"
                                icon: "assets/icons/ui/info_outline.svg"
                                label: "How to set up"
                                loading: st.watchedEngine === "lmstudio"
                                action: function () { st.installEngine("lmstudio") }
                            }
                            CasoruButton {
                                id: getLmStudio
                                objectName: "lmstudioGetApp"
                                size: "sm"
                                variant: "secondary"
                                icon: "assets/icons/ui/open_in_new.svg"
                                label: "Get app"
                                action: function () { st.openUrl(st.vendorPage("lmstudio")) }
                            }
                        }
                        SectionTitle { title: "Use an AI you already pay for" }
                        CliRow {
                            backend: "claude-cli"
                            icon: "assets/icons/ui/input.svg"
                            blurb: "Runs on this computer with your own Claude subscription \u2014 no API key."
                        }
                        CliRow {
                            backend: "codex-cli"
                            icon: "assets/icons/ui/description.svg"
                            blurb: "Runs on this computer with your own ChatGPT subscription \u2014 no API key."
                        }
                    }

                    Column {
                        id: modelsColumn
                        objectName: "modelsSection"
                        width: parent.width
                        spacing: 10
                        readonly property bool ollamaShown: st.selectedEngine === "ollama" && st.modelEngines.length > 0
                        SectionTitle { title: "Models on this computer" }
                        Text {
                            objectName: "noModelEngine"
                            width: parent.width
                            visible: st.modelEngines.length === 0
                            text: "No model engine is running yet. Install Ollama above, then download a model here."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                        Flow {
                            objectName: "modelEngineChips"
                            width: parent.width
                            spacing: 6
                            visible: st.modelEngines.length >= 2
                            Repeater {
                                model: st.modelEngines.length >= 2 ? st.modelEngines : []
                                delegate: CasoruChip {
                                    required property string modelData
                                    objectName: "modelEngineChip:" + modelData
                                    label: st.engineLabel(modelData)
                                    selected: st.selectedEngine === modelData
                                    action: function () { st.selectEngine(modelData) }
                                }
                            }
                        }
                        Text {
                            objectName: "lmStudioModels"
                            width: parent.width
                            visible: st.modelEngines.length > 0 && st.selectedEngine === "lmstudio"
                            text: "Manage models from the LM Studio app on this computer; they appear here once running."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                        Column {
                            objectName: "ollamaModels"
                            width: parent.width
                            spacing: 8
                            visible: modelsColumn.ollamaShown
                            SubTitle { text: "Installed \u2014 tap to serve it" }
                            Text {
                                width: parent.width
                                visible: st.installedModels.length === 0
                                text: "No models installed yet \u2014 download one below."
                                textFormat: Text.PlainText
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                            Repeater {
                                model: st.installedModels
                                delegate: Rectangle {
                                    id: installedRow
                                    required property var modelData
                                    objectName: "installed:" + modelData.name
                                    width: parent.width
                                    height: 44
                                    radius: Ko.s.controlRadius
                                    color: modelData.served ? Ko.alpha(Ko.primary, 0.10) : Ko.surface
                                    border.color: modelData.served ? Ko.primary : Ko.border
                                    border.width: Ko.s.borderWidth
                                    CasoruTap {
                                        onTapped: st.activateModel(st.selectedEngine, installedRow.modelData.name)
                                    }
                                    Rectangle {
                                        id: mark
                                        x: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 16
                                        height: 16
                                        radius: 8
                                        color: "transparent"
                                        border.color: installedRow.modelData.served ? Ko.primary : Ko.textMuted
                                        border.width: 2
                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 8
                                            height: 8
                                            radius: 4
                                            color: Ko.primary
                                            visible: installedRow.modelData.served
                                        }
                                    }
                                    Text {
                                        anchors.left: mark.right
                                        anchors.leftMargin: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: installedRow.modelData.name
                                        textFormat: Text.PlainText
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 14
                                        font.weight: installedRow.modelData.served ? Font.Bold : Font.Normal
                                    }
                                    Text {
                                        objectName: "servingMark"
                                        anchors.right: bin.left
                                        anchors.rightMargin: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: installedRow.modelData.served
                                        text: "serving"
                                        textFormat: Text.PlainText
                                        color: Ko.primary
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 12
                                    }
                                    CasoruIconButton {
                                        id: bin
                                        objectName: "removeModel"
                                        anchors.right: parent.right
                                        anchors.rightMargin: 4
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: "assets/icons/ui/delete.svg"
                                        iconColor: Ko.danger
                                        action: function () { root.confirmRemove(st.selectedEngine, installedRow.modelData.name) }
                                    }
                                }
                            }
                            SubTitle { text: "Download a model" }
                            Text {
                                width: parent.width
                                text: "Tap one to download it to this computer."
                                textFormat: Text.PlainText
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                            Text {
                                objectName: "allCuratedInstalled"
                                width: parent.width
                                visible: st.curatedModels.length === 0
                                text: "All suggested models are already installed. Add a specific one below."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                            Repeater {
                                model: st.curatedModels
                                delegate: Rectangle {
                                    id: curatedRow
                                    required property string modelData
                                    objectName: "curated:" + modelData
                                    width: parent.width
                                    height: 40
                                    radius: Ko.s.controlRadius
                                    color: Ko.surface
                                    border.color: Ko.border
                                    border.width: Ko.s.borderWidth
                                    opacity: st.watchedEngine.length > 0 ? 0.5 : 1
                                    CasoruTap {
                                        enabled: st.watchedEngine.length === 0
                                        onTapped: st.pullModel(st.selectedEngine, curatedRow.modelData)
                                    }
                                    CasoruIcon {
                                        id: dl
                                        x: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        source: "assets/icons/ui/download.svg"
                                        size: 16
                                        color: Ko.primary
                                    }
                                    Text {
                                        anchors.left: dl.right
                                        anchors.leftMargin: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: curatedRow.modelData
                                        textFormat: Text.PlainText
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 14
                                    }
                                    Text {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Download"
                                        textFormat: Text.PlainText
                                        color: Ko.primary
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 12
                                    }
                                }
                            }
                            HostJobCard {
                                objectName: "modelsJobCard"
                                width: parent.width
                                backend: st.selectedEngine
                                jobs: st.jobs
                                titles: st.jobTitles(st.selectedEngine)
                                retryAction: function () { st.pullModel(st.selectedEngine, otherName.text) }
                                closeAction: function () { st.closeJob(st.selectedEngine) }
                            }
                            Item {
                                objectName: "otherModelToggle"
                                width: parent.width
                                height: 32
                                CasoruTap {
                                    onTapped: st.toggleOtherModel()
                                }
                                CasoruIcon {
                                    id: arrow
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: st.otherModelOpen ? "assets/icons/ui/expand_less.svg" : "assets/icons/ui/expand_more.svg"
                                    size: 18
                                    color: Ko.textMuted
                                }
                                Text {
                                    anchors.left: arrow.right
                                    anchors.leftMargin: 6
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Other model (type a name)"
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                            Row {
                                width: parent.width
                                spacing: 8
                                visible: st.otherModelOpen
                                CasoruTextField {
                                    id: otherName
                                    objectName: "otherModelField"
                                    width: parent.width - otherDownload.width - 8
                                    hint: "e.g. llama3.1:70b, qwen2.5:32b"
                                }
                                CasoruButton {
                                    id: otherDownload
                                    objectName: "otherModelDownload"
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: "sm"
                                    icon: "assets/icons/ui/download.svg"
                                    label: "Download"
                                    loading: st.watchedEngine === st.selectedEngine
                                    action: st.watchedEngine.length > 0 ? null
                                        : function () { st.pullModel(st.selectedEngine, otherName.text) }
                                }
                            }
                        }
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
