import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.ToolTip {
    id: control
    readonly property var role: CasoruTheme.data.tooltip
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 6
    padding: 8
    horizontalPadding: 10
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: control.role.text.family
        font.pixelSize: control.role.text.size
        color: control.role.text.color
    }
    background: Rectangle {
        color: control.role.background
        radius: control.role.radius
    }
}
