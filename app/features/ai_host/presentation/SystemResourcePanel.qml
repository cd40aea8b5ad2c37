import QtQuick
import Casoru.Ui
import Casoru.Features

// This computer's live memory, storage, processor and graphics figures.
// While shown it holds the shared resource monitor, so the figures refresh
// every 3 s; a figure not read shows "—" and a running bar.
Item {
    id: root
    readonly property alias panelState: ps
    objectName: "SystemResourcePanel"
    width: parent ? parent.width : 360
    implicitHeight: card.implicitHeight
    height: implicitHeight

    SystemResourcePanelState {
        id: ps
        shown: root.visible
    }

    component ResourceRow: Column {
        id: row
        property string title
        property string value
        property string detail
        property bool known
        property real fraction
        property string tone
        width: parent ? parent.width : 0
        spacing: 6
        Item {
            width: row.width
            height: Math.max(titleText.implicitHeight, valueRow.implicitHeight)
            Text {
                id: titleText
                objectName: "rowTitle"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Row {
                id: valueRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    objectName: "rowValue"
                    anchors.baseline: detailText.baseline
                    text: row.value
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.bold: true
                }
                Text {
                    id: detailText
                    objectName: "rowDetail"
                    text: row.detail
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
        }
        CasoruProgressBar {
            objectName: "rowBar"
            width: row.width
            showText: false
            barHeight: 8
            animationMs: 500
            value: row.known ? row.fraction : 0
            indeterminate: !row.known
            fillColor: row.tone === "danger" ? Ko.danger : row.tone === "warning" ? Ko.warning
                     : row.tone === "success" ? Ko.success : Ko.textMuted
        }
    }

    KoSurface {
        id: card
        width: root.width
        implicitHeight: content.implicitHeight + 2 * padding

        Column {
            id: content
            width: card.width - 2 * card.padding
            spacing: 14
            Item {
                width: parent.width
                height: Math.max(heading.implicitHeight, pill.implicitHeight)
                Row {
                    id: heading
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    CasoruIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/speed.svg"
                        size: 20
                        color: Ko.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "This device — live"
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                        font.bold: true
                    }
                }
                CasoruStatusPill {
                    id: pill
                    objectName: "livePill"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    status: "online"
                    tone: Ko.success
                    label: "live"
                }
            }
            ResourceRow {
                objectName: "memoryRow"
                title: "Memory"
                value: ps.memoryValue
                detail: ps.memoryDetail
                known: ps.memoryKnown
                fraction: ps.memoryFraction
                tone: ps.memoryTone
            }
            ResourceRow {
                objectName: "storageRow"
                title: "Storage"
                value: ps.storageValue
                detail: ps.storageDetail
                known: ps.storageKnown
                fraction: ps.storageFraction
                tone: ps.storageTone
            }
            ResourceRow {
                objectName: "cpuRow"
                title: ps.cpuTitle
                value: ps.cpuValue
                detail: ps.cpuDetail
                known: ps.cpuKnown
                fraction: ps.cpuFraction
                tone: ps.cpuTone
            }
            Item {
                width: parent.width
                height: gpuTitle.implicitHeight
                Text {
                    id: gpuTitle
                    text: "GPU"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "gpuName"
                    anchors.left: gpuTitle.right
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    horizontalAlignment: Text.AlignRight
                    text: ps.gpuText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
        }
    }
}
