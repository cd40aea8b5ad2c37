import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// The theme's floating action button.
T.RoundButton {
    id: control
    readonly property var role: CasoruTheme.data.fab
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 14
    font.family: role.label.family
    font.pixelSize: role.label.size
    font.weight: role.label.weight
    icon.width: 24
    icon.height: 24
    icon.color: role.foreground
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.role.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 56
        implicitHeight: 56
        radius: control.radius >= 0 && !control.role.shape.stadium
                ? Math.min(control.role.shape.radius, height / 2) : height / 2
        color: control.down ? Ko.primaryStrong : control.role.background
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
}
