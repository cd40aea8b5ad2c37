pragma ComponentBehavior: Bound
import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// "Device health": the backend's report of the user's devices by location;
// each device opens to its issues, the advice and its auto-heal switch.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "DeviceDiagnosticsScreen"
    color: Ko.bg

    DeviceDiagnosticsScreenState {
        id: st
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Device health"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
        CasoruIconButton {
            objectName: "diagnosticsRefresh"
            icon: "assets/icons/ui/refresh.svg"
            tooltip: "Refresh"
            action: st.loading ? null : function () {
                st.load();
            }
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Column {
            objectName: "diagnosticsLoading"
            visible: st.loading
            anchors.centerIn: parent
            spacing: 12
            CasoruSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 32
            }
            Text {
                text: "Checking device health\u2026"
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
        CasoruEmptyState {
            objectName: "diagnosticsFailed"
            visible: !st.loading && st.failed
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            title: "Couldn't run diagnostics"
            subtitle: "Something went wrong checking your devices. Please try again."
            icon: "assets/icons/ui/warning_outline.svg"
            actionButton: CasoruButton {
                objectName: "diagnosticsRetry"
                label: "Retry"
                action: function () {
                    st.load();
                }
            }
        }
        CasoruEmptyState {
            objectName: "diagnosticsClear"
            visible: !st.loading && !st.failed && st.empty
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            title: "All clear"
            subtitle: "No devices to diagnose right now."
            icon: "assets/icons/ui/ok_ring.svg"
        }
        Flickable {
            id: scroller
            objectName: "diagnosticsReport"
            visible: !st.loading && !st.failed && !st.empty
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: report.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (verticalOvershoot < -72)
                st.load()
            Column {
                id: report
                width: Math.min(scroller.width - 32, 760)
                x: (scroller.width - width) / 2
                y: 12
                spacing: 4
                Repeater {
                    model: st.groups
                    delegate: Column {
                        id: group
                        required property var modelData
                        required property int index
                        objectName: "diagnosticsGroup:" + index
                        width: report.width
                        spacing: 2
                        Item {
                            width: parent.width
                            height: 44
                            Glyph {
                                id: pin
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: "location_on"
                                color: Ko.textMuted
                            }
                            Text {
                                objectName: "groupTitle"
                                anchors.left: pin.right
                                anchors.leftMargin: 8
                                anchors.right: count.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: group.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Ko.text
                                font.family: Ko.headingFont
                                font.pixelSize: 16
                                font.weight: Font.Bold
                            }
                            Text {
                                id: count
                                objectName: "groupCount"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: group.modelData.countText
                                textFormat: Text.PlainText
                                color: group.modelData.warn ? Ko.warning : Ko.online
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                        }
                        Repeater {
                            model: group.modelData.devices
                            delegate: KoSurface {
                                id: tile
                                required property var modelData
                                required property int index
                                property bool expanded: false
                                objectName: "diagnosticsDevice:" + group.index + ":" + index
                                width: report.width
                                padding: 12
                                action: function () {
                                    tile.expanded = !tile.expanded;
                                }
                                Column {
                                    width: tile.width - 2 * tile.padding
                                    spacing: 8
                                    Row {
                                        width: parent.width
                                        spacing: 12
                                        Glyph {
                                            objectName: "severityIcon"
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: tile.modelData.severity === "error" ? "error_outline" : tile.modelData.severity === "warning" ? "warning_amber" : "check_circle_outline"
                                            color: tile.modelData.severity === "error" ? Ko.danger : tile.modelData.severity === "warning" ? Ko.warning : Ko.online
                                        }
                                        Column {
                                            width: parent.width - 70
                                            spacing: 2
                                            Text {
                                                objectName: "deviceTitle"
                                                width: parent.width
                                                text: tile.modelData.title
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                color: Ko.text
                                                font.family: Ko.bodyFont
                                                font.pixelSize: 15
                                                font.weight: Font.DemiBold
                                            }
                                            Text {
                                                objectName: "deviceSubtitle"
                                                width: parent.width
                                                text: tile.modelData.subtitle
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                color: Ko.textMuted
                                                font.family: Ko.bodyFont
                                                font.pixelSize: 13
                                            }
                                        }
                                        Glyph {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: tile.expanded ? "expand_less" : "expand_more"
                                            color: Ko.textMuted
                                        }
                                    }
                                    Column {
                                        visible: tile.expanded
                                        width: parent.width
                                        spacing: 6
                                        Repeater {
                                            model: tile.modelData.issues
                                            delegate: Text {
                                                required property string modelData
                                                width: parent.width
                                                text: "\u2022 " + modelData
                                                textFormat: Text.PlainText
                                                wrapMode: Text.Wrap
                                                color: Ko.text
                                                font.family: Ko.bodyFont
                                                font.pixelSize: 13
                                            }
                                        }
                                        Text {
                                            width: parent.width
                                            text: tile.modelData.recommendation
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font.italic: true
                                            color: Ko.textMuted
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 13
                                        }
                                        CasoruSettingsRow {
                                            objectName: "autoHealRow"
                                            width: parent.width
                                            icon: "assets/icons/ui/bolt.svg"
                                            title: "Auto-heal this device"
                                            subtitle: "Let CaSORU repair it automatically when it breaks"
                                            trailing: CasoruSwitch {
                                                objectName: "autoHealSwitch"
                                                value: tile.modelData.autoHeal
                                                changeAction: function (v) {
                                                    st.toggleAutoHeal(group.index, tile.index, v);
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Ko.border
                        }
                    }
                }
            }
        }
    }
}
