import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.CheckBox {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 10
    font.family: CasoruTheme.data.fontFamily
    opacity: enabled ? 1 : 0.5

    indicator: Rectangle {
        implicitWidth: 20
        implicitHeight: 20
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 5
        color: control.checkState !== Qt.Unchecked ? Ko.primary : "transparent"
        border.width: control.checkState !== Qt.Unchecked ? 0 : 2
        border.color: Ko.borderStrong
        Text {
            anchors.centerIn: parent
            visible: control.checkState !== Qt.Unchecked
            text: control.checkState === Qt.PartiallyChecked ? "\u2013" : "\u2713"
            color: Ko.onPrimary
            font.pixelSize: 14
            font.weight: Font.Bold
        }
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
    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: CasoruTheme.data.colorScheme.onSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
