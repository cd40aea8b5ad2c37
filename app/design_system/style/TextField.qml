import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.TextField {
    id: control
    readonly property var role: CasoruTheme.data.input
    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)
    padding: 14
    color: CasoruTheme.data.colorScheme.onSurface
    selectionColor: Ko.alpha(Ko.primary, 0.35)
    selectedTextColor: color
    placeholderTextColor: Ko.textMuted
    font.family: CasoruTheme.data.fontFamily
    font.pixelSize: 15
    verticalAlignment: TextInput.AlignVCenter

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
        renderType: control.renderType
    }
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 48
        radius: control.role.enabledBorder.radius
        color: control.role.fill
        border.color: control.activeFocus ? control.role.focusedBorder.borderColor
                                          : control.role.enabledBorder.borderColor
        border.width: control.activeFocus ? control.role.focusedBorder.borderWidth
                                          : control.role.enabledBorder.borderWidth
    }
}
