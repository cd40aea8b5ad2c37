import QtQuick
import Casoru.Ui
import Casoru.Widgets

// A raster map: tiles of the configured tile service under a camera that a
// drag moves and the wheel, a pinch or a double click zooms. Children are
// drawn over the map in screen coordinates (place them with pointFor(),
// which follows `revision`); `layerOverlay` takes items drawn in the tile
// layer's coordinates (layerPointFor()), which pan with the tiles without
// being rebuilt.
Item {
    id: view

    property alias centerLatitude: camera.centerLatitude
    property alias centerLongitude: camera.centerLongitude
    property alias zoom: camera.zoom
    property alias minZoom: camera.minZoom
    property alias maxZoom: camera.maxZoom
    readonly property alias revision: camera.revision
    readonly property alias level: camera.level
    readonly property alias camera: camera
    // Sized and laid out: the camera may be moved and points asked for.
    readonly property bool ready: width > 0 && height > 0
    property bool interactive: true
    property bool dark: Ko.dark === true
    default property alias overlay: screenLayer.data
    property alias layerOverlay: overlayInLayer.data

    // The user moved or zoomed the map (not a moveTo()).
    signal gestureMoved()

    function moveTo(latitude, longitude, zoomLevel) {
        camera.moveTo(latitude, longitude, zoomLevel === undefined ? camera.zoom : zoomLevel);
    }
    function pointFor(latitude, longitude) {
        return camera.pointFor(latitude, longitude);
    }
    function layerPointFor(latitude, longitude) {
        return camera.layerPointFor(latitude, longitude);
    }
    function coordinateAt(x, y) {
        return camera.coordinateAt(x, y);
    }

    clip: true

    MapViewport {
        id: camera
        viewWidth: view.width
        viewHeight: view.height
        devicePixelRatio: view.Screen.devicePixelRatio > 0 ? view.Screen.devicePixelRatio : 1
        dark: view.dark
    }

    // The colour of land not yet drawn.
    Rectangle {
        objectName: "mapBackground"
        anchors.fill: parent
        color: "#E0E0E0"
    }

    Item {
        id: tileLayer
        objectName: "mapTileLayer"
        x: camera.layerX
        y: camera.layerY
        scale: camera.layerScale
        transformOrigin: Item.TopLeft

        Repeater {
            model: camera.tiles
            delegate: Image {
                required property int tileX
                required property int tileY
                required property string tileSource
                objectName: "mapTile"
                x: tileX
                y: tileY
                width: 256
                height: 256
                asynchronous: true
                cache: true
                smooth: true
                fillMode: Image.Stretch
                source: tileSource
            }
        }

        Item {
            id: overlayInLayer
            objectName: "mapLayerOverlay"
        }
    }

    PinchArea {
        id: pinch
        anchors.fill: parent
        enabled: view.interactive
        property real lastScale: 1
        onPinchStarted: lastScale = 1
        onPinchUpdated: pinchEvent => {
            const step = Math.log2(pinchEvent.scale / lastScale);
            lastScale = pinchEvent.scale;
            camera.zoomAround(step, pinchEvent.center.x, pinchEvent.center.y);
            view.gestureMoved();
        }

        MouseArea {
            id: dragArea
            objectName: "mapDragArea"
            anchors.fill: parent
            enabled: view.interactive
            // A drag on the map moves the map, not the page it sits in.
            preventStealing: true
            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            property real lastX: 0
            property real lastY: 0
            onPressed: mouse => {
                lastX = mouse.x;
                lastY = mouse.y;
            }
            onPositionChanged: mouse => {
                camera.panBy(mouse.x - lastX, mouse.y - lastY);
                lastX = mouse.x;
                lastY = mouse.y;
                view.gestureMoved();
            }
            onDoubleClicked: mouse => {
                camera.zoomAround(1, mouse.x, mouse.y);
                view.gestureMoved();
            }
            // One level per wheel notch; a touchpad's small steps add up.
            onWheel: wheel => {
                const steps = wheel.angleDelta.y / 120;
                if (steps !== 0) {
                    camera.zoomAround(steps, wheel.x, wheel.y);
                    view.gestureMoved();
                }
            }
        }
    }

    Item {
        id: screenLayer
        objectName: "mapScreenOverlay"
        anchors.fill: parent
    }

    Rectangle {
        objectName: "mapAttribution"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: attributionText.implicitWidth + 8
        height: attributionText.implicitHeight + 4
        color: view.dark ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(1, 1, 1, 0.75)
        visible: attributionText.text.length > 0

        Text {
            id: attributionText
            objectName: "mapAttributionText"
            anchors.centerIn: parent
            text: camera.attribution
            textFormat: Text.PlainText
            color: view.dark ? "#D8D8D8" : "#333333"
            font.family: Ko.bodyFont
            font.pixelSize: 11
        }
    }
}
