import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.ApplicationWindow {
    color: CasoruTheme.data.scaffoldBackground
    font.family: CasoruTheme.data.fontFamily
}
