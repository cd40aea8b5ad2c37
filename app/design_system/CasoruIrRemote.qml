pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
// The key pad of an infrared remote: a title, the power key and a grid of
// keys ([{ label, icon, action }]).
Item {
    id: root
    property var keys: []
    property var powerAction: null
    property string title: ""
    readonly property real radius: Ko.s.cardRadius + 6
    readonly property bool roundKeys: Ko.s.roundIcons || Ko.s.pill

    width: 320
    height: col.implicitHeight + 36
    CasoruShadow { anchors.fill: parent; shadow: Ko.shadowMd; radius: root.radius }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    Column {
        id: col
        x: 18
        y: 18
        width: parent.width - 36
        spacing: 16
        Item {
            width: parent.width
            height: 46
            Text {
                objectName: "remoteTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: Ko.s.trackedLabels ? root.title.toUpperCase() : root.title
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
                font.letterSpacing: Ko.s.trackedLabels ? 0.6 : 0
                color: Ko.textMuted
            }
            Rectangle {
                objectName: "powerKey"
                anchors.right: parent.right
                width: 46
                height: 46
                radius: 23
                color: Ko.danger
                CasoruIcon { anchors.centerIn: parent; source: "assets/icons/ui/power.svg"; size: 24; color: Ko.onDanger }
                // qmllint: a callback the user of this item hands in: a function, or null.
                CasoruTap { onTapped: if (typeof root.powerAction === "function") root.powerAction() } // qmllint disable type
            }
        }
        Grid {
            id: grid
            columns: 3
            spacing: 10
            readonly property real cell: (col.width - 2 * spacing) / 3
            Repeater {
                model: root.keys
                delegate: Item {
                    id: key
                    required property var modelData
                    required property int index
                    objectName: "remoteKey" + index
                    width: grid.cell
                    height: grid.cell
                    readonly property real r: root.roundKeys ? width / 2 : Ko.s.controlRadius
                    CasoruShadow {
                        anchors.fill: parent
                        visible: Ko.s.glow
                        shadow: ({ color: Ko.alpha(Ko.primary, 0.12), dx: 0, dy: 0, blur: 8, spread: 0 })
                        radius: key.r
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: key.r
                        color: keyTap.pressed ? Ko.primarySoft : Ko.surfaceAlt
                        border.color: Ko.border
                        border.width: Ko.s.borderWidth
                    }
                    CasoruIcon {
                        anchors.centerIn: parent
                        visible: !!key.modelData.icon
                        source: key.modelData.icon || ""
                        size: 24
                        color: Ko.text
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: !key.modelData.icon
                        text: key.modelData.label || ""
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: Ko.text
                    }
                    CasoruTap {
                        id: keyTap
                        onTapped: if (typeof key.modelData.action === "function") key.modelData.action()
                    }
                }
            }
        }
    }
}
