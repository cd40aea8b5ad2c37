import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// The standard switch, in the theme's switch colours.
T.Switch {
    id: control
    readonly property var role: CasoruTheme.data.switchTheme
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 4
    spacing: 10
    font.family: CasoruTheme.data.fontFamily
    opacity: enabled ? 1 : 0.5

    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.role.trackSelected : control.role.trackUnselected
        border.width: control.checked ? 0 : 2
        border.color: control.role.thumbUnselected

        Rectangle {
            readonly property real size: control.checked ? 24 : 16
            width: size
            height: size
            radius: size / 2
            x: control.checked ? parent.width - width - 4 : 8
            y: (parent.height - height) / 2
            color: control.checked ? control.role.thumbSelected : control.role.thumbUnselected
            Behavior on x { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 140 } }
        }
        // Where the keyboard is: shown for keyboard focus only.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: Math.max(0, parent.radius) + 3
            color: "transparent"
            border.width: 2
            border.color: Ko.primary
            visible: control.visualFocus
        }
    }
    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: CasoruTheme.data.colorScheme.onSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
