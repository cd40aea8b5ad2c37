import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The privacy overview: everything that can leave this computer, where it
// goes and whether it is on, with the two local consent switches.
Rectangle {
    id: root
    property var route
    objectName: "WhatLeavesMyHomeScreen"
    readonly property alias screenState: st
    color: Ko.bg

    WhatLeavesMyHomeScreenState { id: st }

    CasoruAppBar {
        id: bar
        objectName: "appBar"
        anchors.top: parent.top
        width: parent.width
        title: "What leaves my home"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    component Prose: Text {
        width: parent ? parent.width : 320
        leftPadding: 4
        rightPadding: 4
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 14
        lineHeight: 1.3
        color: Ko.textMuted
    }

    Flickable {
        id: flick
        objectName: "privacyList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: list.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds
        Column {
            id: list
            width: Math.min(parent.width - 32, 720)
            x: (parent.width - width) / 2
            y: 16
            spacing: 20
            Prose {
                objectName: "privacyIntro"
                text: "CaSORU is built to keep your home private. Below is everything that can leave this device, where it goes, and whether it is on. Usage analytics is off until you turn it on."
            }
            CasoruSettingsSection {
                width: parent.width
                title: "Usage & diagnostics"
                CasoruSettingsRow {
                    objectName: "privacyAnalytics"
                    icon: "assets/icons/ui/bar_chart.svg"
                    title: "Usage analytics"
                    subtitle: st.analyticsSubtitle
                    trailing: CasoruSwitch {
                        objectName: "analyticsSwitch"
                        value: st.analyticsOn
                        changeAction: function (on) { st.setAnalyticsEnabled(on) }
                    }
                }
                CasoruSettingsRow {
                    objectName: "privacyCrash"
                    icon: "assets/icons/ui/error_outline.svg"
                    title: "Crash diagnostics"
                    subtitle: "On \u2014 crash reports (including a pseudonymous user ID and session ID) go to Sentry, with a temporary backup copy to the CaSORU server. Tokens and passwords are stripped before sending; fallback copies are deleted after review and never sold."
                    trailing: OnOffPill { on: true }
                }
                CasoruSettingsRow {
                    objectName: "privacyBuffer"
                    icon: "assets/icons/ui/history.svg"
                    title: "Temporary diagnostics buffer"
                    // The diagnostic log keeps its offline records in a file
                    // ("offline_logs.jsonl") until they are delivered, so the
                    // text says so instead of promising memory only.
                    subtitle: "When the app is offline, error and diagnostic entries are kept in a local file until the connection returns; they are then sent to CaSORU servers and the file is cleared. Buffered data includes user ID, session ID, and error details."
                    trailing: OnOffPill { on: true; label: "Auto" }
                }
            }
            CasoruSettingsSection {
                width: parent.width
                title: "Connections"
                CasoruSettingsRow {
                    objectName: "privacyDeviceControl"
                    icon: "assets/icons/ui/cloud.svg"
                    title: "Device control & sync"
                    subtitle: st.deviceControlSubtitle
                    trailing: OnOffPill { on: true; label: "Core" }
                }
                CasoruSettingsRow {
                    objectName: "privacyPush"
                    icon: "assets/icons/ui/notifications_active.svg"
                    title: "Push notifications"
                    subtitle: st.pushSubtitle
                    showChevron: true
                    trailing: OnOffPill {
                        objectName: "pushPill"
                        on: st.pushPillOn
                        unknown: st.pushPillUnknown
                    }
                    action: function () { st.openPushSettings() }
                }
                CasoruSettingsRow {
                    objectName: "privacyLocation"
                    icon: "assets/icons/ui/location_filled.svg"
                    title: "Location tracking"
                    subtitle: st.locationSubtitle
                    trailing: CasoruSwitch {
                        objectName: "locationSwitch"
                        value: st.locationOn
                        changeAction: function (on) { st.setLocationTracking(on) }
                    }
                }
                CasoruSettingsRow {
                    objectName: "privacySharing"
                    icon: "assets/icons/ui/group.svg"
                    title: "Location sharing"
                    subtitle: st.sharingSubtitle
                    // The explanation comes first, once per computer.
                    action: function () {
                        LocationSharingConsentSheet.showIfNeeded(root).then(function () {
                            if (root.visible)
                                st.openLocationSharing()
                        })
                    }
                }
                CasoruSettingsRow {
                    objectName: "privacyAi"
                    icon: "assets/icons/ui/sparkle.svg"
                    title: "AI assistant"
                    subtitle: "When you chat with AI, your messages go to your chosen provider \u2014 or stay on-device/your hub if you pick local AI."
                    showChevron: true
                    trailing: OnOffPill { label: "Your choice" }
                    action: function () { st.openAiProvider() }
                }
            }
            Prose {
                objectName: "privacyClosing"
                font.pixelSize: 13
                text: "Manage push and AI from Settings. Turning usage analytics or location tracking off stops collection immediately."
            }
        }
    }
}
