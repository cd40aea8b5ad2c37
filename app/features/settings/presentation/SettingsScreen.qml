import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The settings hub. Of its sections only "Shortcuts & Accessibility" stands
// so far; the others join it as their screens are built.
Item {
    id: root
    property var route
    objectName: "SettingsScreen"

    PhoneLinesEntryState { id: phoneLinesEntry }

    DashboardScaffold {
        anchors.fill: parent
        title: "Settings"
        currentRoute: "/dashboard/settings"
        body: Flickable {
            clip: true
            contentWidth: width
            contentHeight: list.implicitHeight + 48
            boundsBehavior: Flickable.DragOverBounds
            Column {
                id: list
                width: Math.min(parent.width - 32, 720)
                x: (parent.width - width) / 2
                y: 16
                spacing: 20
                CasoruSettingsSection {
                    width: parent.width
                    title: "Shortcuts & Accessibility"
                    CasoruSettingsRow {
                        objectName: "settingsShortcuts"
                        icon: "assets/icons/ui/bolt.svg"
                        title: "Shortcuts"
                        subtitle: "One-click actions \u2014 turn devices off, message, or talk to AI"
                        action: function () { Navigator.pushScreen("ShortcutsScreen") }
                    }
                }
                CasoruSettingsSection {
                    width: parent.width
                    title: "AI"
                    CasoruSettingsRow {
                        objectName: "settingsMcpAccess"
                        icon: "assets/icons/ui/robot.svg"
                        title: "AI assistant access"
                        subtitle: "Choose what an AI assistant may read or control through MCP"
                        action: function () { Navigator.pushScreen("McpAccessScreen") }
                    }
                }
                CasoruSettingsSection {
                    objectName: "settingsPrivacy"
                    width: parent.width
                    title: "Privacy"
                    CasoruSettingsRow {
                        objectName: "settingsLocationSharing"
                        icon: "assets/icons/ui/group.svg"
                        title: "Location sharing"
                        subtitle: "Choose who can see where you are, how precisely and for how long"
                        // The explanation comes first, once per computer.
                        action: function () {
                            LocationSharingConsentSheet.showIfNeeded(root).then(function () {
                                if (root.visible)
                                    Navigator.pushScreen("LocationSharingSettingsScreen")
                            })
                        }
                    }
                }
                BackgroundPresenceSection {
                    objectName: "settingsBackgroundPresence"
                    width: parent.width
                }
                CasoruSettingsSection {
                    objectName: "settingsSecurity"
                    visible: phoneLinesEntry.shown
                    width: parent.width
                    title: "Security"
                    CasoruSettingsRow {
                        objectName: "settingsPhoneLines"
                        icon: "assets/icons/ui/dialpad.svg"
                        title: "Phone Lines"
                        subtitle: "Detect and make calls on physical phone lines connected to this computer"
                        action: function () { Navigator.pushNamed("/dashboard/phone-lines") }
                    }
                }
            }
        }
    }
}
