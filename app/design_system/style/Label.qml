import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
T.Label {
    color: CasoruTheme.data.colorScheme.onSurface
    linkColor: CasoruTheme.data.colorScheme.primary
    font.family: CasoruTheme.data.textTheme.bodyMedium.family
    font.pixelSize: CasoruTheme.data.textTheme.bodyMedium.size
}
