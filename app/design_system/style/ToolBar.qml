import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// The theme's app bar.
T.ToolBar {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    horizontalPadding: 12
    font.family: CasoruTheme.data.appBar.title.family
    background: Rectangle {
        implicitHeight: 58
        color: CasoruTheme.data.appBar.background
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: CasoruTheme.data.divider.thickness
            color: CasoruTheme.data.divider.color
        }
    }
}
