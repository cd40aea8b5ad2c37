pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The deep-sleep (battery saver) card of a device's configuration page.
KoSurface {
    id: card
    required property DeviceConfigScreenState configState
    readonly property DeviceConfigScreenState st: configState
    padding: 18
    height: content.implicitHeight + 2 * padding

    Column {
        id: content
        width: parent.width
        spacing: 14

        Item {
            width: parent.width
            height: Math.max(titles.implicitHeight, sleepSwitch.height)
            Column {
                id: titles
                width: parent.width - sleepSwitch.width - 12
                spacing: 2
                Text {
                    text: "Deep sleep / Battery saver"
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                Text {
                    text: "Extend battery life on this device"
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    color: Ko.textMuted
                }
            }
            CasoruSwitch {
                id: sleepSwitch
                objectName: "deepSleepSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                value: card.st.deepSleepEnabled
                changeAction: card.st.saving ? null : function (on) {
                    card.st.deepSleepEnabled = on;
                }
            }
        }

        Item {
            id: detailClip
            objectName: "deepSleepDetail"
            width: parent.width
            height: card.st.deepSleepEnabled ? detail.implicitHeight : 0
            visible: height > 0
            clip: true
            Behavior on height  {
                enabled: !CasoruTheme.reduceMotion
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
            Column {
                id: detail
                width: parent.width
                spacing: 10
                Text {
                    text: "Wake interval"
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: card.st.chips
                        delegate: Rectangle {
                            id: chip
                            required property var modelData
                            readonly property bool selected: modelData.selected
                            objectName: "chip:" + modelData.label
                            width: chipText.implicitWidth + 24
                            height: 32
                            radius: Ko.s.design === 1 ? Ko.s.controlRadius : height / 2
                            color: selected ? Ko.alpha(Ko.accent, 0.14) : "transparent"
                            border.color: selected ? Ko.accent : Ko.border
                            border.width: selected ? 1.6 : Ko.s.borderWidth
                            opacity: card.st.saving ? 0.5 : 1
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                text: chip.modelData.label
                                textFormat: Text.PlainText
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                                font.weight: chip.selected ? Font.Bold : Font.Normal
                                color: chip.selected ? Ko.accent : Ko.textMuted
                            }
                            CasoruTap {
                                enabled: !card.st.saving
                                onTapped: {
                                    if (chip.modelData.minutes > 0)
                                        card.st.pickInterval(chip.modelData.minutes);
                                    else
                                        card.st.pickCustom();
                                }
                            }
                        }
                    }
                }
                CasoruTextField {
                    objectName: "customInterval"
                    visible: card.st.customMode
                    width: parent.width
                    label: "Custom interval (minutes)"
                    keyboardType: "number"
                    text: card.st.customText
                    helpText: "5 \u2013 1440 minutes"
                    changeAction: function (t) {
                        card.st.editCustom(t);
                    }
                }
                Text {
                    text: "Offline after"
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                CasoruTextField {
                    objectName: "offlineThreshold"
                    width: parent.width
                    label: "Offline threshold (minutes)"
                    keyboardType: "number"
                    text: card.st.thresholdText
                    helpText: "Shown offline after 1 \u2013 120 minutes with no report"
                    changeAction: function (t) {
                        card.st.editThreshold(t);
                    }
                }
            }
        }

        Text {
            objectName: "deepSleepExplanation"
            width: parent.width
            text: card.st.explanation
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 13
            color: Ko.textMuted
        }

        Item {
            width: parent.width
            height: saveButton.height
            CasoruButton {
                id: saveButton
                objectName: "deepSleepSave"
                anchors.right: parent.right
                label: "Save"
                size: "sm"
                variant: "primary"
                loading: card.st.saving
                action: card.st.canSave ? function () {
                    card.st.saveDeepSleep();
                } : null
            }
        }
    }
}
