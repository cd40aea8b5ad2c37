pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
// The key pad of an infrared remote: a title, the power key and a grid of
// keys ([{ label, icon, learned, action }]). Every key shows its label, under
// its icon when it has one; a key with no code yet is drawn dashed and muted.
Item {
    id: root
    property var keys: []
    property var powerAction: null
    property bool powerLearned: true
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
                color: root.powerLearned ? Ko.danger : Ko.alpha(Ko.danger, 0.55)
                CasoruIcon { anchors.centerIn: parent; source: "assets/icons/ui/power.svg"; size: 24; color: Ko.onDanger }
                // qmllint: a callback the user of this item hands in: a function, or null.
                CasoruTap { onTapped: if (typeof root.powerAction === "function") root.powerAction() } // qmllint disable type
                CasoruFocusRing {
                    radius: 23
                    enabled: typeof root.powerAction === "function"
                    // qmllint: a callback the user of this item hands in: a function, or null.
                    onActivated: root.powerAction() // qmllint disable type
                }
            }
            Text {
                objectName: "powerLabel"
                anchors.right: parent.right
                anchors.rightMargin: 54
                anchors.verticalCenter: parent.verticalCenter
                text: "POWER"
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Ko.textMuted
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
                    readonly property bool learned: key.modelData.learned !== false
                    CasoruShadow {
                        anchors.fill: parent
                        visible: Ko.s.glow
                        shadow: ({ color: Ko.alpha(Ko.primary, 0.12), dx: 0, dy: 0, blur: 8, spread: 0 })
                        radius: key.r
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: key.r
                        color: keyTap.pressed ? Ko.primarySoft : key.learned ? Ko.surfaceAlt : "transparent"
                        border.color: key.learned ? Ko.border : Ko.borderStrong
                        border.width: Math.max(1, Ko.s.borderWidth)
                    }
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        spacing: 2
                        CasoruIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: !!key.modelData.icon
                            source: key.modelData.icon || ""
                            size: 22
                            color: key.learned ? Ko.text : Ko.textMuted
                        }
                        Text {
                            objectName: "keyLabel"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: key.modelData.label || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Ko.bodyFont
                            font.pixelSize: key.modelData.icon ? 10 : 14
                            font.weight: Font.Bold
                            color: key.learned ? Ko.text : Ko.textMuted
                        }
                        Text {
                            objectName: "keyUnlearned"
                            visible: !key.learned
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "Learn"
                            textFormat: Text.PlainText
                            font.family: Ko.bodyFont
                            font.pixelSize: 9
                            color: Ko.primary
                        }
                    }
                    CasoruTap {
                        id: keyTap
                        onTapped: if (typeof key.modelData.action === "function") key.modelData.action()
                    }
                    CasoruFocusRing {
                        radius: key.r
                        onActivated: if (typeof key.modelData.action === "function") key.modelData.action()
                    }
                }
            }
        }
    }
}
