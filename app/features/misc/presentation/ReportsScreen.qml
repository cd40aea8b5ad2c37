import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Reports": the energy use, socket actions, schedule runs and connection
// events of the user's plugs over a time range, as charts or as lists.
// The filter card narrows what was loaded at once; "Apply filters" and the
// range chips load again.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "ReportsScreen"

    ReportsScreenState {
        id: st
    }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    component Caption: Text {
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        font.capitalization: Font.AllUppercase
    }
    component Heading: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 15
        font.weight: Font.Bold
        topPadding: 8
    }
    component Placeholder: Text {
        width: parent ? parent.width : 0
        height: 48
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }
    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Ko.border
    }
    // A body state fades in and out over 200 ms; one fading out takes no input.
    component Fading: Item {
        property bool shown: false
        anchors.fill: parent
        opacity: shown ? 1 : 0
        visible: shown || opacity > 0
        enabled: shown
        Behavior on opacity  {
            NumberAnimation {
                duration: 200
            }
        }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/reports"
        body: Item {
            Fading {
                shown: st.loading
                CasoruSpinner {
                    objectName: "reportsSpinner"
                    anchors.centerIn: parent
                    size: 28
                }
            }
            Fading {
                shown: !st.loading && st.error !== ""
                Column {
                    objectName: "reportsError"
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12
                    Text {
                        objectName: "reportsErrorText"
                        width: parent.width
                        text: st.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: Ko.danger
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    CasoruButton {
                        objectName: "reportsRetry"
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: "Retry"
                        size: "sm"
                        action: function () {
                            st.load();
                        }
                    }
                }
            }
            Fading {
                id: contentState
                shown: !st.loading && st.error === ""
                ListView {
                    id: list
                    objectName: "reportsList"
                    anchors.fill: parent
                    clip: true
                    model: st.rows
                    boundsBehavior: Flickable.StopAtBounds
                    // No current row: it would scroll the filter card away.
                    currentIndex: -1
                    highlightFollowsCurrentItem: false
                    header: Column {
                        id: top
                        // The header grows upwards from the first row: a page
                        // shown from its top stays at its top.
                        property real shownHeight: 0
                        x: 16
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: list.width - 32 // qmllint disable unqualified
                        spacing: 12
                        topPadding: 16
                        bottomPadding: 4
                        onHeightChanged: {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            if (list.contentY <= -shownHeight + 1) // qmllint disable unqualified
                                list.contentY = -height;
                            shownHeight = height;
                        }

                        KoSurface {
                            objectName: "filterCard"
                            width: parent.width
                            Column {
                                width: parent.width
                                spacing: 8
                                Caption {
                                    text: "Socket"
                                }
                                CasoruDropdown {
                                    objectName: "socketChooser"
                                    width: parent.width
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    items: st.socketItems // qmllint disable unqualified
                                    value: st.socketItems[st.selectedIndex] // qmllint disable unqualified
                                    itemLabel: function (item) {
                                        return item.label;
                                    }
                                    changeAction: function (item) {
                                        st.select(item ? item.value : "");
                                    }
                                }
                                Item {
                                    width: 1
                                    height: 4
                                }
                                Caption {
                                    text: "Time range"
                                }
                                Flow {
                                    width: parent.width
                                    spacing: 8
                                    Repeater {
                                        // qmllint: the C++ side hands this object over as a QObject.
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        model: st.range.presets // qmllint disable type unqualified
                                        delegate: CasoruChip {
                                            required property var modelData
                                            objectName: "rangeChip:" + modelData.label
                                            label: modelData.label
                                            // qmllint: the C++ side hands this object over as a QObject.
                                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                            selected: st.range.selectedChip === modelData.value // qmllint disable type unqualified
                                            action: function () {
                                                st.range.preset(modelData.days);
                                            }
                                        }
                                    }
                                }
                                Row {
                                    spacing: 8
                                    CasoruButton {
                                        objectName: "rangeFrom"
                                        // qmllint: the C++ side hands this object over as a QObject.
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        label: st.range.fromText // qmllint disable type unqualified
                                        icon: "assets/icons/ui/calendar.svg"
                                        variant: "secondary"
                                        size: "sm"
                                        action: function () {
                                            fromPicker.pick(st.range.fromDay, st.range.firstPickDay(), st.range.lastPickDay());
                                        }
                                    }
                                    CasoruButton {
                                        objectName: "rangeTo"
                                        // qmllint: the C++ side hands this object over as a QObject.
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        label: st.range.toText // qmllint disable type unqualified
                                        icon: "assets/icons/ui/event.svg"
                                        variant: "secondary"
                                        size: "sm"
                                        action: function () {
                                            toPicker.pick(st.range.toDay, st.range.firstPickDay(), st.range.lastPickDay());
                                        }
                                    }
                                }
                                Item {
                                    width: 1
                                    height: 4
                                }
                                Caption {
                                    text: "View"
                                }
                                CasoruSegmented {
                                    objectName: "viewSwitch"
                                    options: [{
                                            "value": "actions",
                                            "label": "Socket Actions"
                                        }, {
                                            "value": "connections",
                                            "label": "Connections"
                                        }]
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    selected: st.view // qmllint disable unqualified
                                    changeAction: function (v) {
                                        st.view = v;
                                    }
                                }
                                Item {
                                    width: 1
                                    height: 4
                                }
                                CasoruButton {
                                    objectName: "applyFilters"
                                    width: parent.width
                                    expand: true
                                    // qmllint: the C++ side hands this object over as a QObject.
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    label: st.range.applyLabel // qmllint disable type unqualified
                                    icon: "assets/icons/ui/refresh.svg"
                                    action: function () {
                                        st.range.apply();
                                    }
                                }
                            }
                        }

                        CasoruSegmented {
                            objectName: "reportsTabs"
                            options: [{
                                    "value": 0,
                                    "label": "Charts"
                                }, {
                                    "value": 1,
                                    "label": "Logs"
                                }]
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            selected: st.tab // qmllint disable unqualified
                            changeAction: function (v) {
                                st.tab = v;
                            }
                        }

                        // --- charts
                        Column {
                            objectName: "chartsTab"
                            width: parent.width
                            spacing: 8
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: st.tab === 0 // qmllint disable unqualified
                            Heading {
                                text: "Energy Usage"
                            }
                            UsageSeriesChart {
                                objectName: "usageSeriesChart"
                                width: parent.width
                                height: 280
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                input: st.energySeries // qmllint disable unqualified
                                visible: st.energySeries !== null && st.energySeries.count > 0 // qmllint disable unqualified
                            }
                            Placeholder {
                                objectName: "energyPlaceholder"
                                text: "No energy data"
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: !(st.energySeries !== null && st.energySeries.count > 0) // qmllint disable unqualified
                            }
                            Heading {
                                text: "Daily Usage"
                            }
                            UsageBarChart {
                                objectName: "usageBarChart"
                                width: parent.width
                                height: 220
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                input: st.dailyBars // qmllint disable unqualified
                                visible: st.dailyBars !== null && st.dailyBars.count > 0 // qmllint disable unqualified
                            }
                            Placeholder {
                                objectName: "dailyPlaceholder"
                                text: "No data"
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: !(st.dailyBars !== null && st.dailyBars.count > 0) // qmllint disable unqualified
                            }
                            Heading {
                                text: "Usage by Socket"
                            }
                            UsagePieChart {
                                objectName: "usagePieChart"
                                width: parent.width
                                height: 240
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                input: st.socketSlices // qmllint disable unqualified
                                textColor: Ko.text
                                fontFamily: Ko.bodyFont
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: st.socketSlices !== null && st.socketSlices.count > 0 // qmllint disable unqualified
                            }
                            Placeholder {
                                objectName: "piePlaceholder"
                                text: "No data"
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: !(st.socketSlices !== null && st.socketSlices.count > 0) // qmllint disable unqualified
                            }
                            Divider {
                            }
                            Column {
                                width: parent.width
                                spacing: 8
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: st.view === "actions" // qmllint disable unqualified
                                Heading {
                                    text: "Socket ON/OFF"
                                }
                                OnOffScatterChart {
                                    objectName: "onOffChart"
                                    width: parent.width
                                    height: 300
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    input: st.onOff // qmllint disable unqualified
                                    visible: st.onOff !== null && st.onOff.count > 0 // qmllint disable unqualified
                                }
                                Placeholder {
                                    objectName: "onOffPlaceholder"
                                    text: "No data"
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    visible: !(st.onOff !== null && st.onOff.count > 0) // qmllint disable unqualified
                                }
                                Text {
                                    objectName: "onOffCounts"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    text: st.countsText // qmllint disable unqualified
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 12
                                }
                                Divider {
                                }
                                Heading {
                                    text: "Schedule Runs"
                                }
                            }
                            Heading {
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: st.view === "connections" // qmllint disable unqualified
                                text: "Connections"
                            }
                        }

                        // --- logs
                        Column {
                            objectName: "logsTab"
                            width: parent.width
                            spacing: 8
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: st.tab === 1 // qmllint disable unqualified
                            Divider {
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: st.view === "connections" // qmllint disable unqualified
                            }
                            Heading {
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                text: st.view === "connections" ? "Connections" : "Socket Actions" // qmllint disable unqualified
                            }
                            Divider {
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                visible: st.view !== "connections" // qmllint disable unqualified
                            }
                        }
                    }
                    footer: Item {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: list.width // qmllint disable unqualified
                        height: 24
                    }
                    delegate: Item {
                        id: entry
                        required property int index
                        required property string kind
                        required property string title
                        required property string subtitle
                        required property bool good
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        readonly property bool compact: st.tab === 0 // qmllint disable unqualified
                        readonly property bool hasIcon: kind !== "action"
                        objectName: "reportRow:" + index
                        width: ListView.view.width
                        height: lines.implicitHeight + (compact ? 12 : 20)
                        CasoruIcon {
                            id: lead
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entry.hasIcon
                            size: entry.kind === "run" ? 18 : (entry.compact ? 16 : 20)
                            source: entry.kind === "run" ? (entry.good ? "assets/icons/ui/check_circle.svg" : "assets/icons/ui/error_outline.svg") : (entry.good ? "assets/icons/ui/link.svg" : "assets/icons/ui/link_off.svg")
                            color: entry.kind === "run" ? (entry.good ? Ko.success : Ko.danger) : (entry.good ? Ko.online : Ko.offline)
                        }
                        Column {
                            id: lines
                            x: entry.hasIcon ? lead.x + lead.width + 12 : 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - 16
                            spacing: 2
                            Text {
                                objectName: "rowTitle"
                                width: parent.width
                                text: entry.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: entry.compact ? 13 : 14
                                font.weight: Font.DemiBold
                            }
                            Text {
                                objectName: "rowSubtitle"
                                width: parent.width
                                visible: text !== ""
                                text: entry.subtitle
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 12
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            x: 16
                            width: parent.width - 32
                            height: 1
                            visible: !entry.compact
                            color: Ko.border
                        }
                    }
                }
            }
        }
    }

    CasoruDatePicker {
        id: fromPicker
        objectName: "reportsFromPicker"
        heading: "From"
        onPicked: function (day) {
            st.range.pickFrom(day);
        }
    }
    CasoruDatePicker {
        id: toPicker
        objectName: "reportsToPicker"
        heading: "To"
        onPicked: function (day) {
            st.range.pickTo(day);
        }
    }
}
