import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.ToolButton {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 8
    font.family: CasoruTheme.data.fontFamily
    font.pixelSize: 14
    icon.width: 22
    icon.height: 22
    icon.color: CasoruTheme.data.appBar.iconColor
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        text: control.text
        font: control.font
        color: CasoruTheme.data.appBar.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: CasoruTheme.data.listTile.shape.radius
        color: control.down || control.checked ? Ko.alpha(Ko.text, 0.10)
             : control.hovered ? Ko.alpha(Ko.text, 0.05) : "transparent"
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
