import QtQuick
import Casoru.Ui
import Casoru.Features

// The device settings page's own sections, for the page's scrolling list:
// the hero, a plug's sockets, the actions card and the automatic update
// card. The page puts its battery section after them.
//
//   DeviceSettingsSections { settings: DeviceSettingsState { host: loading } }
Column {
    id: root
    required property DeviceSettingsState settings
    readonly property DeviceSettingsState st: settings
    objectName: "deviceSettingsSections"
    spacing: 10
    visible: st.hasDevice

    function confirm(title, message, action) {
        CasoruDialog.show(root, title, message, "Confirm", action)
    }

    component SectionTitle: Row {
        id: heading
        property string label: ""
        property string badge: ""
        spacing: 8
        height: 28
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: heading.label.toUpperCase()
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
            font.weight: Font.Bold
            font.letterSpacing: 0.8
        }
        Rectangle {
            visible: heading.badge !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 14
            height: 20
            radius: 10
            color: Ko.alpha(Ko.primary, 0.14)
            Text {
                id: badgeText
                objectName: "sectionBadge"
                anchors.centerIn: parent
                text: heading.badge
                textFormat: Text.PlainText
                color: Ko.primary
                font.family: Ko.bodyFont
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
    }

    component Pill: Rectangle {
        id: pill
        property string text: ""
        property color tone: Ko.online
        width: pillText.implicitWidth + 16
        height: 22
        radius: 11
        color: Ko.alpha(tone, 0.14)
        Text {
            id: pillText
            anchors.centerIn: parent
            text: pill.text
            textFormat: Text.PlainText
            color: pill.tone
            font.family: Ko.bodyFont
            font.pixelSize: 12
            font.weight: Font.Bold
        }
    }

    component ActionRow: Item {
        id: action
        required property string kind
        readonly property bool tappable: kind === "rename" || kind === "restart" || kind === "signOut" || kind === "delete"
        readonly property bool danger: kind === "signOut" || kind === "delete"
        readonly property color tone: danger ? Ko.danger : kind === "viewOnly" ? Ko.textMuted : Ko.text
        readonly property string glyph: ({ framework: "memory", rename: "edit", restart: "restart_alt",
                                           signOut: "logout", "delete": "delete_outline", viewOnly: "lock_outline" })[kind]
        readonly property string title: ({ framework: "Firmware version", rename: "Rename device",
                                           restart: "Restart device", signOut: "Sign out this hub",
                                           "delete": "Delete device", viewOnly: "View & toggle only" })[kind]
        objectName: "action:" + kind
        width: parent ? parent.width : 400
        height: kind === "viewOnly" ? 60 : 52
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        opacity: tappable && root.st.busy ? 0.6 : 1 // qmllint disable unqualified
        Text {
            id: icon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: action.glyph
            textFormat: Text.PlainText
            font.family: "Material Icons"
            font.pixelSize: 22
            color: action.tone
        }
        Column {
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "actionTitle"
                width: parent.width
                text: action.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: action.tone
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: action.tappable ? Font.Bold : Font.DemiBold
            }
            Text {
                visible: action.kind === "viewOnly"
                text: "Device settings are managed by the owner."
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
        }
        Text {
            id: trailing
            objectName: "actionValue"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            text: action.kind === "framework" ? root.st.frameworkText : action.tappable ? "chevron_right" : "" // qmllint disable unqualified
            textFormat: Text.PlainText
            font.family: action.kind === "framework" ? Ko.bodyFont : "Material Icons"
            font.pixelSize: action.kind === "framework" ? 14 : 22
            color: Ko.textMuted
        }
        CasoruTap {
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            enabled: action.tappable && !root.st.busy // qmllint disable unqualified
            onTapped: {
                if (action.kind === "rename")
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    root.st.openRename() // qmllint disable unqualified
                else if (action.kind === "restart")
                    root.confirm("Restart device", root.st.restartQuestion(), function () { root.st.restartConfirmed() })
                else if (action.kind === "signOut")
                    root.confirm("Sign out this hub", root.st.signOutQuestion(), function () { root.st.signOutConfirmed() })
                else if (action.kind === "delete")
                    root.confirm("Delete device", root.st.deleteQuestion(), function () { root.st.deleteConfirmed() })
            }
        }
    }

    component SocketTile: KoSurface {
        id: tile
        required property string socketId
        required property string title
        required property bool on
        required property bool busy
        required property string iconAsset
        readonly property color tone: on ? Ko.online : Ko.textMuted
        objectName: "socketTile:" + socketId
        width: parent ? parent.width : 400
        padding: 12
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        action: root.st.owner && !root.st.busy ? function () { root.st.openSocketEditor(tile.socketId) } : null // qmllint disable unqualified
        Item {
            width: tile.width - 2 * tile.padding
            height: 44
            Rectangle {
                id: badge
                objectName: "socketToggleIcon"
                width: 44
                height: 44
                radius: Ko.s.roundIcons ? 22 : Ko.s.controlRadius
                color: Ko.alpha(tile.tone, 0.14)
                CasoruIcon {
                    anchors.centerIn: parent
                    visible: !tile.busy
                    size: 24
                    source: tile.iconAsset
                    color: tile.tone
                }
                CasoruSpinner {
                    objectName: "socketBusy"
                    anchors.centerIn: parent
                    visible: tile.busy
                    size: 20
                }
                CasoruTap {
                    enabled: !tile.busy
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    onTapped: root.st.toggleSocket(tile.socketId) // qmllint disable unqualified
                }
            }
            Column {
                anchors.left: badge.right
                anchors.leftMargin: 12
                anchors.right: toggle.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "socketTitle"
                    width: parent.width
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "socketState"
                    text: tile.on ? "On" : "Off"
                    textFormat: Text.PlainText
                    color: tile.tone
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            CasoruSwitch {
                id: toggle
                objectName: "socketSwitch"
                anchors.right: chevron.visible ? chevron.left : parent.right
                anchors.rightMargin: chevron.visible ? 4 : 0
                anchors.verticalCenter: parent.verticalCenter
                value: tile.on
                changeAction: tile.busy ? null : function (v) { root.st.toggleSocket(tile.socketId) }
            }
            Text {
                id: chevron
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: root.st.owner // qmllint disable unqualified
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "chevron_right"
                textFormat: Text.PlainText
                font.family: "Material Icons"
                font.pixelSize: 22
                color: Ko.textMuted
            }
        }
    }

    // The hero.
    KoSurface {
        id: hero
        objectName: "deviceHero"
        readonly property color tone: root.st.alive ? Ko.primaryStrong : Ko.offline
        width: root.width
        padding: 16
        fill: Ko.alpha(tone, 0.06)
        borderColor: Ko.alpha(tone, 0.4)
        Item {
            width: hero.width - 2 * hero.padding
            height: 64
            Item {
                id: heroBadge
                width: 60
                height: 60
                anchors.verticalCenter: parent.verticalCenter
                CasoruShadow {
                    anchors.fill: parent
                    visible: Ko.s.glow && root.st.alive
                    shadow: ({ color: Ko.alpha(hero.tone, 0.55), dx: 0, dy: 0, blur: 16, spread: -2 })
                    radius: Ko.s.roundIcons ? 30 : Ko.s.tileRadius
                }
                Rectangle {
                    anchors.fill: parent
                    radius: Ko.s.roundIcons ? 30 : Ko.s.tileRadius
                    color: Ko.alpha(hero.tone, 0.14)
                    border.color: Ko.alpha(hero.tone, 0.55)
                    border.width: 1.4
                }
                CasoruIcon {
                    objectName: "heroPicture"
                    anchors.centerIn: parent
                    size: 30
                    source: root.st.picture
                    color: hero.tone
                }
            }
            Column {
                anchors.left: heroBadge.right
                anchors.leftMargin: 14
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    objectName: "heroTitle"
                    width: parent.width
                    text: root.st.deviceTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 19
                    font.weight: Font.Bold
                }
                Row {
                    spacing: 8
                    Pill {
                        objectName: "heroStatus"
                        text: root.st.alive ? "Online" : "Offline"
                        tone: root.st.alive ? Ko.online : Ko.offline
                    }
                    Pill {
                        objectName: "heroShared"
                        visible: !root.st.owner
                        text: "Shared"
                        tone: Ko.accent
                    }
                    Text {
                        objectName: "heroSubtitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.st.subtitle
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    // A plug's sockets.
    SectionTitle {
        visible: root.st.isPlug
        label: "Sockets"
        badge: String(root.st.socketCount)
    }
    Repeater {
        model: root.st.isPlug ? root.st.sockets : null
        delegate: SocketTile { }
    }
    KoSurface {
        objectName: "noSocketsCard"
        visible: root.st.isPlug && root.st.socketCount === 0
        width: root.width
        padding: 20
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No sockets yet \u2014 click \u201CAdd socket\u201D."
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    // The actions.
    SectionTitle { label: "Device" }
    KoSurface {
        objectName: "actionsCard"
        width: root.width
        padding: 12
        Column {
            width: parent.width
            Repeater {
                model: root.st.actionRows
                delegate: Column {
                    id: columnEntry
                    required property string modelData
                    required property int index
                    width: parent ? parent.width : 400
                    Rectangle {
                        visible: columnEntry.index > 0
                        width: parent.width
                        height: 1
                        color: Ko.border
                    }
                    ActionRow { kind: columnEntry.modelData }
                }
            }
        }
    }

    // Automatic updates.
    SectionTitle {
        visible: root.st.showAutoUpdate
        label: "Auto-update"
    }
    KoSurface {
        id: autoUpdate
        objectName: "autoUpdateCard"
        visible: root.st.showAutoUpdate
        width: root.width
        padding: 16
        Column {
            width: autoUpdate.width - 2 * autoUpdate.padding
            spacing: 12
            Item {
                width: parent.width
                height: 44
                Column {
                    anchors.left: parent.left
                    anchors.right: autoSwitch.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        text: "Automatic updates"
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                        font.weight: Font.Bold
                    }
                    Text {
                        text: "Install new firmware automatically"
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                }
                CasoruSwitch {
                    id: autoSwitch
                    objectName: "autoUpdateSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    value: root.st.autoUpdateEnabled
                    changeAction: root.st.savingAutoUpdate ? null : function (v) { root.st.autoUpdateEnabled = v }
                }
            }
            Column {
                objectName: "updateWindow"
                width: parent.width
                spacing: 8
                visible: root.st.autoUpdateEnabled
                clip: true
                Text {
                    text: "Update window"
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                CasoruDropdown {
                    objectName: "updateHour"
                    width: Math.min(parent.width, 320)
                    items: root.st.hourLabels
                    value: root.st.hourLabels[root.st.autoUpdateHour]
                    changeAction: function (label) {
                        if (!root.st.savingAutoUpdate)
                            root.st.autoUpdateHour = root.st.hourLabels.indexOf(label)
                    }
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Firmware installs during this nightly window, in the device's local time."
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
            Item {
                width: parent.width
                height: saveButton.height
                CasoruButton {
                    id: saveButton
                    objectName: "autoUpdateSave"
                    anchors.right: parent.right
                    label: "Save"
                    size: "sm"
                    loading: root.st.savingAutoUpdate
                    action: root.st.canSaveAutoUpdate ? function () { root.st.saveAutoUpdate() } : null
                }
            }
        }
    }

    // The sheet's delete asks first.
    Connections {
        target: root.st
        function onSocketDeleteAsked(socketId, question) {
            root.confirm("Delete socket", question, function () { root.st.deleteSocketConfirmed(socketId) })
        }
    }

    DeviceRenameDialog { settings: root.st }
    SocketEditSheet { settings: root.st }
}
