pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui

// The owner's devices to choose one from, in a bottom sheet: a tap closes
// the sheet with that device's id; dismissing it chooses none.
Column {
    id: root
    property var sheet
    // [{deviceId, deviceName, type}]
    property var rows: []
    objectName: "devicePickSheet"
    spacing: 2

    Repeater {
        model: root.rows
        delegate: Item {
            id: pickRow
            required property var modelData
            objectName: "pickDevice_" + modelData.deviceId
            width: root.width
            height: 48
            Accessible.role: Accessible.Button
            Accessible.name: modelData.deviceName
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: tap.pressed ? Ko.alpha(Ko.primary, 0.16) : hover.hovered ? Ko.alpha(Ko.text, 0.06) : "transparent"
            }
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    source: CasoruDeviceIcons.asset(pickRow.modelData.type)
                    size: 22
                    color: Ko.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: pickRow.width - 60
                    text: pickRow.modelData.deviceName !== "" ? pickRow.modelData.deviceName : pickRow.modelData.deviceId
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                }
            }
            HoverHandler { id: hover }
            CasoruTap {
                id: tap
                onTapped: if (root.sheet) root.sheet.finish(pickRow.modelData.deviceId)
            }
            CasoruFocusRing {
                radius: 8
                onActivated: if (root.sheet) root.sheet.finish(pickRow.modelData.deviceId)
            }
        }
    }
}
