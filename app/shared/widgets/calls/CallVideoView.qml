import QtQuick
import QtMultimedia
import Casoru.Widgets
// One call video as a tile that fills its space: a dark backdrop and over
// it the renderer's video, cropped (Cover) or letterboxed (Contain), mirrored
// for the own camera. The surface is built anew only when the renderer gets
// a new stream or track or the window turns between landscape and portrait;
// every other change around it leaves it alone.
Item {
    id: view

    enum Fit { Cover, Contain }

    property CallVideoRenderer renderer: null
    property bool mirror: false
    property int fit: CallVideoView.Fit.Cover

    // The colour of an empty tile, the same before the first frame.
    readonly property color backdrop: "#0e1013"
    readonly property bool landscape: Window.window ? Window.window.width > Window.window.height
                                                    : width > height
    readonly property string surfaceKey: "rtcvideo-" + (landscape ? "landscape" : "portrait") + "-"
                                         + (renderer ? renderer.textureId : 0)

    objectName: "callVideoView"
    clip: true

    onSurfaceKeyChanged: {
        surface.active = false
        surface.active = true
    }

    Rectangle {
        anchors.fill: parent
        color: view.backdrop
    }

    Loader {
        id: surface
        anchors.fill: parent
        sourceComponent: Component {
            VideoOutput {
                id: output
                objectName: "callVideoSurface"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                fillMode: view.fit === CallVideoView.Fit.Contain ? VideoOutput.PreserveAspectFit : VideoOutput.PreserveAspectCrop // qmllint disable unqualified
                smooth: false
                transform: Scale {
                    origin.x: output.width / 2
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    xScale: view.mirror ? -1 : 1 // qmllint disable unqualified
                }
                Component.onCompleted: {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    if (view.renderer) // qmllint disable unqualified
                        view.renderer.videoSink = output.videoSink // qmllint disable unqualified
                }
            }
        }
    }

    // A renderer handed over later (or another one) draws into the current surface.
    onRendererChanged: {
        if (renderer && surface.item)
            renderer.videoSink = (surface.item as VideoOutput).videoSink
    }
}
