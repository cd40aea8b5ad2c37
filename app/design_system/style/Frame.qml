import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// A frame is drawn as the theme's card.
T.Frame {
    id: control
    readonly property var role: CasoruTheme.data.card
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 16
    font.family: CasoruTheme.data.fontFamily
    background: Rectangle {
        color: control.role.color
        radius: control.role.shape.radius
        border.color: control.role.shape.borderColor
        border.width: control.role.shape.borderWidth
    }
}
