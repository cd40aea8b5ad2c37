import QtQuick
import Casoru.Ui
import Casoru.Features

// A small copy icon that puts `text` on the clipboard and says so briefly.
CasoruIconButton {
    id: root
    property string text: ""
    objectName: "CopyButton"
    icon: "assets/icons/ui/copy.svg"
    tooltip: "Copy"
    implicitWidth: 36
    implicitHeight: 36
    iconSize: 18
    action: function () { copier.copy(root.text) }

    CopyButtonState {
        id: copier
    }
}
