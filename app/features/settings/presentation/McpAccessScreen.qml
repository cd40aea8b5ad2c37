import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// What an AI assistant may use through CaSORU's MCP server: parts of the
// account (read, and act where a part allows it), the user's own devices,
// and the devices shared with other people. Every switch saves at once.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "McpAccessScreen"

    McpAccessScreenState {
        id: st
        autoLoad: true
    }

    // A switch with its caption under it; without a handler it shows disabled.
    component LabelledSwitch: Column {
        id: ls
        property string caption: ""
        property bool value: false
        property var changeAction: null
        spacing: 2
        width: 50
        opacity: typeof changeAction === "function" ? 1 : 0.45
        CasoruSwitch {
            objectName: "switch"
            value: ls.value
            changeAction: ls.changeAction
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: ls.caption
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 11
        }
    }

    // A titled row with two switch places at its right edge.
    component SwitchRow: Item {
        id: sr
        property string title: ""
        property string subtitle: ""
        default property alias switches: slots.data
        width: parent ? parent.width : 0
        height: Math.max(texts.implicitHeight, slots.implicitHeight) + 16
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: slots.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "rowTitle"
                width: parent.width
                text: sr.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                visible: text !== ""
                text: sr.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
            }
        }
        Row {
            id: slots
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
        }
    }

    component SectionTitle: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.headingFont
        font.pixelSize: 17
        font.weight: Font.Bold
        topPadding: 8
    }

    component Note: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Ko.border
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "MCP / AI access"
        currentRoute: "/dashboard/settings"
        body: Flickable {
            id: flick
            objectName: "mcpAccessList"
            contentHeight: Math.max(height, column.implicitHeight + 32)
            boundsBehavior: Flickable.DragOverBounds
            clip: true

            CasoruLoadingState {
                objectName: "mcpLoading"
                anchors.centerIn: parent
                visible: st.loading
                caption: "Loading…"
            }

            Column {
                objectName: "mcpError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: !st.loading && st.error !== ""
                spacing: 12
                Text {
                    objectName: "mcpErrorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: st.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                }
                CasoruButton {
                    objectName: "mcpRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Retry"
                    variant: "ghost"
                    action: function () { st.load() }
                }
            }

            Column {
                id: column
                objectName: "mcpContent"
                x: Math.max(16, (flick.width - width) / 2)
                y: 16
                width: Math.min(flick.width - 32, 760)
                visible: !st.loading && st.error === ""
                spacing: 8

                Note {
                    text: "Choose which devices an AI assistant may use through CaSORU's MCP server, and whether it can only read or also control them. Changes apply immediately. People you share a device with can never use it via MCP unless you enable it for them here."
                }
                SectionTitle { text: "Account & data access" }
                Note {
                    font.pixelSize: 12
                    text: "Choose which parts of your account an AI assistant may read, and whether it may also act. Reading is on by default; acting (sending messages, sharing, calling) is off until you enable it."
                }
                Repeater {
                    model: st.resources
                    delegate: SwitchRow {
                        id: resourceRow
                        required property string resource
                        required property string label
                        required property string description
                        required property bool supportsWrite
                        required property bool enabled
                        required property bool canWrite
                        objectName: "resource:" + resource
                        title: label
                        subtitle: description
                        LabelledSwitch {
                            objectName: "read"
                            caption: "Read"
                            value: resourceRow.enabled
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            changeAction: function (v) { st.toggleResource(resourceRow.resource, false, v) } // qmllint disable unqualified
                        }
                        LabelledSwitch {
                            objectName: "act"
                            visible: resourceRow.supportsWrite
                            caption: "Act"
                            value: resourceRow.canWrite
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            changeAction: resourceRow.enabled ? function (v) { st.toggleResource(resourceRow.resource, true, v) } : null // qmllint disable unqualified
                        }
                        // Keeps the "Read" switches in one column.
                        Item {
                            visible: !resourceRow.supportsWrite
                            width: 50
                            height: 1
                        }
                    }
                }

                Divider {}
                SectionTitle { text: "Your devices" }
                CasoruEmptyState {
                    objectName: "mcpNoDevices"
                    width: parent.width
                    visible: st.ownDevices.count === 0
                    icon: "assets/icons/ui/sensors.svg"
                    title: "No devices found"
                    subtitle: "Devices you own will appear here once added to your account."
                }
                Repeater {
                    model: st.ownDevices
                    delegate: SwitchRow {
                        id: ownRow
                        required property string deviceId
                        required property string name
                        required property string type
                        required property bool enabled
                        required property bool canWrite
                        objectName: "own:" + deviceId
                        title: name
                        subtitle: type
                        LabelledSwitch {
                            objectName: "mcp"
                            caption: "MCP"
                            value: ownRow.enabled
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            changeAction: function (v) { st.toggleOwn(ownRow.deviceId, false, v) } // qmllint disable unqualified
                        }
                        LabelledSwitch {
                            objectName: "write"
                            caption: "Write"
                            value: ownRow.canWrite
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            changeAction: ownRow.enabled ? function (v) { st.toggleOwn(ownRow.deviceId, true, v) } : null // qmllint disable unqualified
                        }
                    }
                }

                Divider { visible: st.people.count > 0 }
                SectionTitle {
                    visible: st.people.count > 0
                    text: "Devices you shared with others"
                }
                Repeater {
                    model: st.people
                    delegate: KoSurface {
                        id: person
                        required property string sharedUserId
                        required property string title
                        required property string countText
                        required property var devices
                        property bool expanded: false
                        objectName: "person:" + sharedUserId
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: column.width // qmllint disable unqualified
                        padding: 14
                        Column {
                            width: person.width - 2 * person.padding
                            spacing: 6
                            Item {
                                objectName: "personHeader"
                                width: parent.width
                                height: headerTexts.implicitHeight
                                Column {
                                    id: headerTexts
                                    anchors.left: parent.left
                                    anchors.right: chevron.left
                                    spacing: 2
                                    Text {
                                        objectName: "personTitle"
                                        width: parent.width
                                        text: person.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 15
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        objectName: "personCount"
                                        text: person.countText
                                        textFormat: Text.PlainText
                                        color: Ko.textMuted
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 12
                                    }
                                }
                                CasoruIcon {
                                    id: chevron
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: "assets/icons/ui/expand_more.svg"
                                    rotation: person.expanded ? 180 : 0
                                    size: 22
                                    color: Ko.textMuted
                                }
                                CasoruTap {
                                    onTapped: person.expanded = !person.expanded
                                }
                            }
                            Repeater {
                                model: person.expanded ? person.devices : []
                                delegate: SwitchRow {
                                    id: sharedRow
                                    required property var modelData
                                    objectName: "shared:" + modelData.deviceId
                                    title: modelData.title
                                    LabelledSwitch {
                                        objectName: "mcp"
                                        caption: "MCP"
                                        value: sharedRow.modelData.enabled
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        changeAction: function (v) { st.toggleShare(person.sharedUserId, sharedRow.modelData.deviceId, false, v) } // qmllint disable unqualified
                                    }
                                    LabelledSwitch {
                                        objectName: "write"
                                        caption: "Write"
                                        value: sharedRow.modelData.canWrite
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        changeAction: sharedRow.modelData.enabled ? function (v) { st.toggleShare(person.sharedUserId, sharedRow.modelData.deviceId, true, v) } : null // qmllint disable unqualified
                                    }
                                }
                            }
                        }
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
