import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.Dialog {
    id: control
    readonly property var role: CasoruTheme.data.dialog
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 22
    font.family: role.content.family
    background: Rectangle {
        color: control.role.background
        radius: control.role.shape.radius
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    header: Text {
        text: control.title
        visible: control.title
        elide: Text.ElideRight
        padding: 22
        bottomPadding: 0
        font.family: control.role.title.family
        font.pixelSize: control.role.title.size
        font.weight: control.role.title.weight
        color: control.role.title.color
    }
    footer: DialogButtonBox { visible: count > 0 }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    T.Overlay.modeless: Rectangle { color: Qt.rgba(0, 0, 0, 0.12) }
}
