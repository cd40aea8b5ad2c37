import QtQuick
import Qt5Compat.GraphicalEffects
// The own camera view with the chosen background effect, drawn on this side
// only. Its child is the camera view; the result fills the space given.
// none: the child alone. blur: the child blurred, under a white veil that
// grows towards the edges. image: the picture, cropped to cover, and the
// child over it at 0.82 (on an empty backdrop while no picture shows).
// With effectsOn false (the view shows the peer) the child stays as it is.
Item {
    id: preview

    property bool effectsOn: true
    // CallBackgroundMode: 0 none, 1 blur, 2 image.
    property int backgroundMode: 0
    property real blurSigma: 0
    property url imageSource
    default property alias content: holder.data

    readonly property int drawnMode: effectsOn ? backgroundMode : 0
    readonly property bool blurring: drawnMode === 1 && blurSigma > 0

    objectName: "callBackgroundPreview"
    clip: true

    Image {
        id: backdrop
        objectName: "callBackgroundImage"
        anchors.fill: parent
        visible: preview.drawnMode === 2 && status === Image.Ready
        source: preview.drawnMode === 2 ? preview.imageSource : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: Math.max(1, preview.width)
        sourceSize.height: Math.max(1, preview.height)
    }

    Item {
        id: holder
        objectName: "callBackgroundContent"
        anchors.fill: parent
        opacity: preview.drawnMode === 2 ? 0.82 : 1
    }

    // The blur works on a half-size copy, so the strongest blur stays cheap.
    GaussianBlur {
        objectName: "callBackgroundBlur"
        anchors.fill: parent
        visible: preview.blurring
        source: ShaderEffectSource {
            sourceItem: holder
            live: true
            textureSize.width: Math.max(1, Math.round(holder.width / 2))
            textureSize.height: Math.max(1, Math.round(holder.height / 2))
        }
        deviation: preview.blurSigma / 2
        radius: Math.ceil(preview.blurSigma)
        samples: Math.min(61, 2 * Math.ceil(preview.blurSigma) + 1)
        transparentBorder: false
    }

    RadialGradient {
        objectName: "callBackgroundVeil"
        anchors.fill: parent
        visible: preview.drawnMode === 1
        horizontalRadius: 0.95 * Math.min(width, height)
        verticalRadius: horizontalRadius
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#00ffffff" }
            GradientStop { position: 0.42; color: "#00ffffff" }
            GradientStop { position: 0.9; color: "#ffffffff" }
        }
    }
}
