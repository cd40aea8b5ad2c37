import QtQuick
import Casoru.Ui
// The design system's button. Disabled (half opacity, no shadow, no touch)
// when it has no action or is loading. Keeps one piece of state: whether
// it is pressed now.
Item {
    id: root
    property string label: ""
    // The press action, a function; none leaves the button disabled.
    property var action: null
    property string variant: "primary"   // primary, secondary, ghost, danger
    property string size: "md"           // sm, md, lg
    property string icon: ""             // asset path
    property bool loading: false
    property bool expand: false

    readonly property bool disabled: typeof action !== "function" || loading
    readonly property bool pressed: tap.pressed && !disabled
    readonly property var s: Ko.s
    readonly property var metrics: ({
        sm: { height: 36, font: 13, pad: 14, icon: 16, spinner: 17 },
        md: { height: 44, font: 15, pad: 20, icon: 18, spinner: 19 },
        lg: { height: 52, font: 16, pad: 20, icon: 19, spinner: 20 }
    })[size] || ({ height: 44, font: 15, pad: 20, icon: 18, spinner: 19 })
    readonly property real radius: s.pill ? 999
        : (s.design === 1 || s.design === 3) ? s.controlRadius : s.cardRadius - 4
    readonly property bool gradientFill: variant === "primary" && s.gradientFills
    readonly property color fillColor: {
        switch (variant) {
        case "secondary": return Ko.primarySoft
        case "ghost": return "transparent"
        case "danger": return pressed ? Ko.alpha(Ko.danger, 0.85) : Ko.danger
        default: return pressed && !gradientFill ? Ko.primaryStrong : Ko.primary
        }
    }
    readonly property color labelColor: variant === "secondary" ? Ko.primary
        : variant === "ghost" ? Ko.text
        : variant === "danger" ? Ko.onDanger : Ko.onPrimary
    readonly property color borderColor: variant === "ghost" ? Ko.border
        : variant === "secondary" && s.design === 1 ? Ko.borderStrong : "transparent"
    readonly property real borderWidth: variant === "ghost" ? s.borderWidth
        : variant === "secondary" && s.design === 1 ? 1 : 0
    readonly property var shadow: disabled || variant === "secondary" || variant === "ghost" ? null
        : variant === "danger" ? (s.glow ? { color: Ko.alpha(Ko.danger, 0.45), dx: 0, dy: 0, blur: 16, spread: 0 } : Ko.shadowSm)
        : gradientFill ? Ko.shadowMd : s.glow ? Ko.glow : Ko.shadowSm
    readonly property real pressedScale: s.pressGrow ? 1.04 : 0.96

    signal tapped()

    implicitHeight: metrics.height
    implicitWidth: content.implicitWidth + 2 * metrics.pad
    width: expand && parent ? parent.width : implicitWidth
    height: metrics.height
    opacity: disabled ? 0.5 : 1
    scale: pressed ? pressedScale : 1.0
    Behavior on scale { enabled: !CasoruTheme.reduceMotion && root.visible; NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }

    readonly property real drawnRadius: Math.min(radius, height / 2)

    CasoruShadow {
        anchors.fill: parent
        visible: root.shadow !== null
        shadow: root.shadow || ({})
        radius: root.drawnRadius
    }
    Rectangle {
        id: plainFill
        anchors.fill: parent
        visible: !root.gradientFill
        radius: root.drawnRadius
        color: root.fillColor
        border.color: root.borderColor
        border.width: root.borderWidth
        // Only while drawn: a colour fading on a hidden fill (a gradient
        // button turning enabled, a button on a hidden page) would keep the
        // window drawing frames that show nothing new.
        Behavior on color { enabled: !CasoruTheme.reduceMotion && plainFill.visible; ColorAnimation { duration: 140 } }
    }
    CasoruGradientRect {
        anchors.fill: parent
        visible: root.gradientFill
        radius: root.drawnRadius
        colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
        begin: Qt.point(-1, -1)
        end: Qt.point(1, 1)
    }
    Row {
        id: content
        objectName: "buttonContent"
        anchors.centerIn: parent
        spacing: 8
        visible: !root.loading
        CasoruIcon {
            visible: root.icon !== ""
            source: root.icon
            size: root.metrics.icon
            color: root.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: labelText
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            width: root.expand ? Math.min(implicitWidth, root.width - 2 * root.metrics.pad) : implicitWidth
            font.family: Ko.headingFont
            font.pixelSize: root.metrics.font
            font.weight: Font.DemiBold
            font.letterSpacing: root.s.trackedLabels ? 0.4 : 0
            color: root.labelColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    CasoruSpinner {
        objectName: "buttonSpinner"
        anchors.centerIn: parent
        visible: root.loading
        running: root.loading
        size: root.metrics.spinner
        strokeWidth: 2
        color: root.labelColor
    }
    function activate() {
        root.tapped()
        if (typeof root.action === "function")
            // qmllint: a callback the user of this item hands in: a function, or null.
            root.action() // qmllint disable type
    }
    CasoruTap {
        id: tap
        enabled: !root.disabled
        onTapped: root.activate()
    }
    CasoruFocusRing {
        objectName: "buttonFocus"
        enabled: !root.disabled
        radius: root.drawnRadius
        onActivated: root.activate()
    }
}
