import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "IR Devices Log": the infrared key sends of one device or of all, over a
// range typed as local time. A plain page with its title bar.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "IRLogsScreen"
    color: Ko.bg

    IRLogsScreenState { id: st }
    // After the first frame, as a page that shows before it loads.
    // qmllint: Qt.callLater is a function; this qmllint types it as a value.
    // qmllint disable type
    Component.onCompleted: Qt.callLater(function () {
        // qmllint enable type
            st.open(root.route ? root.route.arguments : undefined);
        })

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "IR Devices Log"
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
            id: rangeRow
            width: parent.width
            spacing: 10
            readonly property real fieldWidth: (width - refresh.width - 2 * spacing) / 2
            CasoruTextField {
                id: fromField
                objectName: "irFrom"
                width: rangeRow.fieldWidth
                label: "From (YYYY-MM-DDTHH:mm)"
                text: st.fromText
                changeAction: function (t) { st.fromText = t }
                submitAction: function () {}
            }
            CasoruTextField {
                objectName: "irTo"
                width: rangeRow.fieldWidth
                label: "To (YYYY-MM-DDTHH:mm)"
                text: st.toText
                changeAction: function (t) { st.toText = t }
                submitAction: function () {}
            }
            Item {
                width: refresh.width
                height: fromField.height
                CasoruButton {
                    id: refresh
                    objectName: "irRefresh"
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    label: "Refresh"
                    variant: "primary"
                    size: "sm"
                    action: st.loading ? null : function () { st.load() }
                }
            }
        }
        ThinProgress {
            width: parent.width
            visible: st.loading
        }
        Text {
            objectName: "irLogsError"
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

    ListView {
        id: list
        objectName: "irLogList"
        anchors.top: top.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        clip: true
        spacing: 6
        model: st.rows
        boundsBehavior: Flickable.StopAtBounds
        delegate: Rectangle {
            id: entry
            required property int index
            required property string summary
            required property string dateTime
            objectName: "irLogRow:" + index
            width: ListView.view.width
            height: lines.implicitHeight + 16
            radius: Ko.s.controlRadius
            color: Ko.surface
            border.color: Ko.border
            border.width: 1
            Column {
                id: lines
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28
                spacing: 2
                Text {
                    objectName: "irLogSummary"
                    width: parent.width
                    text: entry.summary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                Text {
                    objectName: "irLogTime"
                    width: parent.width
                    text: entry.dateTime
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
        }
    }
}
