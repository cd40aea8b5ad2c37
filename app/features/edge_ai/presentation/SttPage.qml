import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// Speech to text: the model list of the task until an engine got ready,
// then the transcript and the microphone button.
Rectangle {
    id: root
    property var route
    readonly property alias state: st
    readonly property alias container: scope.container
    readonly property color accent: "#8E44AD"

    objectName: "SttPage"
    color: Ko.bg

    LocalAiScope {
        id: scope
        anchors.fill: parent

        SttPageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "Speech to Text"
            fill: root.accent
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
            CasoruIconButton {
                objectName: "sttClear"
                visible: st.active
                icon: "assets/icons/ui/delete.svg"
                tooltip: "Clear"
                enabled: st.canClear
                opacity: enabled ? 1 : 0.45
                action: st.canClear ? function () { st.clear() } : null
            }
        }
        ActiveModelBar {
            id: modelBar
            objectName: "sttModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: st.activeEntry
            isBusy: st.busy
            onPick: ModelPicker.showModelPicker(root, st.activeId, "stt", "stt").then(function (id) {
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
            objectName: "sttModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.active
            container: scope.container
            task: "stt"
            taskKey: "stt"
            onSelected: function (entry) { st.activate(entry.id) }
        }

        Item {
            id: activeView
            objectName: "sttActiveView"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            visible: st.active

            Rectangle {
                id: banner
                objectName: "sttError"
                width: parent.width
                visible: st.errorText !== ""
                height: visible ? errorLabel.implicitHeight + 24 : 0
                radius: 8
                color: Ko.alpha(Ko.danger, 0.12)
                border.color: Ko.alpha(Ko.danger, 0.5)
                Text {
                    id: errorLabel
                    objectName: "sttErrorText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: st.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    color: Ko.danger
                }
            }

            Rectangle {
                id: transcript
                objectName: "sttTranscript"
                anchors.top: banner.bottom
                anchors.topMargin: banner.visible ? 12 : 0
                anchors.bottom: mic.top
                anchors.bottomMargin: 20
                width: parent.width
                radius: 8
                color: Ko.surface
                border.color: Ko.border

                Text {
                    objectName: "sttHint"
                    anchors.centerIn: parent
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    visible: st.finalText === "" && st.partialText === ""
                    text: "Tap the microphone and start speaking."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    color: Ko.textMuted
                }
                Flickable {
                    id: scroller
                    anchors.fill: parent
                    anchors.margins: 14
                    anchors.bottomMargin: copy.visible ? copy.height + 16 : 14
                    clip: true
                    contentWidth: width
                    contentHeight: words.height
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                    }
                    // Follows the newest words as they come.
                    onContentHeightChanged: contentY = Math.max(0, contentHeight - height)
                    Column {
                        id: words
                        width: scroller.width
                        spacing: 8
                        TextEdit {
                            objectName: "sttFinal"
                            width: parent.width
                            visible: st.finalText !== ""
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            text: st.finalText
                            textFormat: TextEdit.PlainText
                            font.family: Ko.bodyFont
                            font.pixelSize: 17
                            color: Ko.text
                            selectionColor: Ko.alpha(root.accent, 0.35)
                            selectedTextColor: Ko.text
                        }
                        Text {
                            objectName: "sttPartial"
                            width: parent.width
                            visible: st.partialText !== ""
                            text: st.partialText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Ko.bodyFont
                            font.pixelSize: 17
                            font.italic: true
                            color: Ko.textMuted
                        }
                    }
                }
                CopyButton {
                    id: copy
                    objectName: "sttCopy"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    visible: st.finalText !== ""
                    text: st.finalText
                }
            }

            Rectangle {
                id: mic
                objectName: "sttMic"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: status.top
                anchors.bottomMargin: 12
                width: 80
                height: 80
                radius: 40
                color: st.listening ? Ko.danger : root.accent
                Behavior on color { enabled: !CasoruTheme.reduceMotion && mic.visible; ColorAnimation { duration: 150 } }
                CasoruIcon {
                    objectName: "sttMicIcon"
                    anchors.centerIn: parent
                    size: 36
                    source: st.listening ? "assets/icons/ui/stop.svg" : "assets/icons/ui/mic_filled.svg"
                    color: "white"
                }
                CasoruTap {
                    onTapped: st.toggleListen()
                }
                CasoruFocusRing {
                    radius: 40
                    onActivated: st.toggleListen()
                }
            }

            Text {
                id: status
                objectName: "sttStatus"
                anchors.bottom: parent.bottom
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: st.statusText
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 14
                color: Ko.textMuted
            }
        }
    }
}
