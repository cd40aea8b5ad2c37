pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The user's own computers and Hub as the AI that answers: pick one and an
// engine on it, set engines up there with one tap and follow the work, and
// check whether chats could reach it directly. Every command goes to the
// computer through the backend; nothing here runs on this device.
Column {
    id: block
    property AiProviderScreenState screenState: null
    readonly property AiProviderScreenState st: screenState
    // The model manager and the job progress cards, placed by their owners.
    property Component modelBox: null
    property Component progressCard: null
    objectName: "MyComputerBlock"
    width: parent ? parent.width : 0
    spacing: 12

    component Line: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }

    // No computer yet: how to get one here.
    Rectangle {
        objectName: "connectComputerBox"
        visible: block.st && !block.st.hasHosts
        width: parent.width
        height: visible ? connectColumn.implicitHeight + 32 : 0
        radius: 14
        color: "transparent"
        border.color: Ko.border
        border.width: 1
        Column {
            id: connectColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
            Row {
                spacing: 10
                CasoruIcon {
                    source: "assets/icons/ui/desktop.svg"
                    size: 22
                    color: Ko.primary
                }
                Text {
                    objectName: "connectComputerTitle"
                    text: "Connect your computer first"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
            }
            Line { text: "1.  Open the CaSORU app on your computer (sign in with this account)." }
            Line { text: "2.  In the desktop app, turn ON Settings → Local AI Host." }
            Line { text: "3.  Come back here — you can then install & run an AI engine with one tap." }
            CasoruButton {
                objectName: "connectComputerRefresh"
                label: "Refresh"
                variant: "secondary"
                size: "sm"
                icon: "assets/icons/ui/refresh.svg"
                action: function () { block.st.refreshHosts() }
            }
        }
    }

    Column {
        objectName: "computersColumn"
        visible: block.st && block.st.hasHosts
        width: parent.width
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, refresh.height)
            Text {
                id: heading
                objectName: "computersHeading"
                anchors.left: parent.left
                anchors.right: refresh.left
                anchors.verticalCenter: parent.verticalCenter
                text: block.st ? block.st.hostsHeading : ""
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            CasoruIconButton {
                id: refresh
                objectName: "computersRefresh"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "assets/icons/ui/refresh.svg"
                tooltip: "Refresh"
                action: function () { block.st.refreshHosts() }
            }
        }
        Line {
            objectName: "computersCountLine"
            visible: text !== ""
            text: block.st ? block.st.hostsCountLine : ""
        }

        Repeater {
            model: block.st ? block.st.hostTiles : null
            delegate: Rectangle {
                id: tile
                required property int index
                required property string deviceId
                required property string title
                required property bool hub
                required property bool selected
                required property var chips
                objectName: "hostTile:" + index
                width: parent ? parent.width : 0
                height: tileColumn.implicitHeight + 24
                radius: 14
                color: selected ? Ko.alpha(Ko.primary, 0.10) : Ko.surface
                border.color: selected ? Ko.primary : Ko.border
                border.width: selected ? 1.5 : 1
                CasoruTap {
                    onTapped: block.st.selectHost(tile.deviceId)
                }
                Column {
                    id: tileColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    Item {
                        width: parent.width
                        height: Math.max(22, tileTitle.implicitHeight)
                        CasoruIcon {
                            id: tileIcon
                            anchors.verticalCenter: parent.verticalCenter
                            source: tile.hub ? "assets/icons/hub.svg" : "assets/icons/ui/desktop.svg"
                            size: 22
                            color: tile.selected ? Ko.primary : Ko.textMuted
                        }
                        Text {
                            id: tileTitle
                            objectName: "hostTileTitle"
                            anchors.left: tileIcon.right
                            anchors.leftMargin: 10
                            anchors.right: tileCheck.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: tile.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        CasoruIcon {
                            id: tileCheck
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tile.selected
                            source: "assets/icons/ui/check_circle.svg"
                            size: visible ? 20 : 0
                            color: Ko.primary
                        }
                    }
                    Flow {
                        visible: tile.chips.length > 0
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: tile.chips
                            delegate: CasoruChip {
                                required property var modelData
                                objectName: "engineChip:" + modelData.id
                                label: modelData.label
                                selected: modelData.selected
                                action: function () { block.st.selectChip(tile.deviceId, modelData.id) }
                            }
                        }
                    }
                }
            }
        }

        // The engine set-up card.
        KoSurface {
            objectName: "engineSetupCard"
            width: parent.width
            padding: 16
            Column {
                width: parent.width
                spacing: 12
                Text {
                    width: parent.width
                    text: "Set up an AI engine"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                Line {
                    objectName: "engineSetupText"
                    text: block.st ? block.st.setupCardText : ""
                }
                Rectangle {
                    objectName: "installStrip"
                    visible: block.st && block.st.installStripText !== ""
                    width: parent.width
                    height: visible ? stripRow.implicitHeight + 16 : 0
                    radius: 10
                    color: Ko.alpha(Ko.primary, 0.10)
                    Row {
                        id: stripRow
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        CasoruIcon {
                            source: block.st && block.st.setupTargetIsHub ? "assets/icons/hub.svg"
                                                                          : "assets/icons/ui/desktop.svg"
                            size: 18
                            color: Ko.primary
                        }
                        Text {
                            objectName: "installStripText"
                            text: block.st ? block.st.installStripText : ""
                            textFormat: Text.PlainText
                            color: Ko.primary
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Repeater {
                    model: block.st ? block.st.engineRows : null
                    delegate: Column {
                        id: row
                        required property string engineId
                        required property string name
                        required property string icon
                        required property string blurb
                        required property bool installed
                        required property string mainLabel
                        required property string mainIcon
                        required property bool mainPrimary
                        required property string secondLabel
                        required property string secondIcon
                        objectName: "engineRow:" + engineId
                        width: parent ? parent.width : 0
                        spacing: 8
                        Row {
                            width: parent.width
                            spacing: 10
                            CasoruIcon {
                                source: row.icon
                                size: 22
                                color: row.installed ? Ko.success : Ko.primary
                            }
                            Column {
                                width: parent.width - 32
                                spacing: 2
                                Row {
                                    spacing: 6
                                    Text {
                                        text: row.name
                                        textFormat: Text.PlainText
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 14
                                        font.weight: Font.DemiBold
                                    }
                                    CasoruIcon {
                                        objectName: "engineInstalled"
                                        visible: row.installed
                                        anchors.verticalCenter: parent.verticalCenter
                                        source: "assets/icons/ui/check_circle.svg"
                                        size: 16
                                        color: Ko.success
                                    }
                                }
                                Line { text: row.blurb }
                            }
                        }
                        Row {
                            spacing: 8
                            CasoruButton {
                                objectName: "engineMain"
                                label: row.mainLabel
                                icon: row.mainIcon
                                size: "sm"
                                variant: row.mainPrimary ? "primary" : "secondary"
                                action: function () { block.st.engineMain(row.engineId) }
                            }
                            CasoruButton {
                                objectName: "engineSecond"
                                visible: row.secondLabel !== ""
                                label: row.secondLabel
                                icon: row.secondIcon
                                size: "sm"
                                variant: "secondary"
                                action: function () { block.st.engineSecond(row.engineId) }
                            }
                        }
                        Loader {
                            objectName: "engineProgressSlot"
                            width: parent.width
                            active: block.progressCard !== null
                            sourceComponent: block.progressCard
                            property string engineId: row.engineId
                        }
                    }
                }
            }
        }

        // Its own credential for the Hub the engines are set up on.
        KoSurface {
            objectName: "hubTokenCard"
            visible: block.st && block.st.hubBoxHostId !== ""
            width: parent.width
            padding: 16
            HubDeviceTokenBox {
                hostId: block.st ? block.st.hubBoxHostId : ""
                hostName: block.st ? block.st.hubBoxHostName : ""
            }
        }

        Loader {
            objectName: "modelBoxSlot"
            width: parent.width
            active: block.st && block.st.showModelBox && block.modelBox !== null
            sourceComponent: block.modelBox
        }

        CasoruButton {
            objectName: "testDirect"
            label: "Test direct connection (WebRTC)"
            icon: "assets/icons/ui/bolt.svg"
            size: "sm"
            variant: "secondary"
            loading: block.st ? block.st.directTesting : false
            action: function () { block.st.testDirect() }
        }
        Line {
            text: "Connects your phone straight to this computer (encrypted, peer-to-peer) — no cloud relay."
        }
    }
}
