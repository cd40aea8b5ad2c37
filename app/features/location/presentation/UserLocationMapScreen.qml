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
            Connections {
                target: st
                function onFocusMapSection() {
                    scroller.contentY = Math.max(0, Math.min(mapSection.y - scroller.height * 0.1,
                                                             scroller.contentHeight - scroller.height));
                }
            }
            Column {
                id: column
                x: (scroller.width - width) / 2
                y: 24
                width: Math.min(scroller.width - (scroller.width >= 700 ? 48 : 32), 1200)
                spacing: 16

                Text {
                    objectName: "locationError"
                    width: parent.width
                    visible: st.error !== ""
                    text: st.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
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
                Rectangle {
                    id: mapSection
                    objectName: "mapSection"
                    width: parent.width
                    height: {
                        const h = root.height * 0.55;
                        return isFinite(h) ? Math.max(260, Math.min(480, h)) : 320;
                    }
                    radius: 16
                    color: Ko.surface
                    border.color: Ko.border
                    clip: true
                    Loader {
                        anchors.fill: parent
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
