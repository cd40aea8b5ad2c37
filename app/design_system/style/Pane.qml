import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.Pane {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 12
    font.family: CasoruTheme.data.fontFamily
    background: Rectangle { color: CasoruTheme.data.card.color }
}
