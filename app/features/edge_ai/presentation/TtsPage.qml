pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// Text to speech: the model list of the task until a voice entry has been
// chosen, then the text, the voice, rate and pitch, and Speak or Stop.
Rectangle {
    id: root
    property var route
    readonly property alias state: st
    readonly property alias container: scope.container
    readonly property color accent: "#E67E22"

    objectName: "TtsPage"
    color: Ko.bg


    // One labelled slider with its value beside it.
    component Setting: Column {
        id: setting
        property string label: ""
        property string valueText: ""
        property real from: 0
        property real to: 1
        property real value: 0
        signal moved(real value)
        spacing: 2
        Item {
            width: parent.width
            height: 20
            Text {
                text: setting.label
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Ko.text
            }
            Text {
                objectName: "settingValue"
                anchors.right: parent.right
                text: setting.valueText
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 13
                color: Ko.textMuted
            }
        }
        Slider {
            objectName: "settingSlider"
            width: parent.width
            from: setting.from
            to: setting.to
            value: setting.value
            onMoved: setting.moved(value)
        }
    }

    LocalAiScope {
        id: scope
        anchors.fill: parent

        TtsPageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "Text to Speech"
            fill: root.accent
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }
        ActiveModelBar {
            id: modelBar
            objectName: "ttsModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: st.model
            isBusy: st.busy
            onPick: ModelPicker.showModelPicker(root, st.modelId, "tts", "tts").then(function (id) {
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
            objectName: "ttsModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.activated
            container: scope.container
            task: "tts"
            taskKey: "tts"
            onSelected: function (entry) { st.activate(entry.id) }
        }

        Flickable {
            id: controls
            objectName: "ttsControls"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: st.activated
            clip: true
            contentWidth: width
            contentHeight: column.height + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }

            Column {
                id: column
                width: Math.min(controls.width - 32, 720)
                x: (controls.width - width) / 2
                y: 16
                spacing: 16

                Rectangle {
                    objectName: "ttsError"
                    width: parent.width
                    visible: st.error !== ""
                    height: errorLabel.implicitHeight + 24
                    radius: 8
                    color: Ko.alpha(Ko.danger, 0.12)
                    border.color: Ko.alpha(Ko.danger, 0.5)
                    Text {
                        id: errorLabel
                        objectName: "ttsErrorText"
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: st.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        color: Ko.danger
                    }
                }
                CasoruTextField {
                    objectName: "ttsText"
                    width: parent.width
                    label: "Text to speak"
                    text: st.text
                    changeAction: function (t) { st.text = t }
                    maxLines: 8
                    minLines: 3
                    growWithText: true
                    keyboardType: "multiline"
                }
                // The drop-down's look over a list that makes only the rows
                // it shows: a speech service may list thousands of voices.
                Column {
                    id: voicePick
                    objectName: "ttsVoice"
                    width: parent.width
                    visible: st.voiceCount > 0
                    Text {
                        text: "Voice"
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Ko.text
                        bottomPadding: 6
                    }
                    Rectangle {
                        id: voiceBox
                        width: parent.width
                        height: 48
                        radius: Ko.s.controlRadius
                        color: Ko.surface
                        border.color: Ko.borderStrong
                        border.width: 1
                        Text {
                            objectName: "ttsVoiceValue"
                            x: 14
                            width: parent.width - 28 - voiceArrow.width
                            anchors.verticalCenter: parent.verticalCenter
                            text: st.selectedVoiceLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            color: Ko.text
                        }
                        CasoruIcon {
                            id: voiceArrow
                            source: "assets/icons/ui/expand_more.svg"
                            size: 20
                            color: Ko.textMuted
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        CasoruTap {
                            onTapped: voiceMenu.open()
                        }
                        CasoruFocusRing {
                            radius: Ko.s.controlRadius
                            onActivated: voiceMenu.open()
                        }
                        Popup {
                            id: voiceMenu
                            objectName: "ttsVoiceMenu"
                            y: voiceBox.height + 4
                            width: voiceBox.width
                            height: Math.min(voiceList.contentHeight + topPadding + bottomPadding, 360)
                            padding: 4
                            focus: true
                            onOpened: {
                                voiceList.currentIndex = st.selectedVoice
                                voiceList.positionViewAtIndex(Math.max(0, st.selectedVoice), ListView.Center)
                            }
                            // qmllint: the popup's own bindings read the list by its id, so it is built at once.
                            // qmllint disable deferred-property-id
                            contentItem: ListView {
                                // qmllint enable deferred-property-id
                                id: voiceList
                                objectName: "ttsVoiceList"
                                clip: true
                                model: st.voiceLabels
                                boundsBehavior: Flickable.StopAtBounds
                                keyNavigationEnabled: true
                                ScrollBar.vertical: ScrollBar {
                                }
                                delegate: ItemDelegate {
                                    id: voiceRow
                                    required property int index
                                    required property string modelData
                                    objectName: "ttsVoiceRow" + index
                                    width: voiceList.width
                                    highlighted: index === st.selectedVoice
                                    contentItem: Text {
                                        text: voiceRow.modelData
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        verticalAlignment: Text.AlignVCenter
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 15
                                        font.weight: voiceRow.highlighted ? Font.DemiBold : Font.Normal
                                        color: Ko.text
                                    }
                                    onClicked: {
                                        st.selectedVoice = voiceRow.index
                                        voiceMenu.close()
                                    }
                                }
                                Keys.onReturnPressed: {
                                    st.selectedVoice = currentIndex
                                    voiceMenu.close()
                                }
                            }
                        }
                    }
                }
                Setting {
                    objectName: "ttsRate"
                    width: parent.width
                    label: "Rate"
                    from: 0.1
                    to: 1.0
                    value: st.rate
                    valueText: st.rateText
                    onMoved: function (v) { st.rate = v }
                }
                Setting {
                    objectName: "ttsPitch"
                    width: parent.width
                    label: "Pitch"
                    from: 0.5
                    to: 2.0
                    value: st.pitch
                    valueText: st.pitchText
                    onMoved: function (v) { st.pitch = v }
                }
                CasoruButton {
                    objectName: "ttsSpeak"
                    expand: true
                    label: st.speaking ? "Stop" : "Speak"
                    icon: st.speaking ? "assets/icons/ui/stop.svg" : "assets/icons/ui/play.svg"
                    action: st.speaking ? function () { st.stop() } : function () { st.speak() }
                }
            }
        }
    }
}
