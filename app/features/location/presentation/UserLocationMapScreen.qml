import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The user's stored fixes of a time range on a map, kept live: the track
// (cut at gaps in time), its start and end, the live position and, when
// asked for, a heat map of visited places. The map opens full screen too;
// only one map view exists at a time.
Item {
    id: root
    property var route
    objectName: "UserLocationMapScreen"
    readonly property alias screenState: st

    UserLocationMapScreenState {
        id: st
        autoOpen: true
    }

    // The live dot's pulse, 0 to 1 over 1.8 s, over and over.
    property real pulse
    NumberAnimation on pulse {
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        running: st.hasLive && !CasoruTheme.reduceMotion
    }

    // A filled circle with a white rim and a white icon: the track's start and end.
    component EndpointDot: Item {
        id: dot
        property color dotColor: "#22C55E"
        property real size: 30
        property string icon: ""
        width: size
        height: size
        Rectangle {
            anchors.centerIn: parent
            width: dot.size + 8
            height: width
            radius: width / 2
            color: Ko.alpha(dot.dotColor, 0.22)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: dot.dotColor
            border.color: "white"
            border.width: 2.5
        }
        CasoruIcon {
            anchors.centerIn: parent
            source: dot.icon
            size: 16
            color: "white"
        }
    }

    // A card of one line of small text behind an icon: the privacy note and
    // the tracking banner.
    component NoteCard: Rectangle {
        id: note
        property string icon: ""
        property color iconColor: Ko.textMuted
        property color textColor: Ko.textMuted
        property int textSize: 12
        property string text: ""
        property color fill: Ko.surfaceAlt
        height: Math.max(noteText.implicitHeight, 22) + 24
        radius: Ko.s.cardRadius
        color: note.fill
        MaterialIcon {
            id: noteIcon
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: note.icon
            size: 22
            color: note.iconColor
        }
        Text {
            id: noteText
            objectName: "noteText"
            anchors.left: noteIcon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: note.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: note.textColor
            font.family: Ko.bodyFont
            font.pixelSize: note.textSize
        }
    }

    // A read-only range field that opens the pickers.
    component RangeField: CasoruTextField {
        readOnly: true
        suffix: MaterialIcon {
            name: "calendar_today"
            size: 20
            color: Ko.textMuted
        }
    }

    // One figure of the latest fix: its icon, its label above its value.
    component MetricTile: KoSurface {
        id: tile
        property string icon: ""
        property string label: ""
        property string value: ""
        padding: 12
        borderColor: Ko.alpha(Ko.accent, 0.25)
        width: tileRow.implicitWidth + 2 * padding
        height: tileRow.implicitHeight + 2 * padding
        Row {
            id: tileRow
            spacing: 10
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: tile.icon
                size: 22
                color: Ko.accent
            }
            Column {
                spacing: 2
                Text {
                    text: tile.label
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "tileValue"
                    text: tile.value
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 17
                    font.bold: true
                }
            }
        }
    }

    // A bound is picked as a day, then a time; cancelling either leaves it.
    function pickRange(isStart) {
        st.beginPick(isStart);
        rangeDatePicker.heading = isStart ? "From" : "To";
        rangeDatePicker.pick(st.pickInitialDay, st.firstPickDay, st.lastPickDay);
    }
    CasoruDatePicker {
        id: rangeDatePicker
        objectName: "rangeDatePicker"
        onPicked: function (day) {
            st.pickDay(day);
            rangeTimePicker.pick(st.pickHour, st.pickMinute);
        }
        onCancelled: st.cancelPick()
    }
    CasoruTimePicker {
        id: rangeTimePicker
        objectName: "rangeTimePicker"
        onPicked: (hour, minute) => st.pickTime(hour, minute)
    }

    // A 44-pixel round button over the map.
    component MapActionButton: Item {
        id: button
        property string icon: ""
        property string tooltip: ""
        property var action: null
        width: 44
        height: 44
        opacity: enabled ? 1 : 0.6
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: button.enabled ? Ko.alpha(Ko.surface, 0.96) : Ko.surfaceAlt
            border.color: Ko.border
            border.width: 1
        }
        CasoruIcon {
            anchors.centerIn: parent
            source: button.icon
            size: 22
            color: button.enabled ? Ko.accent : Ko.textMuted
        }
        HoverHandler { id: hover }
        TapHandler {
            enabled: button.enabled
            // qmllint: a callback the user of this item hands in: a function, or null.
            onTapped: if (typeof button.action === "function") button.action() // qmllint disable type
        }
        ToolTip.visible: hover.hovered && button.tooltip !== ""
        ToolTip.text: button.tooltip
        ToolTip.delay: 500
    }

    // The map with what is drawn over it, its veil, its empty sentence and its buttons.
    component MapStack: Item {
        id: stack
        property bool inFullscreen: false
        property UserLocationMapScreenState mapState: null
        property real pulse: 0
        readonly property alias map: mapView

        MapTileView {
            id: mapView
            objectName: "locationMap"
            anchors.fill: parent
            readonly property real k: 1 / mapView.camera.layerScale
            Component.onCompleted: {
                mapView.moveTo(stack.mapState.initialLatitude, stack.mapState.initialLongitude, stack.mapState.initialZoom);
                if (mapView.ready)
                    stack.mapState.mapViewReady(mapView.camera);
            }
            onReadyChanged: if (mapView.ready) stack.mapState.mapViewReady(mapView.camera)

            layerOverlay: [
                Repeater {
                    objectName: "heatCells"
                    model: stack.mapState.heatCells
                    delegate: Item {
                        id: cell
                        required property var modelData
                        // qmllint: the map view of this stack, which this qmllint does not see from a delegate.
                        readonly property point at: (mapView.revision, mapView.layerPointFor(cell.modelData.latitude, cell.modelData.longitude)) // qmllint disable unqualified
                        readonly property real d: cell.modelData.diameter * mapView.k // qmllint disable unqualified
                        objectName: "heatCell"
                        x: at.x - d / 2
                        y: at.y - d / 2
                        width: d
                        height: d
                        enabled: false
                        Shape {
                            anchors.fill: parent
                            ShapePath {
                                strokeColor: "transparent"
                                fillGradient: RadialGradient {
                                    centerX: cell.d / 2
                                    centerY: cell.d / 2
                                    centerRadius: cell.d / 2
                                    focalX: centerX
                                    focalY: centerY
                                    GradientStop { position: 0; color: Ko.alpha(cell.modelData.color, 0.55 + 0.35 * cell.modelData.t) }
                                    GradientStop { position: 1; color: Ko.alpha(cell.modelData.color, 0.08) }
                                }
                                PathAngleArc {
                                    centerX: cell.d / 2
                                    centerY: cell.d / 2
                                    radiusX: cell.d / 2
                                    radiusY: cell.d / 2
                                    startAngle: 0
                                    sweepAngle: 360
                                }
                            }
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: Math.max(cell.d * 0.25, 24 * mapView.k) // qmllint disable unqualified
                            height: width
                            radius: width / 2
                            color: Qt.rgba(1, 1, 1, 0.65)
                            Text {
                                anchors.centerIn: parent
                                text: cell.modelData.count
                                textFormat: Text.PlainText
                                color: "#111111"
                                font.family: Ko.bodyFont
                                font.bold: true
                                font.pixelSize: 11 * mapView.k // qmllint disable unqualified
                            }
                        }
                    }
                },
                Shape {
                    id: trackShape
                    objectName: "trackShape"
                    visible: stack.mapState.segmentCount > 0 || stack.mapState.connectorCount > 0
                    readonly property string segments: (stack.mapState.layersRevision, stack.mapState.segmentsPath(mapView.level, mapView.camera.originX, mapView.camera.originY))
                    readonly property string connectors: (stack.mapState.layersRevision, stack.mapState.connectorsPath(mapView.level, mapView.camera.originX, mapView.camera.originY))
                    ShapePath {
                        objectName: "trackHalo"
                        strokeColor: Ko.alpha(Ko.accent, 0.18)
                        strokeWidth: 10 * mapView.k
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: trackShape.segments }
                    }
                    ShapePath {
                        objectName: "trackConnectors"
                        strokeColor: Ko.alpha(Ko.accent, 0.35)
                        strokeWidth: 3 * mapView.k
                        fillColor: "transparent"
                        strokeStyle: ShapePath.DashLine
                        dashPattern: [0.01, 2]
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: trackShape.connectors }
                    }
                    ShapePath {
                        objectName: "trackCore"
                        strokeColor: Ko.accent
                        strokeWidth: 4 * mapView.k
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: trackShape.segments }
                    }
                },
                EndpointDot {
                    objectName: "trackStartMarker"
                    readonly property point at: (mapView.revision, mapView.layerPointFor(stack.mapState.startLatitude, stack.mapState.startLongitude))
                    visible: stack.mapState.hasEndpoints
                    dotColor: "#22C55E"
                    size: 30
                    icon: "assets/icons/flag.svg"
                    x: at.x - width / 2
                    y: at.y - height / 2
                    scale: mapView.k
                },
                EndpointDot {
                    objectName: "trackEndMarker"
                    readonly property point at: (mapView.revision, mapView.layerPointFor(stack.mapState.endLatitude, stack.mapState.endLongitude))
                    visible: stack.mapState.hasEndpoints
                    dotColor: "#F59E0B"
                    size: 34
                    icon: "assets/icons/location.svg"
                    x: at.x - width / 2
                    y: at.y - height / 2
                    scale: mapView.k
                },
                Item {
                    id: liveDot
                    objectName: "liveLocationDot"
                    readonly property point at: (mapView.revision, mapView.layerPointFor(stack.mapState.liveLatitude, stack.mapState.liveLongitude))
                    visible: stack.mapState.hasLive
                    width: 64
                    height: 64
                    x: at.x - 32
                    y: at.y - 32
                    scale: mapView.k
                    Rectangle {
                        anchors.centerIn: parent
                        width: 64
                        height: 64
                        radius: 32
                        color: Ko.accent
                        opacity: (1 - stack.pulse) * 0.35
                        scale: 0.4 + 0.6 * stack.pulse
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 26
                        height: 26
                        radius: 13
                        color: Ko.alpha(Ko.accent, 0.2)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        radius: 11
                        color: Ko.alpha(Ko.accent, 0.25)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        radius: 8
                        color: Ko.accent
                        border.color: "white"
                        border.width: 2.5
                    }
                }
            ]
        }

        Rectangle {
            objectName: "mapLoadingVeil"
            anchors.fill: parent
            visible: stack.mapState.loading
            color: Ko.alpha(Ko.bg, 0.55)
            CasoruSpinner {
                anchors.centerIn: parent
                size: 32
            }
        }

        Text {
            objectName: "mapEmptyText"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            visible: stack.mapState.nothingToShow
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "No location records found for the selected time range."
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
            style: Text.Outline
            styleColor: Ko.alpha(Ko.bg, 0.8)
        }

        Column {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            anchors.bottomMargin: 28
            spacing: 10
            MapActionButton {
                objectName: "mapFullscreenButton"
                icon: stack.inFullscreen ? "assets/icons/fullscreen-exit.svg" : "assets/icons/fullscreen.svg"
                tooltip: stack.inFullscreen ? "Exit full screen" : "View full screen"
                action: () => stack.mapState.toggleFullscreen(!stack.inFullscreen)
            }
            MapActionButton {
                objectName: "mapCenterButton"
                icon: "assets/icons/my-location.svg"
                tooltip: "Center on latest location"
                enabled: stack.mapState.hasLatest
                action: () => stack.mapState.centerOnLatest()
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Location Tracking"
        currentRoute: "/dashboard/location-tracking"
        // The back action closes the full-screen map first.
        Component.onCompleted: frame.onBack = function () {
            if (!st.backClosesFullscreen())
                Navigator.pop(); // qmllint disable unqualified
        }
        body: Flickable {
            id: scroller
            objectName: "locationScroller"
            contentHeight: column.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            interactive: !st.fullscreen
            // The map section comes into view a tenth below the top.
            NumberAnimation {
                id: focusScroll
                target: scroller
                property: "contentY"
                duration: CasoruTheme.reduceMotion ? 0 : 350
                easing.type: Easing.InOutCubic
            }
            Connections {
                target: st
                function onFocusMapSection() {
                    focusScroll.stop();
                    focusScroll.to = Math.max(0, Math.min(column.y + mapSection.y - scroller.height * 0.1,
                                                          scroller.contentHeight - scroller.height));
                    focusScroll.start();
                }
            }
            Column {
                id: column
                readonly property real outer: st.contentWidth(scroller.width, root.width)
                x: (scroller.width - width) / 2
                y: 24
                width: Math.max(0, outer - 2 * st.sideMargin(outer))
                spacing: 16

                Item {
                    id: header
                    objectName: "locationHeader"
                    readonly property bool stacked: st.headerStacked(width)
                    readonly property bool menuShown: st.userMenuShown
                    width: parent.width
                    height: stacked ? (menuShown ? userMenu.height + 12 : 0) + titleRow.height
                                    : Math.max(titleRow.height, menuShown ? userMenu.height : 0)

                    CasoruDropdown {
                        id: userMenu
                        objectName: "userMenu"
                        visible: header.menuShown
                        y: header.stacked ? 0 : (header.height - height) / 2
                        width: header.stacked ? header.width : st.userMenuWidth(header.width)
                        label: "User"
                        items: st.userMenuItems
                        value: {
                            const all = st.userMenuItems;
                            for (let i = 0; i < all.length; ++i)
                                if (all[i].value === st.selectedUser)
                                    return all[i];
                            return undefined;
                        }
                        itemLabel: item => item.label
                        itemEnabled: item => item.enabled
                        itemBold: item => item.bold
                        changeAction: item => st.chooseUser(item.value)
                    }
                    Item {
                        id: titleRow
                        x: header.stacked || !header.menuShown ? 0 : userMenu.width + 16
                        y: header.stacked ? (header.menuShown ? userMenu.height + 12 : 0) : (header.height - height) / 2
                        width: header.width - x
                        height: Math.max(headerTitle.implicitHeight, focusButton.height)
                        Text {
                            id: headerTitle
                            objectName: "locationHeaderTitle"
                            anchors.left: parent.left
                            anchors.right: focusButton.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: st.headerTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.text
                            font.family: Ko.headingFont
                            font.pixelSize: 24
                            font.weight: Font.DemiBold
                        }
                        CasoruIconButton {
                            id: focusButton
                            objectName: "focusLiveButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "assets/icons/my-location.svg"
                            iconColor: Ko.accent
                            tooltip: st.focusText
                            action: () => st.focusOnLiveLocation()
                        }
                    }
                }

                NoteCard {
                    objectName: "privacyNote"
                    width: parent.width
                    icon: "privacy_tip"
                    text: st.privacyText
                }

                NoteCard {
                    objectName: "trackingBanner"
                    width: parent.width
                    fill: st.tracking ? Ko.primarySoft : Ko.surfaceAlt
                    icon: st.tracking ? "gps_fixed" : "gps_off"
                    iconColor: st.tracking ? Ko.primary : Ko.textMuted
                    textColor: st.tracking ? Ko.text : Ko.textMuted
                    textSize: 13
                    text: st.trackingText
                }

                Flow {
                    id: filters
                    objectName: "locationFilters"
                    readonly property bool stacked: st.filtersStacked(width)
                    readonly property real fieldWidth: st.filterFieldWidth(width)
                    width: parent.width
                    spacing: 12
                    RangeField {
                        id: fromField
                        objectName: "rangeFromField"
                        width: filters.fieldWidth
                        label: "From"
                        text: st.fromText
                        tapAction: () => root.pickRange(true)
                    }
                    RangeField {
                        objectName: "rangeToField"
                        width: filters.fieldWidth
                        label: "To"
                        text: st.toText
                        tapAction: () => root.pickRange(false)
                    }
                    // In one line the buttons sit on the fields' baseline.
                    Item {
                        width: rangeButtons.width
                        height: filters.stacked ? rangeButtons.height : fromField.height
                        Row {
                            id: rangeButtons
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: filters.stacked ? 0 : 2
                            spacing: 12
                            CasoruButton {
                                objectName: "rangeApplyButton"
                                label: "Apply"
                                action: st.loading ? null : () => st.apply()
                            }
                            CasoruButton {
                                objectName: "rangeLast24Button"
                                label: "Last 24 hours"
                                variant: "ghost"
                                action: st.loading ? null : () => st.resetRange()
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "locationErrorCard"
                    width: parent.width
                    visible: st.error !== ""
                    height: Math.max(errorText.implicitHeight, 32) + 24
                    radius: Ko.s.cardRadius
                    color: Ko.alpha(Ko.danger, 0.12)
                    border.color: Ko.alpha(Ko.danger, 0.4)
                    border.width: Ko.s.borderWidth
                    MaterialIcon {
                        id: errorIcon
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        name: "error_outline"
                        size: 22
                        color: Ko.danger
                    }
                    Text {
                        id: errorText
                        objectName: "locationError"
                        anchors.left: errorIcon.right
                        anchors.leftMargin: 12
                        anchors.right: errorClose.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: st.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Ko.danger
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    Item {
                        id: errorClose
                        objectName: "locationErrorClose"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36
                        height: 36
                        MaterialIcon {
                            anchors.centerIn: parent
                            name: "close"
                            size: 20
                            color: Ko.danger
                        }
                        CasoruTap { onTapped: st.clearError() }
                        CasoruFocusRing {
                            radius: 18
                            onActivated: st.clearError()
                        }
                    }
                }

                Row {
                    spacing: 8
                    CasoruChip {
                        objectName: "showTrackChip"
                        label: "Show track"
                        selected: st.showTrack
                        action: () => st.showTrack = !st.showTrack
                    }
                    CasoruChip {
                        objectName: "heatmapChip"
                        label: "Heatmap"
                        selected: st.showHeatmap
                        action: () => st.showHeatmap = !st.showHeatmap
                    }
                }

                Item {
                    id: mapSection
                    objectName: "mapSection"
                    width: parent.width
                    height: st.mapSectionHeight(root.Window.window ? root.Window.height : NaN)
                    CasoruShadow {
                        anchors.fill: parent
                        visible: Ko.shadowSm !== null
                        shadow: Ko.shadowSm || ({})
                        radius: Ko.s.cardRadius
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: Ko.s.cardRadius
                        color: st.fullscreen ? Ko.alpha(Ko.primary, 0.06) : Ko.surface
                        border.color: Ko.border
                        border.width: Ko.s.borderWidth
                        clip: true
                        Loader {
                            anchors.fill: parent
                            anchors.margins: Ko.s.borderWidth
                            active: !st.fullscreen
                            // qmllint: the screen's own state and pulse, which this qmllint does not see from a loader's component.
                            sourceComponent: MapStack {
                                mapState: st // qmllint disable unqualified
                                pulse: root.pulse // qmllint disable unqualified
                            }
                        }
                        Text {
                            objectName: "fullscreenPlaceholder"
                            anchors.centerIn: parent
                            visible: st.fullscreen
                            text: "Full screen map is open"
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                        }
                    }
                }

                KoSurface {
                    objectName: "latestSummary"
                    width: parent.width
                    height: summary.implicitHeight + 2 * padding
                    Column {
                        id: summary
                        width: parent.width
                        spacing: 12
                        Text {
                            width: parent.width
                            text: "Latest recorded position"
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Flow {
                            objectName: "latestTiles"
                            width: parent.width
                            visible: st.hasLatest
                            spacing: 10
                            Repeater {
                                model: st.latestTiles
                                delegate: MetricTile {
                                    required property var modelData
                                    objectName: "latestTile:" + modelData.label
                                    icon: modelData.icon
                                    label: modelData.label
                                    value: modelData.value
                                }
                            }
                        }
                        Flow {
                            objectName: "latestDetails"
                            width: parent.width
                            visible: st.hasLatest
                            spacing: 16
                            Repeater {
                                model: st.latestDetails
                                delegate: Row {
                                    id: entry
                                    required property var modelData
                                    objectName: "latestDetail:" + modelData.label
                                    spacing: 0
                                    Text {
                                        text: entry.modelData.label + ": "
                                        textFormat: Text.PlainText
                                        color: Ko.textMuted
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 13
                                    }
                                    Text {
                                        objectName: "latestDetailValue"
                                        text: entry.modelData.value
                                        textFormat: Text.PlainText
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "latestEmpty"
                            width: parent.width
                            visible: !st.hasLatest
                            text: st.noRecordsText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                        }
                        Text {
                            objectName: "latestCountLine"
                            width: parent.width
                            visible: st.summaryLine !== ""
                            text: st.summaryLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: overlay
        objectName: "fullscreenMapOverlay"
        anchors.fill: parent
        visible: st.fullscreen
        color: Qt.rgba(0, 0, 0, 0.6)
        // The back action closes the full-screen map and stays on the screen.
        focus: visible
        onVisibleChanged: if (visible) overlay.forceActiveFocus()
        Keys.onEscapePressed: st.backClosesFullscreen()
        Keys.onBackPressed: st.backClosesFullscreen()
        // Taps outside the map do not reach the page below.
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 12
            radius: 16
            color: Ko.surface
            clip: true
            Loader {
                anchors.fill: parent
                active: st.fullscreen
                // qmllint: as for the page's map above.
                sourceComponent: MapStack {
                    inFullscreen: true
                    mapState: st // qmllint disable unqualified
                    pulse: root.pulse // qmllint disable unqualified
                }
            }
        }
    }
}
