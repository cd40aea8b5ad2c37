import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// The standard button, styled from the theme's filled-button role.
T.Button {
    id: control
    readonly property var role: flat ? CasoruTheme.data.textButton : CasoruTheme.data.filledButton

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 10
    horizontalPadding: 20
    font.family: role.label.family
    font.weight: role.label.weight
    font.pixelSize: role.label.size
    opacity: enabled ? 1 : 0.5

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.role.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: control.role.shape.stadium ? height / 2 : control.role.shape.radius
        color: control.flat ? (control.down ? Ko.alpha(Ko.primary, 0.12) : "transparent")
                            : (control.down ? Ko.primaryStrong : control.role.background)
        border.width: control.role.shape.borderWidth
        border.color: control.role.shape.borderColor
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
