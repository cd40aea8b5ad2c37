import QtQuick
import QtQuick.Templates as T
import Casoru

T.ApplicationWindow {
    color: CasoruTheme.data.scaffoldBackground
    font.family: CasoruTheme.data.fontFamily
}
