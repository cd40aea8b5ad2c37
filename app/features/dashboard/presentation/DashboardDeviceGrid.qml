import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The dashboard's device tiles in one wrapping grid: every socket, plug
// without sockets, sensor, detector, cover, voice hub and infrared remote
// of the dashboard state, as cards with their readings and quick actions.
// Cover cards hold the compact cover controls; a socket's badge switches it
// unless its last switch still awaits the device.
//   DashboardDeviceGrid { width: parent.width; dashboardState: st }
Item {
    id: grid
    property DashboardScreenState dashboardState: null
    readonly property alias gridModel: tiles
    readonly property real tileWidth: tiles.tileWidthFor(width, Ko.s.minTileWidth, Ko.s.maxTileWidth)
    // The socket switch belongs to the dashboard state; without one the
    // badges stay plain icons.
    readonly property bool canSwitch: dashboardState !== null && typeof dashboardState.toggleSocket === "function"

    function open(route, args) {
        if (args && Object.keys(args).length > 0)
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            Navigator.pushNamed(route, args) // qmllint disable unqualified
        else
            Navigator.pushNamed(route)
    }
    function toneColor(tone) {
        switch (tone) {
        case "primary": return Ko.primary
        case "success": return Ko.success
        case "info": return Ko.info
        case "alert": return Ko.danger
        case "warning": return Ko.warning
        default: return Ko.textMuted
        }
    }

    objectName: "dashboardDeviceGrid"
    implicitHeight: flow.implicitHeight

    DashboardGridModel {
        id: tiles
        source: grid.dashboardState
        active: grid.visible
    }

    component Chip: Item {
        id: chip
        required property var chipData
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        readonly property color tint: grid.toneColor(chipData.tone) // qmllint disable unqualified
        readonly property bool isStatus: chipData.status === true
        readonly property bool hasIcon: chipData.icon !== ""
        readonly property real pad: isStatus ? 8 : 6
        // Never wider than the tile's inner width; a long text elides.
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        readonly property real textRoom: grid.tileWidth - 28 - 2 * pad - (hasIcon ? 16 : 0) // qmllint disable unqualified
        property alias text: label.text
        implicitWidth: chipRow.implicitWidth + 2 * pad
        implicitHeight: chipRow.implicitHeight + 8
        Rectangle {
            anchors.fill: parent
            radius: chip.isStatus ? height / 2 : Math.min(8, Ko.s.controlRadius)
            color: Ko.alpha(chip.tint, chip.isStatus ? 0.16 : 0.12)
        }
        Row {
            id: chipRow
            anchors.verticalCenter: parent.verticalCenter
            x: chip.pad
            spacing: 4
            CasoruIcon {
                visible: chip.hasIcon
                source: chip.chipData.icon
                size: 12
                color: chip.tint
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: chip.chipData.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                width: Math.min(implicitWidth, chip.textRoom)
                font.family: Ko.bodyFont
                font.pointSize: 11 * 0.75
                font.weight: chip.isStatus ? Font.Bold : Font.Medium
                color: chip.isStatus ? chip.tint : Ko.text
            }
        }
    }

    component Tile: KoDeviceCard {
        id: card
        required property int index
        required property string tileKey
        required property string family
        required iconAsset
        required subtitle
        required statusLabel
        required property string title
        required property bool isOn
        required property var chips
        required property var tileActions
        required property string tapRoute
        required property var tapArguments
        required property string deviceId
        required property string socketId
        required property bool pending
        required property bool toggleable

        objectName: "deviceTile:" + tileKey
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        width: grid.tileWidth // qmllint disable unqualified
        name: title
        live: isOn
        readings: Repeater {
            model: card.chips
            delegate: Chip {
                required property var modelData
                required property int index
                objectName: "chip" + index
                chipData: modelData
            }
        }
        actions: card.tileActions.map(a => ({
            icon: a.icon,
            label: a.label,
            action: function () { grid.open(a.route, a.arguments) }
        }))
        action: function () { grid.open(card.tapRoute, card.tapArguments) }
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        iconAction: card.family === "socket" && card.toggleable && grid.canSwitch // qmllint disable unqualified
                    ? function () { grid.dashboardState.toggleSocket(card.deviceId, card.socketId) }
                    : null
    }

    Flow {
        id: flow
        width: grid.width
        spacing: kGap
        readonly property real kGap: 12
        Repeater {
            model: tiles
            delegate: Tile {
                id: tile
                required property string coverKind
                required property int coverPosition
                // Cover tiles only; an inactive loader takes no room.
                controls: Loader {
                    active: tile.family === "cover"
                    sourceComponent: DashboardCoverControls {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: tile.width - 28 // qmllint disable unqualified
                        kind: tile.coverKind // qmllint disable unqualified
                        userId: tiles.userId // qmllint disable unqualified
                        deviceId: tile.deviceId // qmllint disable unqualified
                        position: tile.coverPosition // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
