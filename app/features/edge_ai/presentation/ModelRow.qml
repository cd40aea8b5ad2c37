import QtQuick
import Casoru.Ui
import Casoru.Features

// The card of one catalog model in a picker: its name and marks, its
// description and figures, and the actions of its install state.
KoSurface {
    id: root
    property string modelId: ""
    property bool isActive: false
    property real measuredRuntimeMb: -1
    property LocalAiContainer container: null
    readonly property alias rowState: st
    signal use()

    objectName: "ModelRow_" + modelId
    padding: 14
    implicitHeight: column.implicitHeight + 2 * padding

    ModelRowState {
        id: st
        container: root.container
        modelId: root.modelId
        isActive: root.isActive
        measuredRuntimeMb: root.measuredRuntimeMb
        onUseRequested: root.use()
    }

    component Chip: Rectangle {
        id: chip
        property string icon: ""
        property string text: ""
        width: chipRow.implicitWidth + 14
        height: 24
        radius: 12
        color: Ko.surfaceAlt
        border.color: Ko.border
        border.width: 1
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/" + chip.icon + ".svg"
                size: 13
                color: Ko.textMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 11
                color: Ko.text
            }
        }
    }

    Column {
        id: column
        width: root.width - 2 * root.padding
        spacing: 8

        Row {
            objectName: "modelRowHeader"
            width: parent.width
            spacing: 6
            Text {
                objectName: "modelRowName"
                width: Math.min(implicitWidth, parent.width - (activeMark.visible ? 24 : 0) - (remoteMark.visible ? 24 : 0))
                text: st.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.Bold
                color: Ko.text
            }
            CasoruIcon {
                id: activeMark
                objectName: "modelRowActive"
                visible: root.isActive
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/check_circle.svg"
                size: 18
                color: Ko.success
            }
            CasoruIcon {
                id: remoteMark
                objectName: "modelRowRemote"
                visible: st.remote
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/cloud.svg"
                size: 18
                color: Ko.textMuted
            }
        }

        Text {
            objectName: "modelRowDescription"
            visible: text !== ""
            width: parent.width
            text: st.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.textMuted
        }

        Flow {
            objectName: "modelRowChips"
            width: parent.width
            spacing: 6
            Repeater {
                model: st.metaChips
                delegate: Chip {
                    required property var modelData
                    icon: modelData.icon
                    text: modelData.text
                }
            }
        }

        // Not installed: download, and the licence page when it has one.
        Item {
            visible: st.phase === "notInstalled"
            width: parent.width
            height: visible ? downloadButton.height : 0
            CasoruButton {
                id: downloadButton
                objectName: "modelRowDownload"
                size: "sm"
                label: "Download"
                icon: "assets/icons/ui/download.svg"
                action: function () { st.download() }
            }
            CasoruButton {
                objectName: "modelRowLicense"
                visible: st.hasLicense
                anchors.right: parent.right
                size: "sm"
                variant: "ghost"
                label: "License"
                action: function () { st.openLicense() }
            }
        }

        // Downloading: progress, no button.
        Column {
            objectName: "modelRowProgress"
            visible: st.phase === "downloading"
            width: parent.width
            spacing: 6
            Row {
                spacing: 8
                CasoruSpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                    running: parent.visible
                }
                Text {
                    objectName: "modelRowProgressText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.progressText
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    color: Ko.textMuted
                }
            }
            CasoruProgressBar {
                objectName: "modelRowProgressBar"
                width: parent.width
                showText: false
                barHeight: 4
                indeterminate: st.progressIndeterminate
                value: st.progressValue
            }
        }

        // Installed: use (or in use), and delete unless it is the system's.
        Row {
            visible: st.phase === "installed"
            spacing: 8
            CasoruButton {
                objectName: "modelRowUse"
                size: "sm"
                label: st.useLabel
                icon: "assets/icons/ui/play.svg"
                action: st.useEnabled ? function () { st.use() } : null
            }
            CasoruButton {
                objectName: "modelRowDelete"
                visible: st.canDelete
                size: "sm"
                variant: "ghost"
                label: "Delete"
                icon: "assets/icons/ui/delete.svg"
                action: function () { st.remove() }
            }
        }

        // Failed: the access advice when the hub refused, the failure, retry.
        Column {
            objectName: "modelRowFailed"
            visible: st.phase === "failed"
            width: parent.width
            spacing: 8
            Rectangle {
                objectName: "modelRowHint"
                visible: st.hasHint
                width: parent.width
                height: visible ? hintColumn.implicitHeight + 20 : 0
                radius: 10
                color: Ko.alpha(Ko.warning, 0.12)
                border.color: Ko.alpha(Ko.warning, 0.4)
                border.width: 1
                Column {
                    id: hintColumn
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 6
                    Row {
                        spacing: 6
                        CasoruIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            source: st.hintKind === "tokenPermission" ? "assets/icons/ui/key.svg" : "assets/icons/ui/lock_outline.svg"
                            size: 16
                            color: Ko.warning
                        }
                        Text {
                            objectName: "modelRowHintTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: st.hintTitle
                            textFormat: Text.PlainText
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                            font.weight: Font.Bold
                            color: Ko.text
                        }
                    }
                    Text {
                        objectName: "modelRowHintMessage"
                        width: parent.width
                        text: st.hintMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        color: Ko.text
                    }
                    Text {
                        objectName: "modelRowHintUrl"
                        width: parent.width
                        text: st.hintUrl
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        font.underline: true
                        color: Ko.primary
                        CasoruTap { onTapped: st.openHint() }
                    }
                }
            }
            Text {
                objectName: "modelRowFailure"
                width: parent.width
                text: st.failureText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 12
                color: Ko.danger
            }
            Row {
                spacing: 8
                CasoruButton {
                    objectName: "modelRowRetry"
                    size: "sm"
                    variant: "secondary"
                    label: "Retry"
                    icon: "assets/icons/ui/refresh.svg"
                    action: function () { st.retry() }
                }
                CasoruButton {
                    objectName: "modelRowHintAction"
                    visible: st.hasHint
                    size: "sm"
                    variant: "ghost"
                    label: st.hintAction
                    icon: "assets/icons/ui/open_in_new.svg"
                    action: function () { st.openHint() }
                }
            }
        }
    }
}
