import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.TabButton {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 10
    font.family: CasoruTheme.data.fontFamily
    font.pixelSize: 13
    font.weight: checked ? Font.DemiBold : Font.Normal
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.checked ? CasoruTheme.data.bottomNav.selected : CasoruTheme.data.bottomNav.unselected
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Item {
        implicitHeight: 48
        // Where the keyboard is: shown for keyboard focus only.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: 2
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: Ko.primary
            visible: control.visualFocus
        }
    }
}
