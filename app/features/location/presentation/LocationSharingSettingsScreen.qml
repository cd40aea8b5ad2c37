import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// Who may see where the user is: the master switch with its precision, the
// people with a grant still running, and the sheet that invites one more.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "LocationSharingSettingsScreen"
    color: Ko.bg

    LocationSharingSettingsScreenState {
        id: st
        autoLoad: true
    }

    function openGrantSheet() {
        CasoruBottomSheet.show(root, "Share with a user", grantSheet).then(function (request) {
            if (request)
                st.grant(request)
        })
    }

    function confirmRevoke(userId) {
        CasoruDialog.show(root, st.revokeTitle(userId), "They will no longer be able to see your location.",
                          "Stop sharing", function () { st.revoke(userId) })
    }

    // A fully rounded choice; the chosen one is filled in the accent colour.
    component Pill: Rectangle {
        id: pill
        property string label: ""
        property bool selected: false
        signal chosen()
        implicitWidth: pillText.implicitWidth + 28
        implicitHeight: 32
        radius: height / 2
        color: selected ? Ko.primary : Ko.surface
        border.width: 1
        border.color: selected ? Ko.primary : Ko.border
        Behavior on color { enabled: !CasoruTheme.reduceMotion; ColorAnimation { duration: 140 } }
        Behavior on border.color { enabled: !CasoruTheme.reduceMotion; ColorAnimation { duration: 140 } }
        Text {
            id: pillText
            anchors.centerIn: parent
            text: pill.label
            textFormat: Text.PlainText
            color: pill.selected ? Ko.onPrimary : Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        CasoruTap {
            onTapped: pill.chosen()
        }
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Location sharing"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    CasoruSpinner {
        objectName: "sharingSpinner"
        anchors.centerIn: parent
        visible: st.loading
        size: 28
    }

    Flickable {
        id: flick
        objectName: "sharingList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !st.loading
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.DragOverBounds

        Column {
            id: column
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, 720)
            spacing: 20

            CasoruCard {
                objectName: "masterCard"
                width: parent.width
                Item {
                    width: parent.width
                    height: Math.max(masterTexts.implicitHeight, 32)
                    Column {
                        id: masterTexts
                        anchors.left: parent.left
                        anchors.right: masterControl.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: "Share location"
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 16
                            font.weight: Font.Bold
                        }
                        Text {
                            objectName: "masterSubtitle"
                            width: parent.width
                            text: st.masterSubtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                    }
                    Item {
                        id: masterControl
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: masterSwitch.width
                        height: masterSwitch.height
                        CasoruSwitch {
                            id: masterSwitch
                            objectName: "masterSwitch"
                            visible: !st.busy
                            value: st.sharingEnabled
                            changeAction: st.busy ? null : function (on) { st.toggle(on) }
                        }
                        CasoruSpinner {
                            objectName: "masterBusy"
                            anchors.centerIn: parent
                            visible: st.busy
                            size: 22
                        }
                    }
                }
                Column {
                    objectName: "precisionRow"
                    visible: st.sharingEnabled
                    width: parent.width
                    topPadding: 14
                    spacing: 8
                    Label { text: "Precision" }
                    Row {
                        spacing: 8
                        Pill {
                            objectName: "masterExact"
                            label: "Exact"
                            selected: st.precision === "exact"
                            onChosen: st.choosePrecision("exact")
                        }
                        Pill {
                            objectName: "masterApprox"
                            label: "Approx (\u00b1500 m)"
                            selected: st.precision === "approximate"
                            onChosen: st.choosePrecision("approximate")
                        }
                    }
                }
            }

            CasoruSettingsSection {
                objectName: "peopleSection"
                visible: st.sharingEnabled
                width: parent.width
                title: "Who can see your location"
                Column {
                    width: parent ? parent.width : 0
                    Text {
                        objectName: "noOneYet"
                        visible: st.consumers.count === 0
                        width: parent.width
                        padding: 16
                        text: "No one has access yet. Tap + to invite someone."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                    Repeater {
                        model: st.consumers
                        delegate: Column {
                            id: consumerEntry
                            required property int index
                            required property string userId
                            required property string title
                            required property string subtitle
                            width: parent ? parent.width : 0
                            Rectangle {
                                visible: consumerEntry.index > 0
                                width: parent.width
                                height: 1
                                color: Ko.border
                            }
                            CasoruSettingsRow {
                                objectName: "consumer:" + consumerEntry.index
                                width: parent.width
                                icon: "assets/icons/ui/person.svg"
                                title: consumerEntry.title
                                subtitle: consumerEntry.subtitle
                                trailing: CasoruIconButton {
                                    objectName: "revoke"
                                    width: 40
                                    height: 40
                                    icon: "assets/icons/ui/remove_circle.svg"
                                    iconColor: Ko.danger
                                    tooltip: "Revoke"
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    action: function () { root.confirmRevoke(consumerEntry.userId) } // qmllint disable unqualified
                                }
                            }
                        }
                    }
                }
            }

            CasoruButton {
                objectName: "addPerson"
                visible: st.sharingEnabled
                width: parent.width
                label: "+ Add person"
                variant: "secondary"
                action: function () { root.openGrantSheet() }
            }
        }
    }

    Component {
        id: grantSheet
        Column {
            id: sheetBody
            property var sheet
            objectName: "grantSheet"
            readonly property alias sheetState: gs
            width: parent ? parent.width : 0
            spacing: 16

            LocationShareGrantSheetState {
                id: gs
                // qmllint: the sheet hands itself in as a plain object.
                onAccepted: function (request) { sheetBody.sheet.finish(request) } // qmllint disable unqualified
            }

            CasoruTextField {
                objectName: "grantTarget"
                width: parent.width
                label: "User ID or username"
                hint: "e.g. john.doe"
                text: gs.text
                focus: true
                autocorrect: false
                changeAction: function (t) { gs.setText(t) }
                submitAction: function () { gs.submit() }
            }
            Column {
                width: parent.width
                spacing: 8
                Label { text: "Precision" }
                Row {
                    spacing: 8
                    Pill {
                        objectName: "grantExact"
                        label: "Exact"
                        selected: gs.precision === "exact"
                        onChosen: gs.setPrecision("exact")
                    }
                    Pill {
                        objectName: "grantApprox"
                        label: "Approx"
                        selected: gs.precision === "approximate"
                        onChosen: gs.setPrecision("approximate")
                    }
                }
            }
            Item {
                width: parent.width
                height: expiry.height
                Label {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Expires after"
                }
                CasoruDropdown {
                    id: expiry
                    objectName: "grantExpiry"
                    anchors.right: parent.right
                    width: Math.min(220, parent.width / 2)
                    items: gs.expiryLabels
                    value: gs.expiryLabel
                    changeAction: function (label) { gs.setExpiryLabel(label) }
                }
            }
            Text {
                objectName: "grantConfirmation"
                visible: gs.confirmation !== ""
                width: parent.width
                text: gs.confirmation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            CasoruButton {
                objectName: "grantAccess"
                width: parent.width
                label: "Grant access"
                loading: gs.resolving
                action: function () { gs.submit() }
            }
        }
    }
}
