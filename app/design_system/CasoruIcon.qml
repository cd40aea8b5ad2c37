import QtQuick
import Casoru.Ui
// A vector asset in a square of `size`, tinted with `color` (default `text`).
CasoruIconItem {
    property real size: 24
    implicitWidth: size
    implicitHeight: size
    color: Ko.text
}
