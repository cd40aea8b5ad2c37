import QtQuick
import Casoru.Ui
import Casoru.Features

// The device settings page's floating "Add socket" button: shown to the
// owner of a smart plug once the plug is known.
Item {
    id: fab
    required property DeviceSettingsState settings
    objectName: "addSocket"
    visible: settings.showAddSocket
    width: fabRow.implicitWidth + 36
    height: 52
    Rectangle {
        anchors.fill: parent
        radius: Ko.s.pill || Ko.s.roundIcons ? 26 : Ko.s.cardRadius
        color: fabTap.pressed ? Ko.primaryStrong : Ko.primary
    }
    Row {
        id: fabRow
        anchors.centerIn: parent
        spacing: 8
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 22
            source: "assets/icons/ui/add.svg"
            color: Ko.onPrimary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Add socket"
            textFormat: Text.PlainText
            color: Ko.onPrimary
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }
    CasoruTap { id: fabTap; onTapped: fab.settings.addSocket() }
}
