import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The settings hub: every preference of the application, reached from one
// list. The server-side switches save at once; the other rows open their
// pages. Opened with a focus ({focus: "push"} or "location") it slides that
// row into view and flashes it.
Item {
    id: root
    property var route
    objectName: "SettingsScreen"
    readonly property alias screenState: st
    // Where the list stood when the slide began.
    property real slideFrom: 0
    property bool measurePending: false

    function routeFocus() {
        if (!root.route)
            return ""
        const args = root.route.screenArgs
        if (args && args.focus)
            return String(args.focus)
        const named = root.route.arguments
        return named && named.focus ? String(named.focus) : ""
    }
    function focusedRow() {
        return st.focusRow === "location" ? locationFocus : pushFocus
    }
    function measureFocusRow() {
        slideFrom = flick.contentY
        st.focusRowMeasured(st.phase === SettingsScreenState.Loaded && focusedRow().visible)
    }
    function open(screen) {
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        Navigator.pushScreen(screen) // qmllint disable unqualified
    }

    SettingsScreenState {
        id: st
        focusRow: root.routeFocus()
        onFocusRowRequested: {
            root.measurePending = true
            const w = root.Window.window
            if (w)
                w.update()
            else
                root.measureFocusRow()
        }
        onScrollProgress: function (progress) {
            const row = root.focusedRow()
            const top = row.mapToItem(flick.contentItem, 0, 0).y
            const target = st.scrollTarget(top, flick.height, Math.max(0, flick.contentHeight - flick.height))
            flick.contentY = root.slideFrom + (target - root.slideFrom) * progress
        }
    }
    // The row is measured once the frame that laid out the list is on screen.
    Connections {
        target: root.Window.window
        enabled: root.measurePending
        function onFrameSwapped() {
            root.measurePending = false
            root.measureFocusRow()
        }
    }

    // A row the hub can be asked to flash: tinted while highlighted.
    component FocusRow: Item {
        id: focusRow
        property bool tinted: false
        default property alias content: holder.data
        width: parent ? parent.width : 320
        height: holder.childrenRect.height
        // The tint fades; a change of theme meanwhile takes its new colour at once.
        Rectangle {
            objectName: "focusTint"
            anchors.fill: parent
            color: Ko.primarySoft
            opacity: focusRow.tinted ? 1 : 0
            Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 350 } }
        }
        Item {
            id: holder
            width: focusRow.width
            height: childrenRect.height
        }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Settings"
        currentRoute: "/dashboard/settings"
        body: Item {
            CasoruSpinner {
                objectName: "settingsSpinner"
                anchors.centerIn: parent
                size: 28
                opacity: st.phase === SettingsScreenState.Loading ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 200 } }
            }
            Text {
                objectName: "settingsError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: st.errorText
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 15
                color: Ko.danger
                // Shown at once, fading in while the spinner fades out.
                visible: st.phase === SettingsScreenState.Failed
                opacity: visible ? 1 : 0
                Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 200 } }
            }
            Flickable {
                id: flick
                objectName: "settingsList"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: list.implicitHeight + 48
                boundsBehavior: Flickable.DragOverBounds
                // Laid out at once, so that a focused row is measured in place.
                visible: st.phase === SettingsScreenState.Loaded
                opacity: visible ? 1 : 0
                Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 200 } }
                Column {
                    id: list
                    width: Math.min(parent.width - 32, 720)
                    x: (parent.width - width) / 2
                    y: 16
                    spacing: 20
                    CasoruSettingsSection {
                        objectName: "settingsSecurity"
                        width: parent.width
                        title: "Security"
                        CasoruSettingsRow {
                            objectName: "settingsTwoFactor"
                            icon: "assets/icons/shield.svg"
                            title: "Two-step verification"
                            subtitle: "Authenticator app, email or SMS \u2014 required for AI assistant access"
                            action: function () { root.open("TwoFactorScreen") }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsPasskeys"
                            icon: "assets/icons/ui/key.svg"
                            title: "Passkeys"
                            subtitle: "Sign in with Face ID, fingerprint, or device PIN \u2014 no password needed"
                            action: function () { root.open("PasskeyScreen") }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsMcpAccess"
                            icon: "assets/icons/ui/robot.svg"
                            title: "AI assistant access"
                            subtitle: "Choose which devices AI can use \u2014 read or read+write, for you and people you share with"
                            action: function () { root.open("McpAccessScreen") }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsAiProvider"
                            icon: "assets/icons/ui/sparkle_outline.svg"
                            title: "AI Provider"
                            subtitle: "One place for all AI \u2014 LLM, voice, and picture providers, on-device models, and priority/fallback"
                            action: function () { root.open("SetupAiScreen") }
                        }
                        // Only for members of a company; it appears while the page is open
                        // when the company list arrives.
                        CasoruSettingsRow {
                            objectName: "settingsPhoneLines"
                            visible: st.hasCompany
                            height: st.hasCompany ? implicitHeight : 0
                            icon: "assets/icons/ui/dialpad.svg"
                            title: "Phone Lines"
                            subtitle: "Detect and make calls on physical phone lines connected to this computer"
                            action: function () { root.open("PhoneLinesScreen") }
                        }
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Calls"
                        CasoruSettingsRow {
                            objectName: "settingsRingtone"
                            icon: "assets/icons/ui/notifications_active.svg"
                            title: "Ringtone"
                            subtitle: "Preview and choose the tone for incoming calls (native ringtone on mobile; CaSORU Chime on desktop & web)"
                            action: function () { root.open("CallRingtoneScreen") }
                        }
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Chat"
                        CasoruSettingsRow {
                            objectName: "settingsAutoDownload"
                            icon: "assets/icons/ui/download.svg"
                            title: "Auto-download"
                            subtitle: "Choose when received photos, videos and files download automatically (Wi-Fi, cellular, or manual)"
                            action: function () { root.open("ChatAutoDownloadScreen") }
                        }
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Storage"
                        CasoruSettingsRow {
                            objectName: "settingsClearCache"
                            icon: "assets/icons/ui/cleaning.svg"
                            title: "Clear cache"
                            subtitle: "Free up space by clearing cached data and downloaded AI models \u2014 your account and sign-in are kept"
                            action: function () { root.open("ClearCacheScreen") }
                        }
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Navigation"
                        CasoruSettingsRow {
                            objectName: "settingsBottomBar"
                            icon: "assets/icons/ui/space_dashboard.svg"
                            title: "Bottom bar shortcuts"
                            subtitle: "Choose which items appear on the bottom bar; the rest stay in the side menu"
                            action: function () { root.open("NavCustomizeScreen") }
                        }
                    }
                    AnalyticsFirstRunNotice {
                        width: parent.width
                        // "Learn more" leads to what leaves this home.
                        onOpenPrivacy: if (root.visible) root.open("WhatLeavesMyHomeScreen")
                    }
                    CasoruSettingsSection {
                        objectName: "settingsPrivacy"
                        width: parent.width
                        title: "Privacy"
                        CasoruSettingsRow {
                            objectName: "settingsWhatLeaves"
                            icon: "assets/icons/ui/shield_outline.svg"
                            title: "What leaves my home"
                            subtitle: "See exactly what data can leave this device \u2014 and turn usage analytics on or off"
                            action: function () { root.open("WhatLeavesMyHomeScreen") }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsBlockedUsers"
                            icon: "assets/icons/ui/block.svg"
                            title: "Blocked users"
                            subtitle: "See who you blocked and unblock them \u2014 blocking also removes all shared access both ways"
                            action: function () { root.open("BlockedUsersScreen") }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsLocationSharing"
                            icon: "assets/icons/ui/group.svg"
                            title: "Location sharing"
                            subtitle: "Choose who can see where you are, how precisely and for how long"
                            // The explanation comes first, once per computer.
                            action: function () {
                                LocationSharingConsentSheet.showIfNeeded(root).then(function () {
                                    if (root.visible)
                                        root.open("LocationSharingSettingsScreen")
                                })
                            }
                        }
                    }
                    BackgroundPresenceSection {
                        objectName: "settingsBackgroundPresence"
                        width: parent.width
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Shortcuts & Accessibility"
                        CasoruSettingsRow {
                            objectName: "settingsShortcuts"
                            icon: "assets/icons/ui/bolt.svg"
                            title: "Shortcuts"
                            subtitle: "One-click actions \u2014 turn devices off, message, or talk to AI"
                            action: function () { root.open("ShortcutsScreen") }
                        }
                    }
                    CasoruSettingsSection {
                        objectName: "settingsAppearance"
                        width: parent.width
                        title: "Appearance"
                        Item {
                            height: themePicker.implicitHeight + 32
                            CasoruThemePicker {
                                id: themePicker
                                x: 16
                                y: 16
                                width: parent.width - 32
                            }
                        }
                    }
                    CasoruSettingsSection {
                        objectName: "settingsPreferences"
                        width: parent.width
                        title: "Preferences"
                        CasoruSettingsRow {
                            objectName: "settingsAiHistory"
                            icon: "assets/icons/ui/history.svg"
                            title: "Use AI Chat History"
                            trailing: CasoruSwitch {
                                objectName: "aiHistorySwitch"
                                value: st.useAiHistory
                                changeAction: function (on) { st.setAiHistory(on) }
                            }
                        }
                        FocusRow {
                            id: pushFocus
                            objectName: "settingsPushFocus"
                            tinted: st.pushHighlighted
                            CasoruSettingsRow {
                                objectName: "settingsPush"
                                width: pushFocus.width
                                icon: "assets/icons/ui/notifications_active.svg"
                                title: "Allow Push Notifications"
                                trailing: CasoruSwitch {
                                    objectName: "pushSwitch"
                                    value: st.allowPush
                                    changeAction: function (on) { st.setAllowPush(on) }
                                }
                            }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsVoiceButton"
                            icon: "assets/icons/mic.svg"
                            title: "Show Voice Button on Dashboard"
                            trailing: CasoruSwitch {
                                objectName: "voiceButtonSwitch"
                                value: st.showVoiceButton
                                changeAction: function (on) { st.setShowVoiceButton(on) }
                            }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsChatNotifications"
                            icon: "assets/icons/ui/chat_bubble.svg"
                            title: "Allow chat notifications"
                            trailing: CasoruSwitch {
                                objectName: "chatNotificationSwitch"
                                value: st.allowChatNotification
                                changeAction: function (on) { st.setAllowChatNotification(on) }
                            }
                        }
                        FocusRow {
                            id: locationFocus
                            objectName: "settingsLocationFocus"
                            tinted: st.locationHighlighted
                            CasoruSettingsRow {
                                objectName: "settingsTrackLocation"
                                width: locationFocus.width
                                icon: "assets/icons/location.svg"
                                title: "Track User Location"
                                trailing: CasoruSwitch {
                                    objectName: "trackLocationSwitch"
                                    value: st.trackUserLocation
                                    changeAction: function (on) { st.setTrackUserLocation(on) }
                                }
                            }
                        }
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Sign in"
                        CasoruSettingsRow {
                            objectName: "settingsFaceId"
                            icon: "assets/icons/auth/face.svg"
                            title: "Face ID login"
                            subtitle: "Use Face ID to sign in next time"
                            trailing: CasoruSwitch {
                                objectName: "faceIdSwitch"
                                value: st.faceIdLogin
                                changeAction: function (on) { st.setFaceIdLogin(on) }
                            }
                        }
                    }
                    CasoruSettingsSection {
                        objectName: "settingsAbout"
                        width: parent.width
                        title: "About"
                        CasoruSettingsRow {
                            objectName: "settingsWhatsNew"
                            icon: "assets/icons/ui/sparkle.svg"
                            title: "What's New"
                            subtitle: "Product updates and release notes"
                            action: function () { root.open("WhatsNewScreen") }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsPrivacyPolicy"
                            icon: "assets/icons/ui/description.svg"
                            title: "Privacy Policy"
                            action: function () { root.open("PrivacyScreen") }
                        }
                        CasoruSettingsRow {
                            objectName: "settingsTerms"
                            icon: "assets/icons/ui/article.svg"
                            title: "Terms & Conditions"
                            action: function () { root.open("TermsScreen") }
                        }
                    }
                }
            }
        }
    }
}
