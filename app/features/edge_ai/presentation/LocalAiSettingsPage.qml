pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The local AI settings: the model hub token, the remote catalog address
// and the default prompts, in a local AI container of its own.
Rectangle {
    id: root
    property var route
    readonly property alias pageState: st
    objectName: "LocalAiSettingsPage"
    color: Ko.bg

    component Heading: Text {
        width: parent ? parent.width : 300
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Ko.bodyFont
        font.pixelSize: 16
        font.weight: Font.Bold
        color: Ko.text
    }
    component Note: Text {
        width: parent ? parent.width : 300
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Ko.bodyFont
        font.pixelSize: 13
        color: Ko.textMuted
    }

    LocalAiScope {
        id: scope
        anchors.fill: parent

        LocalAiSettingsPageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "LocalAI Settings"
            fill: "#0E4AC0"
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }

        CasoruSpinner {
            objectName: "localAiSettingsBusy"
            anchors.centerIn: parent
            visible: st.busy
        }

        Flickable {
            id: scroller
            objectName: "localAiSettingsBody"
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.busy
            contentHeight: body.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }

            Column {
                id: body
                width: Math.min(scroller.width - 32, 720)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 16

                KoSurface {
                    objectName: "tokenCard"
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 12
                        Heading {
                            text: "Hugging Face Token"
                        }
                        Note {
                            objectName: "tokenStatus"
                            text: st.statusLine
                        }
                        CasoruTextField {
                            objectName: "tokenField"
                            width: parent.width
                            label: "Token"
                            hint: st.tokenHint
                            prefixIcon: "assets/icons/ui/key.svg"
                            obscure: st.obscure
                            autocorrect: false
                            suggestions: false
                            enabled: !st.busy
                            text: st.tokenDraft
                            changeAction: function (t) { st.tokenDraft = t }
                            submitAction: function () { st.saveToken() }
                            suffix: CasoruIconButton {
                                objectName: "tokenEye"
                                implicitWidth: 32
                                implicitHeight: 32
                                iconSize: 18
                                icon: st.obscure ? "assets/icons/ui/visibility.svg" : "assets/icons/ui/visibility_off.svg"
                                tooltip: st.obscure ? "Show" : "Hide"
                                action: function () { st.toggleObscure() }
                            }
                        }
                        Item {
                            width: parent.width
                            height: saveToken.height
                            Row {
                                spacing: 8
                                CasoruButton {
                                    id: saveToken
                                    objectName: "tokenSave"
                                    size: "sm"
                                    label: "Save"
                                    icon: "assets/icons/ui/save.svg"
                                    action: st.busy ? null : function () { st.saveToken() }
                                }
                                CasoruButton {
                                    objectName: "tokenClear"
                                    size: "sm"
                                    variant: "ghost"
                                    label: "Clear override"
                                    icon: "assets/icons/ui/close.svg"
                                    action: st.canClear ? function () { st.clearToken() } : null
                                }
                            }
                            CasoruButton {
                                objectName: "tokenGet"
                                anchors.right: parent.right
                                size: "sm"
                                variant: "ghost"
                                label: "Get token"
                                icon: "assets/icons/ui/open_in_new.svg"
                                action: function () { st.openTokenPage() }
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: tip.implicitHeight + 20
                            radius: 10
                            color: Ko.alpha(Ko.warning, 0.12)
                            border.color: Ko.alpha(Ko.warning, 0.4)
                            border.width: 1
                            Note {
                                id: tip
                                x: 10
                                y: 10
                                width: parent.width - 20
                                color: Ko.text
                                text: "Tip: use a \"Read\" (classic) token. Fine-grained tokens 403 with \"enable access to public gated repositories\" unless you tick that exact permission. For Gemma you also need to accept the license on BOTH the google/gemma-* page and the litert-community mirror."
                            }
                        }
                    }
                }

                KoSurface {
                    objectName: "catalogCard"
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 12
                        Heading {
                            text: "Remote catalog URL"
                        }
                        Note {
                            text: "Optional. If set, the model picker merges this remote list with the bundled one. Leave blank to use only the bundled catalog."
                        }
                        CasoruTextField {
                            objectName: "catalogUrlField"
                            width: parent.width
                            label: "URL"
                            hint: "https://your-server.example/local_ai/catalog.json"
                            prefixIcon: "assets/icons/ui/cloud.svg"
                            keyboardType: "url"
                            autocorrect: false
                            text: st.urlDraft
                            changeAction: function (t) { st.urlDraft = t }
                            submitAction: function () { st.saveUrl() }
                        }
                        CasoruButton {
                            objectName: "catalogUrlSave"
                            size: "sm"
                            label: "Save URL"
                            icon: "assets/icons/ui/save.svg"
                            action: function () { st.saveUrl() }
                        }
                    }
                }

                KoSurface {
                    objectName: "promptsCard"
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 14
                        Row {
                            spacing: 8
                            CasoruIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                source: "assets/icons/ui/chat_bubble.svg"
                                size: 18
                                color: Ko.text
                            }
                            Heading {
                                width: implicitWidth
                                text: "Default prompts"
                            }
                        }
                        Note {
                            text: "Each use-case page starts every chat session with this as a system instruction — the model sees it before any user message. Empty fields fall back to the built-in default."
                        }
                        Repeater {
                            model: st.promptRows
                            delegate: Column {
                                id: promptRow
                                required property var modelData
                                property string draft: st.promptOf(modelData.task)
                                objectName: "default_prompt_" + modelData.task
                                width: parent ? parent.width : 300
                                spacing: 8
                                Text {
                                    text: promptRow.modelData.label
                                    textFormat: Text.PlainText
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                    color: Ko.text
                                }
                                CasoruTextField {
                                    objectName: "promptField"
                                    width: parent.width
                                    maxLines: 6
                                    text: promptRow.draft
                                    changeAction: function (t) { promptRow.draft = t }
                                }
                                Row {
                                    spacing: 8
                                    CasoruButton {
                                        objectName: "promptSave"
                                        size: "sm"
                                        variant: "secondary"
                                        label: "Save"
                                        icon: "assets/icons/ui/save.svg"
                                        action: function () { st.savePrompt(promptRow.modelData.task, promptRow.draft) }
                                    }
                                    CasoruButton {
                                        objectName: "promptReset"
                                        size: "sm"
                                        variant: "ghost"
                                        label: "Reset to default"
                                        icon: "assets/icons/ui/refresh.svg"
                                        action: function () { promptRow.draft = st.resetPrompt(promptRow.modelData.task) }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
