pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Sharing": the owner's page for device sharing. The usage banner, the
// invite form with the owned devices by kind, invitation by link, the
// connections, sharing the AI, and the devices others share with the user.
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

    // One tick row of the invite form. A plug's box has three states; a tap
    // on a fully ticked plug clears it rather than stepping to mixed.
    component InviteRow: Item {
        id: ir
        required property var row
        width: parent ? parent.width : 0
        height: Math.max(box.implicitHeight, rowText.implicitHeight + 8)
        CheckBox {
            id: box
            objectName: "invite_" + ir.row.id
            x: ir.row.indent ? 28 : 0
            anchors.verticalCenter: parent.verticalCenter
            tristate: ir.row.kind === "plug"
            readonly property int tick: st.inviteRevision >= 0 ? st.inviteRowState(ir.row.kind, ir.row.id, ir.row.plugId) : 0
            checkState: tick === 2 ? Qt.Checked : tick === 1 ? Qt.PartiallyChecked : Qt.Unchecked
            nextCheckState: function() { return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked }
            onClicked: st.setInviteRow(ir.row.kind, ir.row.id, ir.row.plugId, checkState === Qt.Checked)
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
                                                delegate: InviteRow {
                                                    required property var modelData
                                                    row: modelData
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
