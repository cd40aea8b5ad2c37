pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features

// The "AI Config" tab of the cameras screen: per camera, the face labels to
// look for, how often and from which confidence an alert may go out, and who
// is alerted over which channels; the background detection switch and
// "Save Config". Every value comes from the screen's DetectionSettings and
// every control hands its edit back to them.
Rectangle {
    id: root
    property DetectionSettings settings: null
    readonly property alias viewState: st
    readonly property bool detectionOn: root.settings !== null && root.settings.enabled
    readonly property bool saving: root.settings !== null && root.settings.saving
    readonly property var availableLabels: root.settings !== null ? root.settings.availableLabels : []
    objectName: "AiConfigView"
    color: Ko.bg

    AiConfigViewState {
        id: st
        settings: root.settings
    }

    Flickable {
        id: scroller
        objectName: "aiConfigScroll"
        anchors.fill: parent
        contentHeight: page.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: page
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 12

            KoSurface {
                id: header
                objectName: "aiConfigHeader"
                width: page.width
                padding: 16
                Column {
                    width: parent.width
                    spacing: 12
                    Row {
                        spacing: 12
                        CasoruIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            source: "assets/icons/ui/settings.svg"
                            size: 28
                            color: Ko.primary
                        }
                        Column {
                            spacing: 2
                            Text {
                                text: "AI Face Detection Configuration"
                                color: Ko.text
                                font.family: Ko.headingFont
                                font.pixelSize: 18
                                font.bold: true
                            }
                            Text {
                                text: "Configure which people (labels) each camera should detect"
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 12
                        Text {
                            objectName: "backgroundAiText"
                            height: 36
                            verticalAlignment: Text.AlignVCenter
                            text: root.detectionOn ? "Background AI On" : "Background AI Off"
                            color: root.detectionOn ? Ko.success : Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                            font.bold: true
                        }
                        Item {
                            width: backgroundSwitch.implicitWidth
                            height: 36
                            CasoruSwitch {
                                id: backgroundSwitch
                                objectName: "backgroundAiSwitch"
                                anchors.verticalCenter: parent.verticalCenter
                                value: root.detectionOn
                                changeAction: function(on) { if (root.settings) root.settings.setDetectionEnabled(on) }
                            }
                        }
                        Item {
                            width: 36
                            height: 36
                            CasoruIconButton {
                                objectName: "aiPreviewsRefresh"
                                anchors.centerIn: parent
                                visible: !st.loading
                                icon: "assets/icons/ui/refresh.svg"
                                tooltip: "Load/Refresh face pictures from cloud"
                                action: function() { st.loadFacePreviews(true) }
                            }
                            CasoruSpinner {
                                objectName: "aiPreviewsSpinner"
                                anchors.centerIn: parent
                                visible: st.loading
                                size: 18
                            }
                        }
                        CasoruButton {
                            objectName: "aiSaveButton"
                            size: "sm"
                            label: root.saving ? "Saving..." : "Save Config"
                            icon: "assets/icons/ui/save.svg"
                            loading: root.saving
                            action: function() { if (root.settings) root.settings.saveConfig() }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "aiConfigBanner"
                width: page.width
                visible: st.bannerVisible
                height: visible ? 44 : 0
                radius: 8
                color: Ko.alpha(Ko.success, 0.14)
                border.color: Ko.success
                border.width: 1
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    spacing: 8
                    CasoruIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/check_circle.svg"
                        size: 20
                        color: Ko.success
                    }
                    Text {
                        objectName: "aiConfigBannerText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: st.bannerText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }
            }

            Repeater {
                model: st.cards
                delegate: KoSurface {
                    id: card
                    required property string cameraKey
                    required property string name
                    required property bool isLocal
                    required property bool configured
                    required property string subtitle
                    required property var selectedLabels
                    required property int cooldown
                    required property int threshold
                    required property var people
                    required property bool expanded
                    objectName: "aiCameraCard:" + card.cameraKey
                    width: page.width
                    padding: 14

                    // The field shows what is stored whenever an edit changed
                    // it to something else than what was typed (letters, 0),
                    // once the field has finished taking the key.
                    function showStoredCooldown() {
                        if (cooldownField.text.trim() !== String(card.cooldown))
                            cooldownField.text = String(card.cooldown)
                    }
                    // qmllint: Qt.callLater is a function; this qmllint types it as a value.
                    onCooldownChanged: Qt.callLater(card.showStoredCooldown) // qmllint disable type

                    Column {
                        width: parent.width
                        spacing: 12

                        Item {
                            objectName: "aiCameraHeader"
                            width: parent.width
                            height: Math.max(40, titles.implicitHeight)
                            CasoruIcon {
                                id: camIcon
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                source: card.isLocal ? "assets/icons/ui/videocam.svg" : "assets/icons/camera.svg"
                                size: 26
                                color: card.configured ? Ko.success : Ko.textMuted
                            }
                            Column {
                                id: titles
                                anchors.left: camIcon.right
                                anchors.leftMargin: 12
                                anchors.right: chevron.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    objectName: "aiCameraName"
                                    width: parent.width
                                    text: card.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 15
                                    font.bold: true
                                }
                                Text {
                                    objectName: "aiCameraSubtitle"
                                    width: parent.width
                                    text: card.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: card.configured ? Ko.success : Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                            CasoruIcon {
                                id: chevron
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                source: "assets/icons/ui/expand_more.svg"
                                size: 22
                                rotation: card.expanded ? 180 : 0
                                color: Ko.textMuted
                            }
                            MouseArea {
                                objectName: "aiCameraHeaderTap"
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: st.toggleExpanded(card.cameraKey)
                            }
                        }

                        Column {
                            objectName: "aiCameraBody"
                            width: parent.width
                            spacing: 12
                            visible: card.expanded

                            Item {
                                width: parent.width
                                height: refreshLabels.height
                                Text {
                                    anchors.left: parent.left
                                    anchors.right: refreshLabels.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Select people to detect on this camera:"
                                    wrapMode: Text.Wrap
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                                CasoruButton {
                                    id: refreshLabels
                                    objectName: "refreshLabelsButton"
                                    anchors.right: parent.right
                                    variant: "ghost"
                                    size: "sm"
                                    label: "Refresh"
                                    icon: "assets/icons/ui/refresh.svg"
                                    action: function() { if (root.settings) root.settings.reloadLabels() }
                                }
                            }

                            Flow {
                                width: parent.width
                                spacing: 8
                                visible: root.availableLabels.length > 0
                                Repeater {
                                    model: root.availableLabels
                                    delegate: FaceLabelChip {
                                        id: chip
                                        required property string modelData
                                        objectName: "faceLabelChip_" + chip.modelData
                                        label: chip.modelData
                                        selected: card.selectedLabels.indexOf(chip.modelData) >= 0
                                        picture: st.previews[chip.modelData] || ({})
                                        onTapped: root.settings.toggleLabel(card.cameraKey, chip.modelData)
                                    }
                                }
                            }
                            Row {
                                spacing: 12
                                visible: root.availableLabels.length === 0
                                Text {
                                    objectName: "noLabelsText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "No labels available"
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                                CasoruButton {
                                    objectName: "loadLabelsButton"
                                    size: "sm"
                                    variant: "secondary"
                                    label: "Load Labels"
                                    icon: "assets/icons/ui/refresh.svg"
                                    action: function() { if (root.settings) root.settings.reloadLabels() }
                                }
                            }

                            Item {
                                width: parent.width
                                height: cooldownField.height
                                Text {
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Notification interval (minutes)"
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                                TextField {
                                    id: cooldownField
                                    objectName: "cooldownField"
                                    anchors.right: parent.right
                                    width: 80
                                    // Set by showStoredCooldown: a binding would be
                                    // overwritten by the key being typed.
                                    Component.onCompleted: cooldownField.text = String(card.cooldown)
                                    inputMethodHints: Qt.ImhDigitsOnly
                                    horizontalAlignment: TextInput.AlignHCenter
                                    onTextEdited: root.settings.setCooldownText(card.cameraKey, cooldownField.text)
                                }
                            }

                            Item {
                                width: parent.width
                                height: 24
                                Text {
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Notification accuracy (%)"
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                                Text {
                                    objectName: "thresholdText"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: card.threshold + "%"
                                    color: Ko.primary
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                    font.bold: true
                                }
                            }
                            Slider {
                                id: thresholdSlider
                                objectName: "thresholdSlider"
                                width: parent.width
                                from: 1
                                to: 100
                                stepSize: 1
                                snapMode: Slider.SnapAlways
                                value: card.threshold
                                onMoved: root.settings.setThreshold(card.cameraKey, Math.round(thresholdSlider.value))
                                ToolTip.visible: thresholdSlider.pressed
                                ToolTip.text: Math.round(thresholdSlider.value) + "%"
                            }

                            Rectangle {
                                width: parent.width
                                height: 1
                                color: Ko.border
                            }
                            Text {
                                text: "Connected People (Notification Settings):"
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
                                font.bold: true
                            }
                            Text {
                                width: parent.width
                                text: "Select users and choose which face labels to watch. When any watched label is detected, notifications will be sent."
                                wrapMode: Text.Wrap
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }

                            Repeater {
                                model: card.people
                                delegate: Rectangle {
                                    id: person
                                    required property var modelData
                                    readonly property string personId: person.modelData.personId
                                    readonly property bool selected: person.modelData.selected
                                    readonly property bool own: person.modelData.own
                                    readonly property color tint: person.own ? Ko.success : Ko.info
                                    objectName: "person:" + person.personId
                                    width: parent.width
                                    height: personColumn.implicitHeight + 20
                                    radius: 8
                                    color: person.selected ? Ko.alpha(person.tint, 0.10) : Ko.surfaceAlt
                                    border.color: person.selected ? person.tint : Ko.border
                                    border.width: 1

                                    Column {
                                        id: personColumn
                                        x: 10
                                        y: 10
                                        width: parent.width - 20
                                        spacing: 8
                                        Row {
                                            spacing: 8
                                            CheckBox {
                                                objectName: "personCheck"
                                                anchors.verticalCenter: parent.verticalCenter
                                                checked: person.selected
                                                onToggled: root.settings.toggleUser(card.cameraKey, person.personId, person.modelData.name)
                                            }
                                            Column {
                                                anchors.verticalCenter: parent.verticalCenter
                                                spacing: 2
                                                Row {
                                                    spacing: 6
                                                    Text {
                                                        objectName: "personName"
                                                        text: person.modelData.name
                                                        textFormat: Text.PlainText
                                                        color: Ko.text
                                                        font.family: Ko.bodyFont
                                                        font.pixelSize: 14
                                                        font.bold: true
                                                    }
                                                    Rectangle {
                                                        objectName: "ownBadge"
                                                        visible: person.own
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        width: meText.implicitWidth + 10
                                                        height: meText.implicitHeight + 4
                                                        radius: height / 2
                                                        color: Ko.success
                                                        Text {
                                                            id: meText
                                                            anchors.centerIn: parent
                                                            text: "Me"
                                                            color: "white"
                                                            font.family: Ko.bodyFont
                                                            font.pixelSize: 11
                                                            font.bold: true
                                                        }
                                                    }
                                                }
                                                Text {
                                                    objectName: "personEmail"
                                                    visible: person.modelData.email !== ""
                                                    text: person.modelData.email
                                                    textFormat: Text.PlainText
                                                    color: Ko.textMuted
                                                    font.family: Ko.bodyFont
                                                    font.pixelSize: 12
                                                }
                                            }
                                        }

                                        Row {
                                            objectName: "personChannels"
                                            visible: person.selected
                                            x: 40
                                            spacing: 24
                                            Repeater {
                                                model: [
                                                    { channel: "email", label: "Email", icon: "assets/icons/ui/article.svg", on: person.modelData.emailOn },
                                                    { channel: "sms", label: "SMS", icon: "assets/icons/ui/chat_bubble.svg", on: person.modelData.smsOn },
                                                    { channel: "push", label: "Push", icon: "assets/icons/ui/notifications_active.svg", on: person.modelData.pushOn }
                                                ]
                                                delegate: Column {
                                                    id: channelItem
                                                    required property var modelData
                                                    spacing: 2
                                                    Row {
                                                        spacing: 6
                                                        CasoruIcon {
                                                            anchors.verticalCenter: parent.verticalCenter
                                                            source: channelItem.modelData.icon
                                                            size: 18
                                                            color: channelItem.modelData.on ? Ko.info : Ko.textMuted
                                                        }
                                                        CasoruSwitch {
                                                            objectName: "channel_" + channelItem.modelData.channel
                                                            anchors.verticalCenter: parent.verticalCenter
                                                            value: channelItem.modelData.on
                                                            changeAction: function() { root.settings.toggleChannel(card.cameraKey, person.personId, channelItem.modelData.channel) }
                                                        }
                                                    }
                                                    Text {
                                                        text: channelItem.modelData.label
                                                        color: Ko.textMuted
                                                        font.family: Ko.bodyFont
                                                        font.pixelSize: 12
                                                    }
                                                }
                                            }
                                        }

                                        Column {
                                            objectName: "personWatchLabels"
                                            visible: person.selected && root.availableLabels.length > 0
                                            x: 40
                                            width: parent.width - 40
                                            spacing: 6
                                            Text {
                                                text: "Watch for these labels:"
                                                color: Ko.text
                                                font.family: Ko.bodyFont
                                                font.pixelSize: 13
                                            }
                                            Flow {
                                                width: parent.width
                                                spacing: 6
                                                Repeater {
                                                    model: root.availableLabels
                                                    delegate: CasoruChip {
                                                        id: watchChip
                                                        required property string modelData
                                                        objectName: "watchChip:" + watchChip.modelData
                                                        label: watchChip.modelData
                                                        selected: person.modelData.watchLabels.indexOf(watchChip.modelData) >= 0
                                                        action: function() { root.settings.toggleWatchLabel(card.cameraKey, person.personId, watchChip.modelData) }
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
            }
        }
    }
}
