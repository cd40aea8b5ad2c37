import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Voice Hub Settings": one voice hub's wake word, volume and microphone,
// a text it speaks at once, and its error notification.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "VoiceHubActionsScreen"

    VoiceHubActionsScreenState { id: st }
    Component.onCompleted: {
        st.loadDevices();
        // After the first frame, as a page that shows before it loads.
        // qmllint: Qt.callLater is a function; this qmllint types it as a value.
        Qt.callLater(function () { st.open(root.route ? root.route.arguments : undefined); }); // qmllint disable type
    }

    component CardTitle: Text {
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    component Note: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 12
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Voice Hub Settings"
        currentRoute: "/dashboard/voicehub-actions"
        body: Flickable {
            id: page
            objectName: "voiceHubPage"
            contentHeight: column.height + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                x: 16
                y: 16
                width: page.width - 32
                spacing: 14

                Row {
                    objectName: "voiceHubHeader"
                    visible: st.selectedId !== ""
                    width: parent.width
                    spacing: 10
                    CasoruIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/mic.svg"
                        size: 22
                        color: Ko.primary
                    }
                    Text {
                        objectName: "voiceHubName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 32
                        text: st.hubName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 18
                        font.weight: Font.Bold
                    }
                }
                CasoruDropdown {
                    objectName: "voiceHubChooser"
                    visible: st.selectedId === ""
                    width: Math.min(parent.width, 360)
                    label: "Voice Hub"
                    items: st.hubs
                    value: undefined
                    itemLabel: function (item) { return item.name }
                    changeAction: function (item) { st.selectHub(item.id) }
                }

                CasoruSpinner {
                    objectName: "voiceHubSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 28
                    visible: st.settingsLoading
                }
                Text {
                    objectName: "voiceHubNone"
                    visible: !st.settingsLoading && st.selectedId === ""
                    text: "Select a voice hub to configure."
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }

                Column {
                    objectName: "voiceHubCards"
                    visible: !st.settingsLoading && st.selectedId !== ""
                    width: parent.width
                    spacing: 14

                    KoSurface {
                        objectName: "settingsCard"
                        width: parent.width
                        height: settingsColumn.height + 2 * padding
                        Column {
                            id: settingsColumn
                            width: parent.width
                            spacing: 12
                            CardTitle { text: "Assistant settings" }
                            CasoruTextField {
                                id: wakeWordField
                                objectName: "wakeWordField"
                                width: parent.width
                                label: "Wake word"
                                text: st.wakeWord
                                changeAction: function (t) { st.editWakeWord(t) }
                                submitAction: function () {}
                            }
                            Row {
                                spacing: 6
                                Text {
                                    text: "Volume"
                                    textFormat: Text.PlainText
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                                Text {
                                    objectName: "volumeText"
                                    text: st.volumeText
                                    textFormat: Text.PlainText
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                }
                            }
                            Slider {
                                id: volumeSlider
                                objectName: "volumeSlider"
                                width: parent.width
                                from: 0
                                to: 100
                                stepSize: 5
                                snapMode: Slider.SnapAlways
                                enabled: !st.muted
                                value: st.volume
                                onMoved: st.volume = value
                                ToolTip.visible: pressed
                                ToolTip.text: st.volumeText
                            }
                            Item {
                                width: parent.width
                                height: Math.max(muteText.height, muteSwitch.height)
                                Column {
                                    id: muteText
                                    width: parent.width - muteSwitch.width - 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        text: "Mute microphone"
                                        textFormat: Text.PlainText
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 14
                                    }
                                    Note {
                                        width: parent.width
                                        text: "Stops the hub from listening / wake-word detection"
                                    }
                                }
                                CasoruSwitch {
                                    id: muteSwitch
                                    objectName: "muteSwitch"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    value: st.muted
                                    changeAction: function (on) { st.muted = on }
                                }
                            }
                            Item {
                                width: parent.width
                                height: saveSettings.height
                                CasoruButton {
                                    id: saveSettings
                                    objectName: "saveSettings"
                                    anchors.right: parent.right
                                    label: "Save"
                                    size: "sm"
                                    loading: st.settingsSaving
                                    action: st.canSaveSettings ? function () { st.saveSettings() } : null
                                }
                            }
                        }
                    }

                    KoSurface {
                        objectName: "sayCard"
                        width: parent.width
                        height: sayColumn.height + 2 * padding
                        Column {
                            id: sayColumn
                            width: parent.width
                            spacing: 10
                            CardTitle { text: "Say something" }
                            Note {
                                width: parent.width
                                text: "Make the hub speak this text now (a test of the speaker)."
                            }
                            CasoruTextField {
                                objectName: "sayField"
                                width: parent.width
                                label: "Text to speak"
                                text: st.sayText
                                changeAction: function (t) { st.editSayText(t) }
                                submitAction: function () { st.say() }
                            }
                            Item {
                                width: parent.width
                                height: sayButton.height
                                CasoruButton {
                                    id: sayButton
                                    objectName: "sayButton"
                                    anchors.right: parent.right
                                    label: "Say it"
                                    size: "sm"
                                    icon: "assets/icons/ui/volume_up.svg"
                                    loading: st.speaking
                                    action: function () { st.say() }
                                }
                            }
                        }
                    }

                    KoSurface {
                        objectName: "rulesCard"
                        width: parent.width
                        height: rulesColumn.height + 2 * padding
                        Column {
                            id: rulesColumn
                            width: parent.width
                            spacing: 12
                            Item {
                                width: parent.width
                                height: Math.max(rulesTitle.height, rulesEnabledRow.height, 28)
                                Row {
                                    id: rulesTitle
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 8
                                    CasoruIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        source: "assets/icons/ui/rule.svg"
                                        size: 20
                                        color: Ko.primary
                                    }
                                    CardTitle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Automation rules"
                                    }
                                }
                                CasoruSpinner {
                                    objectName: "rulesSpinner"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 18
                                    visible: st.rulesLoading
                                }
                                Row {
                                    id: rulesEnabledRow
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 8
                                    visible: !st.rulesLoading
                                    Note {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Enabled"
                                    }
                                    CasoruSwitch {
                                        objectName: "rulesEnabledSwitch"
                                        anchors.verticalCenter: parent.verticalCenter
                                        value: st.rulesEnabled
                                        changeAction: function (on) { st.rulesEnabled = on }
                                    }
                                }
                            }
                            Item {
                                width: parent.width
                                height: Math.max(notifyText.height, notifySwitch.height)
                                Column {
                                    id: notifyText
                                    width: parent.width - notifySwitch.width - 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        text: "Notify me on errors"
                                        textFormat: Text.PlainText
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 14
                                    }
                                    Note {
                                        width: parent.width
                                        text: "Push a notification if the hub reports an error"
                                    }
                                }
                                CasoruSwitch {
                                    id: notifySwitch
                                    objectName: "notifySwitch"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    value: st.notifyOnErrors
                                    changeAction: function (on) { st.notifyOnErrors = on }
                                }
                            }
                            Row {
                                objectName: "rulesReadFailed"
                                visible: st.rulesReadFailed && !st.rulesLoading
                                width: parent.width
                                spacing: 10
                                Text {
                                    objectName: "rulesReadFailedText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - retryRules.width - 10
                                    text: "The hub's rules could not be loaded, so they cannot be saved yet."
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Ko.danger
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                                CasoruButton {
                                    id: retryRules
                                    objectName: "retryRules"
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: "Retry"
                                    variant: "secondary"
                                    size: "sm"
                                    action: function () { st.retryRules() }
                                }
                            }
                            Item {
                                width: parent.width
                                height: saveRules.height
                                CasoruButton {
                                    id: saveRules
                                    objectName: "saveRules"
                                    anchors.right: parent.right
                                    label: "Save rules"
                                    size: "sm"
                                    loading: st.rulesSaving
                                    action: st.canSaveRules ? function () { st.saveRules() } : null
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
