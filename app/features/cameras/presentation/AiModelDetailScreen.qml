pragma ComponentBehavior: Bound
import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features

// One detector model of the catalog: its information and the form that
// assigns it to cameras, labels, people to notify, channels, a cooldown and
// where it runs.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias runState: runCard.runState
    objectName: "AiModelDetailScreen"
    color: Ko.bg

    AiModelDetailScreenState {
        id: st
        modelJson: root.route && root.route.screenArgs && root.route.screenArgs.modelJson
                   ? root.route.screenArgs.modelJson : ""
        unavailableCameraIds: root.route && root.route.screenArgs && root.route.screenArgs.unavailableCameraIds
                              ? root.route.screenArgs.unavailableCameraIds : []
    }

    component SectionTitle: Text {
        width: parent ? parent.width : 0
        topPadding: 16
        bottomPadding: 8
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    component Muted: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: st.modelName
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    CasoruSpinner {
        objectName: "detailSpinner"
        anchors.centerIn: parent
        visible: st.camerasLoading
        size: 28
    }

    Flickable {
        id: scroller
        objectName: "detailForm"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !st.camerasLoading
        clip: true
        contentWidth: width
        contentHeight: cards.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: cards
            width: Math.min(scroller.width - 32, 760)
            x: (scroller.width - width) / 2
            y: 16
            spacing: 16

            CasoruCard {
                objectName: "modelInfoCard"
                width: parent.width
                title: "Model Information"
                Repeater {
                    model: st.infoRows
                    delegate: Row {
                        id: info
                        required property var modelData
                        width: parent ? parent.width : 0
                        spacing: 12
                        bottomPadding: 6
                        Text {
                            width: 110
                            text: info.modelData.title
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "info:" + info.modelData.title
                            width: info.width - 122
                            text: info.modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                    }
                }
                Muted {
                    objectName: "localRunNote"
                    visible: st.localRunNote !== ""
                    topPadding: 6
                    text: st.localRunNote
                    color: Ko.warning
                }
            }

            CasoruCard {
                objectName: "assignCard"
                width: parent.width
                title: "Assign to Cameras"

                Muted {
                    objectName: "noCameras"
                    visible: st.cameras.length === 0
                    text: "No cameras available"
                }
                Repeater {
                    model: st.cameras
                    delegate: Item {
                        id: cam
                        required property var modelData
                        width: parent ? parent.width : 0
                        height: Math.max(box.implicitHeight, camTexts.implicitHeight) + 8
                        CheckBox {
                            id: box
                            objectName: "camera:" + cam.modelData.id
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            checked: cam.modelData.selected
                            enabled: cam.modelData.enabled
                            onToggled: st.toggleCamera(cam.modelData.id)
                        }
                        Column {
                            id: camTexts
                            anchors.left: box.right
                            anchors.leftMargin: 8
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            Row {
                                spacing: 8
                                Text {
                                    text: cam.modelData.name
                                    textFormat: Text.PlainText
                                    color: cam.modelData.enabled ? Ko.text : Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                                Rectangle {
                                    visible: cam.modelData.local
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: badgeText.implicitWidth + 12
                                    height: badgeText.implicitHeight + 4
                                    radius: height / 2
                                    color: Ko.alpha(Ko.primary, 0.16)
                                    Text {
                                        id: badgeText
                                        anchors.centerIn: parent
                                        text: "Local"
                                        textFormat: Text.PlainText
                                        color: Ko.primary
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                            Muted {
                                objectName: "cameraSubtitle"
                                visible: text !== ""
                                text: cam.modelData.subtitle
                                font.pixelSize: 12
                            }
                        }
                    }
                }

                SectionTitle { text: "Select Labels" }
                Muted {
                    objectName: "noLabels"
                    visible: st.labels.length === 0
                    text: "No labels configured. Create them in the AI Detector page."
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: st.labels
                        delegate: CasoruChip {
                            required property var modelData
                            objectName: "label:" + modelData.key
                            label: modelData.display
                            selected: modelData.selected
                            action: function () { st.toggleLabel(modelData.key) }
                        }
                    }
                }

                SectionTitle { text: "Notify connected people" }
                CasoruSpinner {
                    visible: st.connectionsLoading
                    size: 20
                }
                Muted {
                    objectName: "connectionsError"
                    visible: !st.connectionsLoading && st.connectionsError !== ""
                    text: st.connectionsError
                    color: Ko.danger
                }
                Muted {
                    objectName: "noConnections"
                    visible: !st.connectionsLoading && st.connectionsError === "" && st.connections.length === 0
                    text: "No connected people found"
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    visible: !st.connectionsLoading
                    Repeater {
                        model: st.connections
                        delegate: CasoruChip {
                            required property var modelData
                            objectName: "recipient:" + modelData.userId
                            label: modelData.name
                            selected: modelData.selected
                            action: function () { st.toggleRecipient(modelData.userId) }
                        }
                    }
                }

                SectionTitle { text: "Notification Channels" }
                Row {
                    spacing: 8
                    CasoruChip {
                        objectName: "channelPush"
                        label: "Push"
                        selected: st.push
                        action: function () { st.push = !st.push }
                    }
                    CasoruChip {
                        objectName: "channelEmail"
                        label: "Email"
                        selected: st.email
                        action: function () { st.email = !st.email }
                    }
                    CasoruChip {
                        objectName: "channelSms"
                        label: "SMS"
                        selected: st.sms
                        action: function () { st.sms = !st.sms }
                    }
                }

                SectionTitle { text: "Notification cooldown (seconds)" }
                CasoruTextField {
                    objectName: "cooldownField"
                    width: Math.min(parent.width, 320)
                    hint: "Enter cooldown (minimum 60)"
                    keyboardType: "number"
                    text: st.cooldownText
                    changeAction: function (t) { st.cooldownText = t }
                }

                SectionTitle { text: "Execution Mode" }
                Rectangle {
                    id: modeBox
                    objectName: "modeBox"
                    width: Math.min(parent.width, 420)
                    height: 48
                    radius: Ko.s.controlRadius
                    color: Ko.surface
                    border.color: Ko.borderStrong
                    border.width: 1
                    Text {
                        objectName: "modeValue"
                        x: 14
                        width: parent.width - 48
                        anchors.verticalCenter: parent.verticalCenter
                        text: st.modeOptions.length > st.modeIndex ? st.modeOptions[st.modeIndex].text : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                    }
                    CasoruIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/expand_more.svg"
                        size: 20
                        color: Ko.textMuted
                    }
                    CasoruTap { onTapped: modeMenu.open() }
                    Menu {
                        id: modeMenu
                        objectName: "modeMenu"
                        y: modeBox.height + 4
                        width: modeBox.width
                        Repeater {
                            model: st.modeOptions
                            delegate: MenuItem {
                                required property var modelData
                                required property int index
                                objectName: "mode:" + modelData.value
                                text: modelData.text
                                enabled: modelData.enabled
                                onTriggered: st.chooseMode(modelData.value)
                            }
                        }
                    }
                }
                Muted {
                    objectName: "modeHint"
                    visible: st.modeHint !== ""
                    topPadding: 6
                    text: st.modeHint
                    color: Ko.warning
                    font.pixelSize: 12
                }
                Item { width: 1; height: 16 }
                CasoruButton {
                    objectName: "updateAssignment"
                    label: "Update Assignment"
                    icon: "assets/icons/ui/save.svg"
                    loading: st.saving
                    action: function () { st.save() }
                }
            }

            DetectorRunCard {
                id: runCard
                objectName: "runCard"
                width: parent.width
                screenState: st
            }
        }
    }
}
