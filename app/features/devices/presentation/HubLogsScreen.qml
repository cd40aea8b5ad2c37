import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// "Hub Logs": what the user's hubs logged, newest first, optionally for one
// device id. A plain page: no range, no chooser, no page frame.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "HubLogsScreen"
    color: Ko.bg

    HubLogsScreenState { id: st }
    Component.onCompleted: st.load()

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Hub Logs"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Column {
        id: top
        anchors.top: bar.bottom
        anchors.topMargin: 12
        x: 16
        width: parent.width - 32
        spacing: 8

        Row {
            width: parent.width
            spacing: 10
            CasoruTextField {
                id: filterField
                objectName: "hubFilter"
                width: parent.width - loadButton.width - parent.spacing
                label: "Filter by Device ID"
                text: st.filter
                changeAction: function (t) { st.filter = t }
                // Enter loads nothing; only the button does.
                submitAction: function () {}
            }
            Item {
                width: loadButton.width
                height: filterField.height
                CasoruButton {
                    id: loadButton
                    objectName: "hubLoad"
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    label: "Load"
                    size: "sm"
                    action: st.loading ? null : function () { st.load() }
                }
            }
        }
        Text {
            objectName: "hubError"
            width: parent.width
            visible: st.errorText !== ""
            text: st.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.danger
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    CasoruSpinner {
        objectName: "hubSpinner"
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.y + top.height + 40
        size: 28
        visible: st.loading
    }

    ListView {
        id: list
        objectName: "hubList"
        anchors.top: top.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        visible: !st.loading
        clip: true
        spacing: 8
        model: st.rows
        boundsBehavior: Flickable.StopAtBounds
        delegate: Rectangle {
            id: entry
            required property int index
            required property string hubLine
            required property string reading
            required property string eventLine
            required property string time
            objectName: "hubRow:" + index
            width: ListView.view.width
            height: lines.implicitHeight + 20
            radius: Ko.s.controlRadius
            color: Ko.surface
            border.color: Ko.border
            border.width: 1
            Column {
                id: lines
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - timeText.width - 42
                spacing: 3
                Text {
                    objectName: "hubRowId"
                    width: parent.width
                    text: entry.hubLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "hubRowReading"
                    width: parent.width
                    text: entry.reading
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Text {
                    objectName: "hubRowEvent"
                    width: parent.width
                    text: entry.eventLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            Text {
                id: timeText
                objectName: "hubRowTime"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: entry.time
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
            }
        }
    }
}
