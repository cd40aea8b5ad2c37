import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// The theme's list tile.
T.ItemDelegate {
    id: control
    readonly property var role: CasoruTheme.data.listTile
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 12
    horizontalPadding: 16
    spacing: 12
    font.family: CasoruTheme.data.fontFamily
    font.pixelSize: 15
    icon.width: 22
    icon.height: 22
    icon.color: role.iconColor
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.role.textColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 48
        radius: control.role.shape.radius
        color: control.down ? Ko.alpha(Ko.primary, 0.14)
             : control.highlighted || control.hovered ? Ko.alpha(Ko.primary, 0.07) : "transparent"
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
