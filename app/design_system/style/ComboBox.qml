import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.ComboBox {
    id: control
    readonly property var role: CasoruTheme.data.input
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    leftPadding: 14
    rightPadding: 14 + indicator.width
    font.family: CasoruTheme.data.fontFamily
    font.pixelSize: 15
    opacity: enabled ? 1 : 0.5

    delegate: MenuItem {
        required property var model
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        text: model[control.textRole] !== undefined ? model[control.textRole] : modelData // qmllint disable unqualified
        readonly property var modelData: model.modelData
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        highlighted: control.highlightedIndex === index // qmllint disable unqualified
        hoverEnabled: control.hoverEnabled // qmllint disable unqualified
    }
    indicator: Text {
        x: control.mirrored ? control.padding : control.width - width - 14
        y: control.topPadding + (control.availableHeight - height) / 2
        text: "\u25BE"
        color: Ko.textMuted
        font.pixelSize: 16
    }
    contentItem: T.TextField {
        leftPadding: 0
        rightPadding: 0
        text: control.editable ? control.editText : control.displayText
        enabled: control.editable
        autoScroll: control.editable
        readOnly: control.down
        inputMethodHints: control.inputMethodHints
        validator: control.validator
        selectByMouse: control.selectTextByMouse
        font: control.font
        color: CasoruTheme.data.colorScheme.onSurface
        selectionColor: Ko.alpha(Ko.primary, 0.35)
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 48
        radius: control.role.enabledBorder.radius
        color: control.role.fill
        border.color: control.visualFocus ? control.role.focusedBorder.borderColor : control.role.enabledBorder.borderColor
        border.width: control.visualFocus ? control.role.focusedBorder.borderWidth : control.role.enabledBorder.borderWidth
    }
    popup: T.Popup {
        y: control.height + 4
        width: control.width
        height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, control.Window.height - topMargin - bottomMargin)
        topMargin: 6
        bottomMargin: 6
        padding: 6
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
        }
        background: Rectangle {
            color: CasoruTheme.data.menu.background
            radius: CasoruTheme.data.menu.shape.radius
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
    }
}
