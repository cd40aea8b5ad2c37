import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The signed-in user's account: profile (names, public handle, phone,
// picture), password, and the security screens.
Item {
    id: root
    property var route
    readonly property alias screenState: acc
    objectName: "AccountScreen"

    AccountScreenState {
        id: acc
        autoLoad: true
        onPhoneVerificationRequested: function (phone) { root.openPhoneSheet(phone) }
    }

    Component {
        id: phoneSheet
        PhoneVerifySheet {}
    }

    // Opens the phone verification sheet; its answer goes back to the state.
    function openPhoneSheet(phone) {
        const sheet = phoneSheet.createObject(root, { phone: phone })
        if (!sheet) {
            acc.answerPhoneVerification(false)
            return
        }
        sheet.closed.connect(function () {
            if (acc)
                acc.answerPhoneVerification(sheet.answer)
            sheet.destroy()
        })
        sheet.open()
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        width: size
        height: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }
    component SectionTitle: Text {
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
    }
    component SettingsRow: KoSurface {
        id: row
        property string glyph: ""
        property string title: ""
        property string subtitle: ""
        property string screen: ""
        width: parent ? parent.width : 300
        padding: 14
        action: function () { Navigator.pushScreen(row.screen) }
        Row {
            width: row.width - 28
            spacing: 12
            Glyph { text: row.glyph; color: Ko.primary; anchors.verticalCenter: parent.verticalCenter }
            Column {
                width: parent.width - 40
                spacing: 2
                Text {
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: row.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
        }
    }
    component PasswordField: CasoruTextField {
        id: pf
        property bool shown: false
        obscure: !shown
        width: parent ? parent.width : 300
        suffix: Item {
            width: 32; height: 32
            Glyph {
                anchors.centerIn: parent
                size: 20
                text: pf.shown ? "visibility_off" : "visibility"
                color: Ko.textMuted
            }
            CasoruTap { onTapped: pf.shown = !pf.shown }
        }
    }

    function openPictureOptions() {
        CasoruBottomSheet.show(root, "Profile picture", pictureOptions).then(function (choice) {
            if (choice === "view" && acc.pictureUrl !== "")
                pictureViewer.open()
            else if (choice === "change")
                acc.changePicture()
            else if (choice === "remove")
                CasoruDialog.show(root, "Remove picture?", "This will delete your current profile picture.",
                                  "Remove", function () { acc.removePicture() })
        })
    }

    Component {
        id: pictureOptions
        Column {
            id: optionsColumn
            property var sheet
            width: parent ? parent.width : 360
            Repeater {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                model: acc.pictureUrl !== "" // qmllint disable unqualified
                       ? [["photo", "View picture", "view"], ["photo_camera", "Change picture", "change"],
                          ["delete", "Remove picture", "remove"]]
                       : [["photo", "View picture", "view"], ["photo_camera", "Change picture", "change"]]
                delegate: Item {
                    id: itemEntry
                    required property var modelData
                    width: parent.width
                    height: 48
                    objectName: "pictureOption:" + modelData[2]
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 14
                        Glyph { text: itemEntry.modelData[0]; color: itemEntry.modelData[2] === "remove" ? Ko.danger : Ko.text }
                        Text {
                            text: itemEntry.modelData[1]
                            textFormat: Text.PlainText
                            color: itemEntry.modelData[2] === "remove" ? Ko.danger : Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                        }
                    }
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    CasoruTap { onTapped: optionsColumn.sheet.finish(itemEntry.modelData[2]) } // qmllint disable unqualified
                }
            }
        }
    }

    CasoruDialogPopup {
        id: pictureViewer
        objectName: "pictureViewer"
        title: "Profile picture"
        confirmLabel: "Close"
        content: Component {
            Item {
                width: parent ? parent.width : 360
                height: 320
                clip: true
                Flickable {
                    id: zoom
                    anchors.fill: parent
                    contentWidth: picture.width * picture.scale
                    contentHeight: picture.height * picture.scale
                    Image {
                        id: picture
                        width: zoom.width
                        height: zoom.height
                        fillMode: Image.PreserveAspectFit
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        source: acc.pictureUrl // qmllint disable unqualified
                        transformOrigin: Item.TopLeft
                        PinchHandler { target: picture; minimumScale: 1; maximumScale: 4 }
                    }
                }
                Column {
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    spacing: 8
                    Glyph { anchors.horizontalCenter: parent.horizontalCenter; text: "broken_image"; size: 36; color: Ko.textMuted }
                    Text {
                        text: "Unable to load picture"
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                    }
                }
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Account"
        currentRoute: "/dashboard/account"
        body: Item {
            Column {
                id: top
                anchors.top: parent.top
                anchors.topMargin: 16
                width: Math.min(parent.width - 32, 720)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14

                KoSurface {
                    objectName: "accountHeader"
                    width: parent.width
                    action: function () { root.openPictureOptions() }
                    Row {
                        width: parent.width
                        spacing: 14
                        CasoruAvatar {
                            objectName: "accountAvatar"
                            size: 48
                            initials: acc.initials
                            picture: acc.pictureUrl
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Column {
                            width: parent.width - 48 - 44 - 28
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                objectName: "accountName"
                                width: parent.width
                                text: acc.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pointSize: 16
                                font.weight: Font.Bold
                            }
                            Text {
                                objectName: "accountHeaderLine"
                                width: parent.width
                                visible: text !== ""
                                text: acc.headerLine
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                        Item {
                            width: 44; height: 44
                            anchors.verticalCenter: parent.verticalCenter
                            CasoruSpinner {
                                objectName: "pictureSpinner"
                                anchors.centerIn: parent
                                visible: acc.pictureBusy
                                size: 20
                            }
                            Glyph {
                                objectName: "addPhoto"
                                anchors.centerIn: parent
                                visible: !acc.pictureBusy
                                text: "add_a_photo"
                                color: Ko.primary
                                CasoruTap { onTapped: root.openPictureOptions() }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "uploadProgress"
                    visible: acc.pictureBusy && acc.uploadProgress > 0
                    width: parent.width * acc.uploadProgress
                    height: 3
                    radius: 1.5
                    color: Ko.primary
                }

                CasoruSegmented {
                    objectName: "accountTabs"
                    selected: acc.tab
                    options: [{ value: 0, label: "Profile" }, { value: 1, label: "Password" }, { value: 2, label: "Security & AI" }]
                    changeAction: function (v) { acc.tab = v }
                }
            }

            // --- tabs ----------------------------------------------------------------
            Item {
                anchors.top: top.bottom
                anchors.topMargin: 14
                anchors.bottom: parent.bottom
                width: top.width
                anchors.horizontalCenter: parent.horizontalCenter

                // Profile
                CasoruSpinner {
                    objectName: "profileSpinner"
                    anchors.centerIn: parent
                    visible: acc.tab === AccountScreenState.ProfileTab && acc.loading
                    size: 32
                }
                Column {
                    objectName: "profileFailure"
                    anchors.centerIn: parent
                    visible: acc.tab === AccountScreenState.ProfileTab && !acc.loading && acc.loadFailed
                    spacing: 10
                    Glyph { anchors.horizontalCenter: parent.horizontalCenter; text: "cloud_off"; size: 40; color: Ko.textMuted }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Could not load profile"
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                    }
                    CasoruButton {
                        objectName: "profileRetry"
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: "Retry"
                        size: "sm"
                        action: function () { acc.load() }
                    }
                }
                Flickable {
                    objectName: "profileForm"
                    anchors.fill: parent
                    visible: acc.tab === AccountScreenState.ProfileTab && !acc.loading && !acc.loadFailed
                    contentHeight: profile.implicitHeight + 24
                    clip: true
                    Column {
                        id: profile
                        width: parent.width
                        spacing: 14
                        CasoruTextField {
                            objectName: "firstNameField"
                            submitAction: function () { if (!acc.savingProfile) acc.saveProfile() }
                            width: parent.width
                            label: "First Name"
                            text: acc.firstName
                            changeAction: function (t) { acc.firstName = t }
                        }
                        CasoruTextField {
                            objectName: "lastNameField"
                            submitAction: function () { if (!acc.savingProfile) acc.saveProfile() }
                            width: parent.width
                            label: "Last Name"
                            text: acc.lastName
                            changeAction: function (t) { acc.lastName = t }
                        }
                        CasoruTextField {
                            objectName: "handleField"
                            submitAction: function () { if (!acc.savingHandle) acc.saveHandle() }
                            width: parent.width
                            label: "Account name"
                            hint: "yourname"
                            helpText: "Your public @handle — people can find you by it"
                            autocorrect: false
                            suggestions: false
                            text: acc.handle
                            changeAction: function (t) { acc.handle = t }
                            suffix: Item {
                                width: 28; height: 28
                                CasoruSpinner { anchors.centerIn: parent; size: 16; visible: acc.handleStatus === AccountScreenState.HandleChecking }
                                Glyph {
                                    anchors.centerIn: parent
                                    size: 20
                                    visible: acc.handleStatus === AccountScreenState.HandleAvailable || acc.handleStatus === AccountScreenState.HandleTaken || acc.handleStatus === AccountScreenState.HandleInvalid
                                    text: acc.handleStatus === AccountScreenState.HandleAvailable ? "check_circle" : "error"
                                    color: acc.handleStatus === AccountScreenState.HandleAvailable ? Ko.success : Ko.danger
                                }
                            }
                        }
                        Row {
                            objectName: "handleStatusLine"
                            visible: acc.handleStatusMessage !== ""
                            spacing: 6
                            Glyph {
                                size: 16
                                text: acc.handleStatus === AccountScreenState.HandleAvailable ? "check_circle" : "error"
                                color: acc.handleStatus === AccountScreenState.HandleAvailable ? Ko.success : Ko.danger
                            }
                            Text {
                                objectName: "handleStatusText"
                                text: acc.handleStatusMessage
                                textFormat: Text.PlainText
                                color: acc.handleStatus === AccountScreenState.HandleAvailable ? Ko.success : Ko.danger
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                        CasoruButton {
                            objectName: "saveHandleButton"
                            visible: acc.canSaveHandle
                            expand: true
                            width: parent.width
                            label: acc.savingHandle ? "Saving..." : "Save account name"
                            action: acc.savingHandle ? null : function () { acc.saveHandle() }
                        }
                        CasoruTextField {
                            objectName: "phoneField"
                            submitAction: function () { if (!acc.savingProfile) acc.saveProfile() }
                            width: parent.width
                            label: "Phone"
                            helpText: "Include country code, e.g. +447911123456"
                            keyboardType: "phone"
                            text: acc.phone
                            changeAction: function (t) { acc.phone = t }
                        }
                        Item {
                            objectName: "phoneStatusLine"
                            visible: acc.savedPhone !== ""
                            width: parent.width
                            height: 32
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Glyph {
                                    size: 18
                                    text: acc.phoneVerified ? "verified" : "error"
                                    color: acc.phoneVerified ? Ko.success : Ko.danger
                                }
                                Text {
                                    objectName: "phoneStatusText"
                                    text: acc.phoneVerified ? "Phone verified" : "Phone not verified"
                                    textFormat: Text.PlainText
                                    color: acc.phoneVerified ? Ko.success : Ko.danger
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                            Text {
                                objectName: "phoneVerifyButton"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !acc.phoneVerified
                                text: "Verify"
                                textFormat: Text.PlainText
                                color: Ko.primary
                                font.family: Ko.bodyFont
                                font.weight: Font.DemiBold
                                CasoruTap { onTapped: acc.verifyPhone() }
                            }
                        }
                        CasoruButton {
                            objectName: "saveProfileButton"
                            expand: true
                            width: parent.width
                            label: acc.savingProfile ? "Saving..." : "Save Profile"
                            action: acc.savingProfile ? null : function () { acc.saveProfile() }
                        }
                    }
                }

                // Password
                Flickable {
                    objectName: "passwordTab"
                    anchors.fill: parent
                    visible: acc.tab === AccountScreenState.PasswordTab
                    contentHeight: passwordColumn.implicitHeight + 24
                    clip: true
                    Column {
                        id: passwordColumn
                        width: parent.width
                        spacing: 14
                        Column {
                            visible: acc.hasPassword
                            width: parent.width
                            spacing: 14
                            PasswordField {
                                objectName: "currentPasswordField"
                                submitAction: function () { if (!acc.changingPassword) acc.changePassword() }
                                label: "Current Password"
                                text: acc.currentPassword
                                changeAction: function (t) { acc.currentPassword = t }
                            }
                            PasswordField {
                                objectName: "newPasswordField"
                                submitAction: function () { if (!acc.changingPassword) acc.changePassword() }
                                label: "New Password"
                                text: acc.newPassword
                                changeAction: function (t) { acc.newPassword = t }
                            }
                            PasswordField {
                                objectName: "confirmPasswordField"
                                submitAction: function () { if (!acc.changingPassword) acc.changePassword() }
                                label: "Confirm New Password"
                                text: acc.confirmPassword
                                changeAction: function (t) { acc.confirmPassword = t }
                            }
                            CasoruButton {
                                objectName: "changePasswordButton"
                                expand: true
                                width: parent.width
                                label: acc.changingPassword ? "Changing..." : "Change Password"
                                action: acc.changingPassword ? null : function () { acc.changePassword() }
                            }
                        }
                        Column {
                            visible: !acc.hasPassword
                            width: parent.width
                            spacing: 14
                            KoSurface {
                                width: parent.width
                                Row {
                                    width: parent.width
                                    spacing: 10
                                    Glyph { text: "info_outline"; color: Ko.primary }
                                    Column {
                                        width: parent.width - 34
                                        spacing: 6
                                        Text {
                                            width: parent.width
                                            text: "You signed up via a social provider (Google, Microsoft, or GitHub) and do not have a local password yet."
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            color: Ko.text
                                            font.family: Ko.bodyFont
                                        }
                                        Text {
                                            objectName: "passwordExplanation"
                                            width: parent.width
                                            text: acc.passwordExplanation
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            color: Ko.textMuted
                                            font.family: Ko.bodyFont
                                        }
                                    }
                                }
                            }
                            CasoruButton {
                                objectName: "setPasswordButton"
                                expand: true
                                width: parent.width
                                label: acc.changingPassword ? "Sending..." : "Set a Password"
                                action: acc.changingPassword ? null : function () { acc.setPasswordViaEmail() }
                            }
                        }
                    }
                }

                // Security & AI
                Flickable {
                    objectName: "securityTab"
                    anchors.fill: parent
                    visible: acc.tab === AccountScreenState.SecurityTab
                    contentHeight: security.implicitHeight + 24
                    clip: true
                    Column {
                        id: security
                        width: parent.width
                        spacing: 10
                        SectionTitle { text: "Security & AI" }
                        SettingsRow {
                            glyph: "verified_user"
                            title: "Two-step verification"
                            subtitle: "Authenticator app, email or SMS — required for AI assistant access"
                            screen: "TwoFactorScreen"
                        }
                        SettingsRow {
                            glyph: "smart_toy"
                            title: "AI assistant access"
                            subtitle: "Choose which devices AI can use — read or read+write, for you and people you share with"
                            screen: "McpAccessScreen"
                        }
                        SettingsRow {
                            glyph: "devices"
                            title: "Active sessions"
                            subtitle: "See everywhere this account is signed in and sign out any session remotely"
                            screen: "ActiveSessionsScreen"
                        }
                        Item { width: 1; height: 8 }
                        SectionTitle { text: "Account" }
                        SettingsRow {
                            glyph: "delete_forever"
                            title: "Delete account"
                            subtitle: "Permanently erase your account and data — this cannot be undone"
                            screen: "DeleteAccountScreen"
                        }
                    }
                }
            }
        }
    }
}
