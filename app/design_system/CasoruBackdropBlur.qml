import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects

// Frosted glass: a Gaussian blur of what `backdrop` draws under this item,
// clipped to a rounded rectangle of `radius`. Glass controls put it under
// their translucent fill. `backdrop` must lie behind the control and never
// contain it (a sibling beneath it, or the content a bar floats over).
//
// The blur needs the scene graph's shaders; the software renderer has none,
// so there `active` stays false and the control shows its translucent
// colour alone. Every pass is a layer that is redrawn only when what it
// shows changes, so a still backdrop costs nothing per frame.
Item {
    id: root
    property Item backdrop: null
    property real sigma: 0
    property real radius: 0

    readonly property bool shadersAvailable: GraphicsInfo.shaderType === GraphicsInfo.RhiShader
    readonly property bool active: backdrop !== null && sigma > 0 && width > 0 && height > 0
                                   && shadersAvailable && Window.window !== null
    // The backdrop is sampled at a quarter of its size: a blur this wide
    // loses nothing to it, and the passes touch a sixteenth of the pixels.
    readonly property real sampleScale: 0.25
    // The sampled area reaches three sigma past each edge, so the edges blur
    // with what lies beside the control, but never past the backdrop: the
    // blur repeats the backdrop's edge there, so it stays opaque and nothing
    // sharp shows through.
    readonly property real margin: Math.ceil(3 * sigma)
    // This item's area in the backdrop's coordinates, and the sampled one.
    property rect area: Qt.rect(0, 0, 0, 0)
    property rect reach: Qt.rect(0, 0, 0, 0)

    function updateArea() {
        if (!active || !backdrop)
            return
        const r = backdrop.mapFromItem(root, 0, 0, width, height)
        if (r.x !== area.x || r.y !== area.y || r.width !== area.width || r.height !== area.height)
            area = r
        const x0 = Math.max(0, r.x - margin)
        const y0 = Math.max(0, r.y - margin)
        const x1 = Math.max(x0, Math.min(backdrop.width, r.x + r.width + margin))
        const y1 = Math.max(y0, Math.min(backdrop.height, r.y + r.height + margin))
        if (x0 !== reach.x || y0 !== reach.y || x1 - x0 !== reach.width || y1 - y0 !== reach.height)
            reach = Qt.rect(x0, y0, x1 - x0, y1 - y0)
    }
    onActiveChanged: updateArea()
    onMarginChanged: updateArea()
    onBackdropChanged: updateArea()
    onWidthChanged: updateArea()
    onHeightChanged: updateArea()
    Component.onCompleted: updateArea()
    // Scrolling or an ancestor's move shifts the area without telling this
    // item; check once per rendered frame (no frame is asked for).
    Connections {
        target: root.active ? root.Window.window : null
        function onAfterAnimating() { root.updateArea() }
    }

    // The passes exist only while the blur is on: an opaque design, the
    // software renderer or an empty control makes none, so their layers and
    // shaders cost nothing there (not even at start-up).
    Loader {
        anchors.fill: parent
        active: root.active
        sourceComponent: Component {
            Item {
                Item {
                    id: blurred
                    anchors.fill: parent
                    visible: false
                    ShaderEffectSource {
                        id: capture
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        x: root.reach.x - root.area.x // qmllint disable unqualified
                        y: root.reach.y - root.area.y // qmllint disable unqualified
                        width: Math.max(1, root.reach.width) // qmllint disable unqualified
                        height: Math.max(1, root.reach.height) // qmllint disable unqualified
                        visible: false
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        sourceItem: root.active ? root.backdrop : null // qmllint disable unqualified
                        live: root.active // qmllint disable unqualified
                        smooth: true
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        sourceRect: root.reach // qmllint disable unqualified
                        textureSize.width: Math.max(1, Math.ceil(width * root.sampleScale)) // qmllint disable unqualified
                        textureSize.height: Math.max(1, Math.ceil(height * root.sampleScale)) // qmllint disable unqualified
                    }
                    GaussianBlur {
                        objectName: "backdropBlurPass"
                        anchors.fill: capture
                        source: capture
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        visible: root.active // qmllint disable unqualified
                        // Twelve taps either side, three sigma wide: the weights follow
                        // a Gaussian of `sigma` logical pixels.
                        samples: 25
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        radius: 3 * root.sigma // qmllint disable unqualified
                        deviation: 4
                    }
                }
                Rectangle {
                    id: shape
                    anchors.fill: parent
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    radius: root.radius // qmllint disable unqualified
                    visible: false
                }
                OpacityMask {
                    objectName: "backdropBlur"
                    anchors.fill: parent
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: root.active // qmllint disable unqualified
                    source: blurred
                    maskSource: shape
                }
            }
        }
    }
}
