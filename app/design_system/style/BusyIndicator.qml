import QtQuick
import QtQuick.Templates as T
import Casoru.Ui

T.BusyIndicator {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 4
    contentItem: CasoruSpinner {
        size: 32
        running: control.running && control.visible
        opacity: control.running ? 1 : 0
    }
}
