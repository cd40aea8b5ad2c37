import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "<Kind> Control": pick one cover of a kind, see its state and position,
// open, stop, close or drag it to a position.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "CoverControlScreen"

    CoverControlScreenState {
        id: st
    }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    function toneColor(tone) {
        switch (tone) {
        case "danger":
            return Ko.danger;
        case "success":
            return Ko.success;
        case "info":
            return Ko.info;
        default:
            return Ko.offline;
        }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/cover-control"
        body: Item {
            CasoruSpinner {
                objectName: "coverSpinner"
                anchors.centerIn: parent
                visible: st.loading
            }
            Flickable {
                id: flick
                anchors.fill: parent
                visible: !st.loading
                contentHeight: column.implicitHeight + 40
                clip: true
                Column {
                    id: column
                    x: 20
                    y: 20
                    width: Math.min(flick.width - 40, 640)
                    spacing: 16

                    Row {
                        width: parent.width
                        spacing: 12
                        CasoruDropdown {
                            objectName: "coverPicker"
                            width: parent.width - refreshButton.width - 12
                            label: st.kindLabel
                            enabled: !st.busy
                            items: st.covers
                            value: st.hasSelection ? ({
                                    "id": st.selectedId,
                                    "name": st.selectedName
                                }) : undefined
                            itemLabel: function (item) {
                                return item.name;
                            }
                            changeAction: function (item) {
                                st.select(item.id);
                            }
                        }
                        CasoruIconButton {
                            id: refreshButton
                            objectName: "coverRefresh"
                            anchors.bottom: parent.bottom
                            icon: "assets/icons/ui/refresh.svg"
                            tooltip: "Refresh"
                            enabled: st.hasSelection
                            action: st.hasSelection ? function () {
                                st.reload();
                            } : null
                        }
                    }

                    Text {
                        objectName: "coverError"
                        visible: st.error !== ""
                        width: parent.width
                        text: st.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        color: Ko.danger
                    }

                    Text {
                        objectName: "coverEmpty"
                        visible: !st.hasSelection
                        text: st.emptyText
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                        color: Ko.textMuted
                    }

                    KoSurface {
                        id: coverSurface
                        objectName: "coverCard"
                        visible: st.hasSelection
                        width: parent.width
                        height: card.implicitHeight + 2 * padding
                        padding: 20
                        Column {
                            id: card
                            width: parent.width
                            spacing: 16

                            Item {
                                width: parent.width
                                height: 34
                                CasoruIcon {
                                    id: kindIcon
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: st.icon
                                    size: 30
                                    color: root.toneColor(st.statusTone)
                                }
                                Rectangle {
                                    id: pill
                                    objectName: "coverStatePill"
                                    anchors.left: kindIcon.right
                                    anchors.leftMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    readonly property color tone: root.toneColor(st.pillTone)
                                    width: pillText.implicitWidth + 20
                                    height: 26
                                    radius: Ko.s.design === 1 ? Ko.s.controlRadius : 13
                                    color: Ko.alpha(tone, 0.14)
                                    Text {
                                        id: pillText
                                        objectName: "coverStateText"
                                        anchors.centerIn: parent
                                        text: st.stateText
                                        textFormat: Text.PlainText
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 12
                                        font.weight: Font.Bold
                                        font.letterSpacing: 0.6
                                        color: pill.tone
                                    }
                                }
                                Row {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 8
                                        height: 8
                                        radius: 4
                                        color: st.alive ? Ko.success : Ko.offline
                                    }
                                    Text {
                                        objectName: "coverOnline"
                                        text: st.alive ? "Online" : "Offline"
                                        textFormat: Text.PlainText
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 13
                                        color: Ko.textMuted
                                    }
                                }
                            }

                            Row {
                                objectName: "coverObstruction"
                                visible: st.obstruction
                                spacing: 8
                                CasoruIcon {
                                    source: "assets/icons/ui/warning_outline.svg"
                                    size: 20
                                    color: Ko.danger
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Obstruction detected"
                                    textFormat: Text.PlainText
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                    color: Ko.danger
                                }
                            }

                            Column {
                                spacing: 2
                                Text {
                                    objectName: "coverPosition"
                                    text: st.positionText
                                    textFormat: Text.PlainText
                                    font.family: Ko.headingFont
                                    font.pixelSize: 44
                                    font.weight: Font.Bold
                                    color: Ko.text
                                }
                                Text {
                                    objectName: "coverCaption"
                                    text: st.caption
                                    textFormat: Text.PlainText
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                    color: Ko.textMuted
                                }
                            }

                            Item {
                                width: parent.width
                                height: 44
                                Text {
                                    id: closedLabel
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Closed"
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                    color: Ko.textMuted
                                }
                                Slider {
                                    id: slider
                                    objectName: "coverSlider"
                                    anchors.left: closedLabel.right
                                    anchors.right: openLabel.left
                                    anchors.margins: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    from: 0
                                    to: 100
                                    stepSize: 1
                                    enabled: !st.busy
                                    value: Math.max(0, Math.min(100, st.shownPosition))
                                    onMoved: st.drag(value)
                                    onPressedChanged: if (!pressed)
                                        st.release(value)
                                    ToolTip.visible: pressed
                                    ToolTip.text: st.positionText
                                }
                                Text {
                                    id: openLabel
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Open"
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                    color: Ko.textMuted
                                }
                            }

                            Row {
                                id: buttons
                                width: parent.width
                                spacing: 10
                                readonly property real cell: (width - 2 * spacing) / 3
                                CasoruButton {
                                    objectName: "coverOpen"
                                    width: buttons.cell
                                    label: "Open"
                                    icon: "assets/icons/ui/double_up.svg"
                                    variant: "secondary"
                                    action: st.busy ? null : function () {
                                        st.openCover();
                                    }
                                }
                                CasoruButton {
                                    objectName: "coverStop"
                                    width: buttons.cell
                                    label: "Stop"
                                    icon: "assets/icons/ui/stop.svg"
                                    variant: "danger"
                                    action: st.busy ? null : function () {
                                        st.stopCover();
                                    }
                                }
                                CasoruButton {
                                    objectName: "coverClose"
                                    width: buttons.cell
                                    label: "Close"
                                    icon: "assets/icons/ui/double_down.svg"
                                    variant: "secondary"
                                    action: st.busy ? null : function () {
                                        st.closeCover();
                                    }
                                }
                            }

                            ProgressBar {
                                objectName: "coverBusy"
                                visible: st.busy
                                width: parent.width
                                indeterminate: true
                            }

                            CasoruButton {
                                objectName: "coverHistory"
                                label: "View movement history"
                                icon: "assets/icons/ui/history.svg"
                                variant: "ghost"
                                size: "sm"
                                action: function () {
                                    st.openHistory();
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
