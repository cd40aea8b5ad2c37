import QtQuick
import Casoru.Ui
import Casoru.Features

// The assistant's edge glow, painted over every page while the assistant
// listens, thinks or speaks. At idle only an empty box fills the window, and
// the layer never takes input: everything under it stays usable.
Item {
    id: root

    readonly property int activity: VekAiActivity.activity
    readonly property real intensity: VekAiActivity.intensity
    readonly property color glowColor: VekAiActivity.glowColor(root.activity, CasoruTheme.data.colorScheme.primary,
                                                                              CasoruTheme.data.colorScheme.secondary)
    // The last glow shown, kept while it fades out after the assistant went idle.
    property real shownIntensity: 0
    property color shownColor: glowColor

    enabled: false
    opacity: intensity

    onIntensityChanged: root.follow()
    onGlowColorChanged: root.follow()
    Component.onCompleted: root.follow()

    function follow() {
        if (root.intensity > 0) {
            root.shownIntensity = root.intensity;
            root.shownColor = root.glowColor;
        }
    }

    Behavior on opacity {
        enabled: !CasoruTheme.reduceMotion
        NumberAnimation { duration: 240 }
    }

    Item {
        objectName: "vek-ai-glow-hidden"
        anchors.fill: parent
        visible: root.intensity === 0
    }

    VekAiEdgeGlow {
        objectName: "vek-ai-glow-paint"
        anchors.fill: parent
        visible: root.shownIntensity > 0 && (root.intensity > 0 || root.opacity > 0)
        color: root.shownColor
        intensity: root.shownIntensity
    }
}
