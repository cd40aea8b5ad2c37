import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// What waits on the user ("Inbox": requests for access to the user's
// devices, ownership offered to the user, emergency access in force) and
// what the user started ("Sent"). The actions on these records cannot be
// taken from this computer yet; they show disabled.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "AccessRequestsScreen"

    AccessRequestsScreenState {
        id: st
        autoLoad: true
    }

    // One record: its device, who it concerns, a status and its actions.
    component RecordCard: KoSurface {
        id: card
        property string heading: ""
        property string line: ""
        property string detail: ""
        property string statusText: ""
        property bool isPending: false
        property var actionLabels: []
        width: parent ? parent.width : 0
        padding: 14
        Column {
            width: card.width - 2 * card.padding
            spacing: 6
            Row {
                width: parent.width
                spacing: 8
                Text {
                    objectName: "recordTitle"
                    width: parent.width - (pill.visible ? pill.width + 8 : 0)
                    text: card.heading
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    id: pill
                    visible: card.statusText !== ""
                    width: pillText.implicitWidth + 14
                    height: 20
                    radius: 10
                    color: Ko.alpha(card.isPending ? Ko.warning : Ko.textMuted, 0.15)
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        text: card.statusText
                        textFormat: Text.PlainText
                        color: card.isPending ? Ko.warning : Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
            }
            Text {
                objectName: "recordLine"
                width: parent.width
                visible: text !== ""
                text: card.line
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            Text {
                width: parent.width
                visible: text !== ""
                text: card.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
            }
            Row {
                visible: card.isPending && card.actionLabels.length > 0
                spacing: 8
                Repeater {
                    model: card.actionLabels
                    delegate: CasoruButton {
                        required property string modelData
                        objectName: "action:" + modelData
                        label: modelData
                        variant: "secondary"
                        size: "sm"
                        action: null
                    }
                }
                Text {
                    objectName: "notAvailable"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Not available yet"
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.italic: true
                }
            }
        }
    }

    component SectionTitle: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.headingFont
        font.pixelSize: 16
        font.weight: Font.Bold
        topPadding: 8
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Access requests"
        currentRoute: "/dashboard/access-requests"
        body: Flickable {
            id: flick
            objectName: "accessRequestsList"
            contentHeight: content.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            clip: true

            Column {
                id: content
                x: Math.max(16, (flick.width - width) / 2)
                y: 16
                width: Math.min(flick.width - 32, 760)
                spacing: 12

                CasoruSegmented {
                    objectName: "accessTabs"
                    selected: st.tab
                    options: [{ value: "inbox", label: "Inbox" }, { value: "sent", label: "Sent" }]
                    changeAction: function (value) { st.tab = value }
                }

                CasoruBanner {
                    objectName: "accessError"
                    width: parent.width
                    visible: st.error !== ""
                    tone: "danger"
                    text: st.error
                }

                CasoruSpinner {
                    objectName: "accessSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: st.loading && st.tabEmpty
                    size: 32
                }

                CasoruEmptyState {
                    objectName: "accessEmpty"
                    width: parent.width
                    visible: !st.loading && st.tabEmpty
                    icon: "assets/icons/ui/check_circle.svg"
                    title: st.tab === "inbox" ? "Nothing waiting for you" : "Nothing sent"
                    subtitle: st.tab === "inbox"
                              ? "Requests for your devices, ownership offered to you and emergency access show here."
                              : "Access you asked for and ownership you offered show here."
                }

                // Inbox
                SectionTitle {
                    visible: st.tab === "inbox" && st.incomingRequests.count > 0
                    text: "Requests for your devices"
                }
                Repeater {
                    model: st.tab === "inbox" ? st.incomingRequests : null
                    delegate: RecordCard {
                        required property string title
                        required property string person
                        required property string access
                        required property string status
                        required property bool pending
                        required property int index
                        objectName: "incomingRequest:" + index
                        heading: title
                        line: person + " asks for " + access
                        statusText: status
                        isPending: pending
                        actionLabels: ["Approve", "Reject"]
                    }
                }
                SectionTitle {
                    visible: st.tab === "inbox" && st.incomingTransfers.count > 0
                    text: "Ownership offered to you"
                }
                Repeater {
                    model: st.tab === "inbox" ? st.incomingTransfers : null
                    delegate: RecordCard {
                        required property string title
                        required property string person
                        required property string status
                        required property bool pending
                        required property int index
                        objectName: "incomingTransfer:" + index
                        heading: title
                        line: "From " + person
                        statusText: status
                        isPending: pending
                        actionLabels: ["Accept", "Decline"]
                    }
                }
                SectionTitle {
                    visible: st.tab === "inbox" && st.activeEmergency.count > 0
                    text: "Emergency access in force"
                }
                Repeater {
                    model: st.tab === "inbox" ? st.activeEmergency : null
                    delegate: RecordCard {
                        required property string title
                        required property string person
                        required property string reason
                        required property string until
                        required property int index
                        objectName: "emergencyGrant:" + index
                        heading: title
                        line: until !== "" ? person + " · until " + until : person
                        detail: reason
                        isPending: true
                        actionLabels: ["Revoke"]
                    }
                }

                // Sent
                SectionTitle {
                    visible: st.tab === "sent" && st.outgoingRequests.count > 0
                    text: "Access you asked for"
                }
                Repeater {
                    model: st.tab === "sent" ? st.outgoingRequests : null
                    delegate: RecordCard {
                        required property string title
                        required property string person
                        required property string access
                        required property string status
                        required property bool pending
                        required property int index
                        objectName: "outgoingRequest:" + index
                        heading: title
                        line: access
                        statusText: status
                        isPending: pending
                        actionLabels: ["Cancel"]
                    }
                }
                SectionTitle {
                    visible: st.tab === "sent" && st.outgoingTransfers.count > 0
                    text: "Ownership you offered"
                }
                Repeater {
                    model: st.tab === "sent" ? st.outgoingTransfers : null
                    delegate: RecordCard {
                        required property string title
                        required property string person
                        required property string status
                        required property bool pending
                        required property int index
                        objectName: "outgoingTransfer:" + index
                        heading: title
                        line: "To " + person
                        statusText: status
                        isPending: pending
                        actionLabels: ["Cancel"]
                    }
                }
            }
        }
    }
    Connections {
        target: frame.frameState
        function onRefreshFinished() { st.load() }
    }
}
