pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Sharing": the owner's page for device sharing. The usage banner, the
// invite form with the owned devices by kind, invitation by link, the
// connections, sharing the AI, the people with access with their device
// sets, and the devices others share with the user.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "SharingScreen"

    SharingScreenState {
        id: st
        autoLoad: true
    }

    Loader {
        active: st.confirmDialog !== null
        sourceComponent: Component {
            ShareConfirmDialog {
                // qmllint: the page state hands the dialog state out as a QObject.
                dialogState: st.confirmDialog // qmllint disable type
            }
        }
    }

    function holds(list: var, item: string): bool {
        for (let i = 0; i < list.length; ++i) {
            if (list[i] === item)
                return true
        }
        return false
    }

    component Line: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    component Heading: Line {
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }

    // One tick row of the invite form or a person's card; `tick` is 0
    // unticked, 1 mixed, 2 ticked. A plug's box has three states; a tap on a
    // fully ticked plug clears it rather than stepping to mixed.
    component TickRow: Item {
        id: ir
        required property var row
        property string namePrefix: "invite_"
        property int tick: 0
        signal changeRequested(bool ticked)
        width: parent ? parent.width : 0
        height: Math.max(box.implicitHeight, rowText.implicitHeight + 8)
        CheckBox {
            id: box
            objectName: ir.namePrefix + ir.row.id
            x: ir.row.indent ? 28 : 0
            anchors.verticalCenter: parent.verticalCenter
            tristate: ir.row.kind === "plug"
            checkState: ir.tick === 2 ? Qt.Checked : ir.tick === 1 ? Qt.PartiallyChecked : Qt.Unchecked
            nextCheckState: function() { return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked }
            onClicked: ir.changeRequested(checkState === Qt.Checked)
        }
        Column {
            id: rowText
            anchors.left: box.right
            anchors.leftMargin: 4
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            Line { width: parent.width; text: ir.row.title }
            Line {
                width: parent.width
                visible: text !== ""
                text: ir.row.subtitle
                color: Ko.textMuted
                font.pixelSize: 12
            }
        }
    }

    // One menu entry with its icon.
    component IconMenuItem: MenuItem {
        id: mi
        property string iconSource: ""
        contentItem: Row {
            spacing: 10
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: mi.iconSource
                size: 18
                color: Ko.text
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: mi.text
                textFormat: Text.PlainText
                font: mi.font
                color: Ko.text
            }
        }
    }

    // One person with access. Every card of the same person reads the same
    // set and open flag, so the cards under two labels look and change alike.
    component PersonCard: KoSurface {
        id: pc
        required property var person
        readonly property string key: person.key
        readonly property bool open: st.peopleRevision >= 0 && st.isPersonOpen(key)
        readonly property bool edited: st.peopleRevision >= 0 && st.personChanged(key)
        objectName: "personCard_" + key
        width: parent ? parent.width : 0
        padding: 12
        Column {
            width: parent.width
            spacing: 8
            Item {
                id: header
                objectName: "personHeader"
                width: parent.width
                height: Math.max(44, personLabel.implicitHeight)
                Accessible.role: Accessible.Button
                Accessible.name: pc.person.label
                // The whole row opens and closes the card; its buttons lie
                // above and take their own taps.
                CasoruTap { onTapped: st.togglePersonOpen(pc.key) }
                CasoruFocusRing { onActivated: st.togglePersonOpen(pc.key) }
                Line {
                    id: personLabel
                    objectName: "personLabel"
                    anchors.left: parent.left
                    anchors.right: buttons.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    text: pc.person.label
                    font.weight: Font.DemiBold
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    CasoruIconButton {
                        objectName: "personAccess"
                        icon: "assets/icons/ui/tune.svg"
                        tooltip: "Access & schedule"
                        enabled: !st.busy
                        opacity: enabled ? 1 : 0.4
                        action: function() {
                            AccessSheets.showAccessControlsSheet(root, st.sharedDeviceRefsFor(pc.key),
                                                                 pc.person.sharedEmail, pc.person.sharedUserId)
                        }
                    }
                    CasoruButton {
                        objectName: "personSave"
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Save"
                        variant: "primary"
                        size: "sm"
                        loading: st.savingPerson === pc.key
                        action: !st.busy && pc.edited ? function() { st.savePerson(pc.key) } : null
                    }
                    CasoruIconButton {
                        id: more
                        objectName: "personMore"
                        icon: "assets/icons/ui/more_vert.svg"
                        tooltip: "More access options"
                        enabled: !st.busy
                        opacity: enabled ? 1 : 0.4
                        action: function() { moreMenu.popup(more, 0, more.height) }
                        Menu {
                            id: moreMenu
                            objectName: "personMoreMenu"
                            IconMenuItem {
                                objectName: "personTransfer"
                                text: "Transfer ownership"
                                iconSource: "assets/icons/ui/swap.svg"
                                onTriggered: st.startTransferForPerson(pc.key)
                            }
                            IconMenuItem {
                                objectName: "personEmergency"
                                text: "Emergency access"
                                iconSource: "assets/icons/ui/notifications_active.svg"
                                onTriggered: st.startEmergencyForPerson(pc.key)
                            }
                        }
                    }
                    CasoruIconButton {
                        objectName: "personRevoke"
                        icon: "assets/icons/ui/delete.svg"
                        iconColor: Ko.danger
                        enabled: !st.busy
                        opacity: enabled ? 1 : 0.4
                        action: function() { st.revokeAll(pc.key) }
                    }
                    CasoruIcon {
                        objectName: "personChevron"
                        anchors.verticalCenter: parent.verticalCenter
                        source: pc.open ? "assets/icons/ui/expand_less.svg" : "assets/icons/ui/expand_more.svg"
                        size: 22
                        color: Ko.textMuted
                    }
                }
            }
            // The owned devices by kind, ticked or not; made only while open.
            Column {
                objectName: "personBody"
                width: parent.width
                visible: pc.open
                spacing: 10
                Repeater {
                    model: pc.open ? st.ownedGroups : []
                    delegate: Column {
                        id: personGroup
                        required property var modelData
                        width: parent.width
                        spacing: 2
                        Line {
                            text: personGroup.modelData.title
                            color: Ko.textMuted
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Repeater {
                            model: personGroup.modelData.rows
                            delegate: TickRow {
                                required property var modelData
                                row: modelData
                                namePrefix: "person_" + pc.key + "_"
                                tick: st.peopleRevision >= 0 ? st.personRowState(pc.key, modelData.kind, modelData.id,
                                                                                 modelData.plugId) : 0
                                onChangeRequested: function(ticked) {
                                    st.setPersonRow(pc.key, modelData.kind, modelData.id, modelData.plugId, ticked)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: st
        function onDevicePickRequested(title: string, rows: var) {
            AccessSheets.showDevicePickSheet(root, title, rows).then(function(picked) {
                st.finishDevicePick(typeof picked === "string" ? picked : "")
            })
        }
        function onEmergencySheetRequested(deviceId: string, deviceName: string, email: string, userId: string) {
            AccessSheets.showEmergencyAccessSheet(root, deviceId, deviceName, email, userId)
        }
        function onTransferSheetRequested(deviceId: string, deviceName: string, email: string, userId: string) {
            AccessSheets.showTransferOwnershipSheet(root, deviceId, deviceName, email, userId)
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Sharing"
        currentRoute: "/dashboard/sharing"
        body: Item {
            property Flickable flickable: page
            CasoruSpinner {
                objectName: "sharingSpinner"
                anchors.centerIn: parent
                visible: st.loading
                size: 36
            }
            Flickable {
                id: page
                objectName: "sharingPage"
                anchors.fill: parent
                visible: !st.loading
                contentHeight: sections.height + 48
                boundsBehavior: Flickable.DragOverBounds
                clip: true
                Column {
                    id: sections
                    y: 16
                    width: Math.min(page.width - 32, 760)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16

                    Line {
                        text: "Sharing"
                        font.pixelSize: 24
                        font.weight: Font.Bold
                    }

                    KoSurface {
                        id: banner
                        objectName: "usageBanner"
                        visible: st.usageText !== ""
                        width: parent.width
                        padding: 12
                        readonly property color tone: st.usageTone === "danger" ? Ko.danger
                                                      : st.usageTone === "warning" ? Ko.warning : Ko.textMuted
                        fill: Ko.alpha(tone, 0.10)
                        borderColor: tone
                        Row {
                            width: parent.width
                            spacing: 8
                            CasoruIcon {
                                source: st.usageFull ? "assets/icons/ui/lock_outline.svg" : "assets/icons/ui/group.svg"
                                size: 20
                                color: banner.tone
                            }
                            Line {
                                objectName: "usageText"
                                width: parent.width - 28
                                text: st.usageText
                                color: banner.tone
                            }
                        }
                    }

                    Line {
                        objectName: "sharingError"
                        visible: st.errorText !== ""
                        width: parent.width
                        text: st.errorText
                        color: Ko.danger
                    }
                    Line {
                        objectName: "sharingInfo"
                        visible: st.infoText !== ""
                        width: parent.width
                        text: st.infoText
                        color: Ko.success
                    }

                    // --- invite ---------------------------------------------------
                    KoSurface {
                        objectName: "inviteSection"
                        width: parent.width
                        Column {
                            width: parent.width
                            spacing: 12
                            Item {
                                width: parent.width
                                height: inviteToggle.height
                                Heading {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Invite User"
                                }
                                CasoruButton {
                                    id: inviteToggle
                                    objectName: "inviteToggle"
                                    anchors.right: parent.right
                                    variant: "ghost"
                                    size: "sm"
                                    label: st.inviteOpen ? "Hide" : "Add New User"
                                    icon: st.inviteOpen ? "assets/icons/ui/expand_less.svg" : "assets/icons/ui/plus.svg"
                                    action: function() { st.inviteOpen = !st.inviteOpen }
                                }
                            }
                            Column {
                                id: inviteForm
                                objectName: "inviteForm"
                                width: parent.width
                                spacing: 12
                                // Fades both ways; the space goes once it has faded.
                                visible: opacity > 0
                                opacity: st.inviteOpen ? 1 : 0
                                height: visible ? implicitHeight : 0
                                Behavior on opacity { NumberAnimation { duration: 180 } }
                                CasoruTextField {
                                    objectName: "inviteGroupName"
                                    width: parent.width
                                    label: "Group Name (optional)"
                                    text: st.groupName
                                    changeAction: function(t) { st.groupName = t }
                                }
                                CasoruTextField {
                                    objectName: "inviteEmail"
                                    width: parent.width
                                    label: "Invite User Email"
                                    keyboardType: "email"
                                    text: st.email
                                    changeAction: function(t) { st.email = t }
                                    submitAction: function() { st.submitInvite() }
                                }
                                Repeater {
                                    model: st.inviteGroups
                                    delegate: Rectangle {
                                        id: groupBox
                                        required property var modelData
                                        objectName: "inviteGroup_" + modelData.title
                                        width: inviteForm.width
                                        height: groupRows.implicitHeight + 20
                                        radius: 8
                                        color: "transparent"
                                        border.width: 1
                                        border.color: Ko.border
                                        Column {
                                            id: groupRows
                                            x: 10
                                            y: 10
                                            width: parent.width - 20
                                            spacing: 2
                                            Line {
                                                text: groupBox.modelData.title
                                                font.weight: Font.DemiBold
                                            }
                                            Repeater {
                                                model: groupBox.modelData.rows
                                                delegate: TickRow {
                                                    required property var modelData
                                                    row: modelData
                                                    tick: st.inviteRevision >= 0 ? st.inviteRowState(modelData.kind, modelData.id,
                                                                                                     modelData.plugId) : 0
                                                    onChangeRequested: function(ticked) {
                                                        st.setInviteRow(modelData.kind, modelData.id, modelData.plugId, ticked)
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                                CasoruButton {
                                    objectName: "inviteShare"
                                    label: st.busy ? "Sharing..." : "Share"
                                    variant: "primary"
                                    size: "md"
                                    loading: st.busy
                                    action: st.canShare ? function() { st.invite() } : null
                                }
                            }
                        }
                    }

                    // --- invite by link -------------------------------------------
                    KoSurface {
                        objectName: "inviteByLink"
                        width: parent.width
                        Column {
                            width: parent.width
                            spacing: 8
                            Heading { text: "Invite by link" }
                            Line {
                                width: parent.width
                                text: "Create a link that lets someone join your home."
                                color: Ko.textMuted
                            }
                            CasoruButton {
                                objectName: "createInvitation"
                                label: "Create invitation"
                                variant: "secondary"
                                size: "sm"
                                action: null
                            }
                            Line {
                                text: "Not available yet"
                                color: Ko.textMuted
                                font.pixelSize: 12
                            }
                        }
                    }

                    // --- connections ----------------------------------------------
                    Column {
                        objectName: "connectionsSection"
                        visible: connectionChips.count > 0
                        width: parent.width
                        spacing: 8
                        Heading { text: "Your Connections" }
                        Line {
                            width: parent.width
                            text: "Tap a connection to share with them, then choose devices."
                            color: Ko.textMuted
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                id: connectionChips
                                model: st.connections
                                delegate: CasoruChip {
                                    required property string email
                                    required property string name
                                    objectName: "connection_" + email
                                    label: name
                                    icon: "assets/icons/ui/person.svg"
                                    selected: email !== ""
                                              && email.toLowerCase() === st.email.trim().toLowerCase()
                                    enabled: email !== ""
                                    action: email !== "" ? function() { st.pickConnection(email) } : null
                                }
                            }
                        }
                    }

                    // --- share AI -------------------------------------------------
                    KoSurface {
                        objectName: "shareAiSection"
                        width: parent.width
                        Column {
                            width: parent.width
                            spacing: 8
                            Item {
                                width: parent.width
                                height: aiToggle.height
                                Heading {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Share your AI with other people"
                                }
                                CasoruButton {
                                    id: aiToggle
                                    objectName: "shareAiToggle"
                                    anchors.right: parent.right
                                    variant: "ghost"
                                    size: "sm"
                                    label: st.shareAiOpen ? "Hide" : "Share AI"
                                    icon: st.shareAiOpen ? "assets/icons/ui/expand_less.svg" : "assets/icons/ui/expand_more.svg"
                                    action: function() { st.shareAiOpen = !st.shareAiOpen }
                                }
                            }
                            Column {
                                width: parent.width
                                visible: st.shareAiOpen
                                spacing: 4
                                Repeater {
                                    model: st.connections
                                    delegate: Row {
                                        id: aiRow
                                        required property string email
                                        required property string name
                                        visible: email !== ""
                                        spacing: 4
                                        CheckBox {
                                            objectName: "shareAi_" + aiRow.email
                                            checked: root.holds(st.shareAiEmails, aiRow.email)
                                            onToggled: st.setShareAiTicked(aiRow.email, checked)
                                        }
                                        Line {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: aiRow.name + " (" + aiRow.email + ")"
                                        }
                                    }
                                }
                                CasoruButton {
                                    objectName: "shareAiButton"
                                    label: st.shareAiBusy ? "Sharing..."
                                                          : "Share my AI with " + st.shareAiEmails.length + " selected"
                                    loading: st.shareAiBusy
                                    action: st.shareAiEmails.length > 0 ? function() { st.shareAi() } : null
                                }
                            }
                        }
                    }

                    // --- people with access ---------------------------------------
                    Column {
                        objectName: "peopleSection"
                        width: parent.width
                        spacing: 8
                        Heading { text: "People With Access" }
                        Line {
                            objectName: "peopleEmpty"
                            visible: st.peopleSections.length === 0
                            width: parent.width
                            text: "No one has access yet."
                            color: Ko.textMuted
                        }
                        Line {
                            objectName: "unsavedWarning"
                            visible: st.hasUnsavedPeople
                            width: parent.width
                            text: "Unsaved changes are lost when the page reloads."
                            color: Ko.warning
                        }
                        Repeater {
                            model: st.peopleSections
                            delegate: Column {
                                id: peopleGroup
                                required property var modelData
                                objectName: "peopleGroup_" + modelData.title
                                width: parent.width
                                spacing: 8
                                Line {
                                    objectName: "peopleLabel"
                                    text: peopleGroup.modelData.title
                                    color: Ko.textMuted
                                    font.weight: Font.DemiBold
                                }
                                Repeater {
                                    model: peopleGroup.modelData.people
                                    delegate: PersonCard {
                                        required property var modelData
                                        person: modelData
                                    }
                                }
                            }
                        }
                    }

                    // --- shared with me -------------------------------------------
                    Column {
                        objectName: "sharedWithMe"
                        width: parent.width
                        spacing: 8
                        Heading { text: "Shared With Me" }
                        CasoruEmptyState {
                            objectName: "sharedWithMeEmpty"
                            visible: st.sharedWithMeCards.length === 0
                            width: parent.width
                            title: "Nothing shared with you yet"
                            subtitle: "When someone shares a device with you, it appears here."
                            icon: "assets/icons/ui/group.svg"
                        }
                        Repeater {
                            model: st.sharedWithMeCards
                            delegate: KoSurface {
                                id: card
                                required property var modelData
                                objectName: "sharedCard_" + modelData.deviceId
                                width: parent.width
                                Column {
                                    width: parent.width
                                    spacing: 2
                                    Line {
                                        width: parent.width
                                        text: card.modelData.title
                                        font.weight: Font.DemiBold
                                    }
                                    Repeater {
                                        model: card.modelData.lines
                                        delegate: Line {
                                            required property string modelData
                                            width: parent.width
                                            text: modelData
                                            color: Ko.textMuted
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
