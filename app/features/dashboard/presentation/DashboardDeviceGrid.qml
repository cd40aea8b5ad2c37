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
// The grid is a list of rows that builds only the rows in view (and a
// little beyond), reusing their delegates as it scrolls; the page above and
// below the tiles goes in its header and footer. Tab walks the tiles in
// order and the view scrolls to whatever takes the keyboard.
//   DashboardDeviceGrid { anchors.fill: parent; dashboardState: st; header: ...; footer: ... }
ListView {
    id: grid
    property DashboardScreenState dashboardState: null
    // Whether the tiles show; the header and footer show either way.
    property bool showTiles: true
    // The room left and right of the tiles.
    property real sideMargin: 0
    readonly property alias gridModel: tiles
    readonly property real tileWidth: rows.tileWidth
    // The socket switch belongs to the dashboard state; without one the
    // badges stay plain icons.
    readonly property bool canSwitch: dashboardState !== null && typeof dashboardState.toggleSocket === "function"
    readonly property real kGap: 12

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
    // The tile that holds item, or null.
    function tileOf(item) {
        for (let i = item; i && i !== grid; i = i.parent) {
            if (i.tileKey !== undefined && i.objectName.startsWith("deviceTile:"))
                return i
        }
        return null
    }
    function holds(item) {
        for (let i = item; i; i = i.parent) {
            if (i === grid.contentItem)
                return true
        }
        return false
    }
    // Scrolls as little as shows all of item (its top when it is taller
    // than the view).
    function reveal(item) {
        if (!item || !holds(item) || grid.height <= 0)
            return
        const top = item.mapToItem(grid.contentItem, 0, 0).y - kGap
        const bottom = top + item.height + 2 * kGap
        const lowest = grid.originY + Math.max(0, grid.contentHeight - grid.height)
        if (top < grid.contentY)
            grid.contentY = Math.max(grid.originY, top)
        else if (bottom > grid.contentY + grid.height)
            grid.contentY = Math.min(lowest, Math.max(grid.originY, Math.min(top, bottom - grid.height)))
    }

    // A header that grows (the page's cards filled in by the load, a banner,
    // the company switch) moves the view's start up past its top, which
    // then hides the page's first card: while the view sits at its top, it
    // follows the start and stays there.
    property bool atTop: true
    onContentYChanged: atTop = contentY <= originY + 0.5
    onOriginYChanged: {
        if (atTop)
            contentY = originY
    }

    // Where the keyboard was when the rows change shape: the tile and the
    // control in it.
    property string focusTile: ""
    property string focusControl: ""

    objectName: "dashboardDeviceGrid"
    model: rows
    spacing: kGap
    reuseItems: true
    cacheBuffer: 400
    currentIndex: -1
    keyNavigationEnabled: false
    boundsBehavior: Flickable.DragOverBounds
    clip: true

    Window.onActiveFocusItemChanged: grid.reveal(Window.activeFocusItem)

    DashboardGridModel {
        id: tiles
        source: grid.dashboardState
        active: grid.visible
    }
    DashboardGridRows {
        id: rows
        tiles: tiles
        enabled: grid.showTiles
        width: Math.max(0, grid.width - 2 * grid.sideMargin)
        minTile: Ko.s.minTileWidth
        maxTile: Ko.s.maxTileWidth
        onRelayoutStarted: {
            const tile = grid.tileOf(grid.Window.activeFocusItem)
            grid.focusTile = tile ? tile.tileKey : ""
            grid.focusControl = tile ? grid.Window.activeFocusItem.objectName : ""
        }
        // qmllint: Qt.callLater is a function; this qmllint types it as a value.
        onRelayoutFinished: if (grid.focusTile !== "") Qt.callLater(grid.refocus) // qmllint disable type
        // The view keeps the rows it stops showing for reuse; once the home
        // has shrunk by many rows (a thousand devices become a dozen) they
        // would hold their tiles for nothing, so they are let go.
        property int lastCount: 0
        onCountChanged: {
            if (count + 8 < lastCount) {
                grid.reuseItems = false
                grid.reuseItems = true
            }
            lastCount = count
        }
    }
    // After the rows changed shape, the keyboard goes back to the tile (and
    // its control) it was on: the delegate that held it may show another
    // tile now.
    function refocus() {
        const key = grid.focusTile
        const control = grid.focusControl
        grid.focusTile = ""
        const row = rows.rowOfTile(key)
        if (row < 0)
            return
        grid.positionViewAtIndex(row, ListView.Contain)
        const tile = rows.findItem(grid.contentItem, "deviceTile:" + key)
        if (!tile)
            return
        const target = control !== "" ? rows.findItem(tile, control) : null
        // qmllint: findItem answers an item typed as a QObject, which this qmllint cannot see into.
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason) // qmllint disable
        else
            tile.forceActiveFocus(Qt.TabFocusReason) // qmllint disable
        grid.reveal(grid.Window.activeFocusItem)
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

    delegate: Item {
        id: rowItem
        required property int index
        required property int first
        required property int tileCount
        objectName: "tileRow:" + index
        // qmllint: an id of this file read in a delegate, which this qmllint does not resolve.
        width: grid.width // qmllint disable unqualified
        height: tileRow.height
        // A row kept for reuse stays a child of the list: hidden, Tab passes
        // it by, and its tiles stop following the readings (each change
        // would redraw the window for tiles no one sees). A new or reused
        // row takes its place in the order Tab walks.
        property bool pooled: false
        ListView.onPooled: {
            rowItem.pooled = true
            rowItem.visible = false
        }
        // qmllint: an id of this file read in a delegate, which this qmllint does not resolve.
        Component.onCompleted: Qt.callLater(rows.arrangeTabOrder, grid) // qmllint disable unqualified
        ListView.onReused: {
            rowItem.pooled = false
            rowItem.visible = true
            // qmllint: an id of this file read in a delegate, which this qmllint does not resolve.
            Qt.callLater(rows.arrangeTabOrder, grid) // qmllint disable unqualified
        }
        Row {
            id: tileRow
            // qmllint: an id of this file read in a delegate, which this qmllint does not resolve.
            x: grid.sideMargin // qmllint disable unqualified
            spacing: grid.kGap // qmllint disable unqualified
            Repeater {
                model: DashboardGridRange {
                    // qmllint: an id of this file read in a delegate, which this qmllint does not resolve.
                    source: tiles // qmllint disable unqualified
                    first: rowItem.first
                    count: rowItem.tileCount
                    active: !rowItem.pooled
                    // Out of sight (the rows the list builds ahead of the
                    // view, or those scrolled past), the tiles hold their
                    // readings: a change would redraw the window for nothing
                    // seen. They catch up as the row comes into sight.
                    // qmllint: an id of this file read in a delegate, which this qmllint does not resolve.
                    following: rowItem.y + rowItem.height > grid.contentY && rowItem.y < grid.contentY + grid.height // qmllint disable unqualified
                }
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
}
