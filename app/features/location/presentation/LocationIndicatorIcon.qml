import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// A filled pin in the bar while this computer tracks the user's location;
// it leads to the sharing page. Otherwise it takes no space.
CasoruIconButton {
    id: root
    objectName: "locationIndicator"
    visible: indicator.tracking
    width: visible ? implicitWidth : 0
    icon: "assets/icons/ui/location_filled.svg"
    iconColor: Ko.success
    iconSize: 22
    tooltip: "Location tracking active \u2014 tap to manage sharing"
    // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
    action: function () { Navigator.pushScreen("LocationSharingSettingsScreen") } // qmllint disable unqualified

    LocationIndicatorState { id: indicator }
}
