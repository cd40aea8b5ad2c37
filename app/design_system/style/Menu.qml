import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.Menu {
    id: control
    readonly property var role: CasoruTheme.data.menu
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 0
    padding: 6
    overlap: 1
    font.family: role.text.family

    delegate: MenuItem { }
    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
    }
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: control.role.background
        radius: control.role.shape.radius
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
}
