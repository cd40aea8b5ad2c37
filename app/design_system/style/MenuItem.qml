import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.MenuItem {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 10
    horizontalPadding: 14
    font.family: CasoruTheme.data.menu.text.family
    font.pixelSize: CasoruTheme.data.menu.text.size
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: CasoruTheme.data.menu.text.color
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 40
        radius: Math.max(0, CasoruTheme.data.listTile.shape.radius - 4)
        color: control.down ? Ko.alpha(Ko.primary, 0.16)
             : control.highlighted || control.hovered ? Ko.alpha(Ko.primary, 0.08) : "transparent"
    }
}
