import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Voice Hub Logs": what the user's voice hubs heard and answered over a
// range, of one hub or all, each interaction a card.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "VoiceHubLogsScreen"

    VoiceHubLogsScreenState { id: st }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    DashboardScaffold {
        anchors.fill: parent
        title: "Voice Hub Logs"
        currentRoute: "/dashboard/voicehub-logs"
        body: Item {
            id: body

            CasoruSpinner {
                objectName: "hubsSpinner"
                anchors.centerIn: parent
                size: 28
                visible: st.loadingDevices
            }

            Item {
                anchors.fill: parent
                visible: !st.loadingDevices

                LogRangeBar {
                    id: toolRow
                    x: 16
                    y: 12
                    width: parent.width - 32
                    range: st.range
                    leading: CasoruDropdown {
                        objectName: "hubChooser"
                        width: 220
                        items: st.devices
                        // qmllint: a JavaScript object or array at run time.
                        value: st.selectedDevice.id !== undefined ? st.selectedDevice : undefined // qmllint disable type
                        itemLabel: function (item) { return item.name }
                        changeAction: function (item) { st.selectDevice(item.id) }
                    }
                    trailing: Item {
                        width: errorsRow.width
                        height: 48
                        Row {
                            id: errorsRow
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Errors only"
                                textFormat: Text.PlainText
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                            CasoruSwitch {
                                objectName: "errorsOnlySwitch"
                                anchors.verticalCenter: parent.verticalCenter
                                value: st.errorsOnly
                                changeAction: function (on) { st.errorsOnly = on }
                            }
                        }
                    }
                }

                ThinProgress {
                    id: progress
                    objectName: "logsProgress"
                    anchors.top: toolRow.bottom
                    anchors.topMargin: 10
                    width: parent.width
                    visible: st.loadingLogs
                }

                ListView {
                    id: list
                    objectName: "voiceLogList"
                    anchors.top: progress.bottom
                    anchors.topMargin: 8
                    anchors.bottom: parent.bottom
                    x: 16
                    width: parent.width - 32
                    clip: true
                    spacing: 10
                    model: st.rows
                    // Pulling down reloads, also when the list is shorter than the page.
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.DragOverBounds
                    onDragEnded: if (verticalOvershoot < -64)
                        st.reload()
                    footer: Item { width: 1; height: 16 }
                    delegate: KoSurface {
                        id: card
                        required property int index
                        required property string transcript
                        required property string reply
                        required property string time
                        required property string language
                        required property string duration
                        required property bool errored
                        readonly property color stateColor: errored ? Ko.danger : Ko.primary
                        objectName: "voiceLog:" + index
                        width: ListView.view.width
                        height: lines.height + 2 * padding
                        padding: 14
                        borderColor: Ko.alpha(stateColor, 0.3)
                        Column {
                            id: lines
                            width: parent.width
                            spacing: 8
                            Row {
                                width: parent.width
                                spacing: 8
                                CasoruIcon {
                                    source: card.errored ? "assets/icons/ui/warning_outline.svg"
                                                         : "assets/icons/ui/record_voice.svg"
                                    size: 18
                                    color: card.stateColor
                                }
                                Text {
                                    objectName: "voiceLogTranscript"
                                    width: parent.width - 26
                                    text: card.transcript
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                }
                            }
                            Row {
                                visible: card.reply !== ""
                                width: parent.width
                                spacing: 8
                                CasoruIcon {
                                    source: "assets/icons/ui/chat_bubble.svg"
                                    size: 18
                                    color: Ko.info
                                }
                                Text {
                                    objectName: "voiceLogReply"
                                    width: parent.width - 26
                                    text: card.reply
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                            }
                            Flow {
                                width: parent.width
                                spacing: 12
                                Text {
                                    objectName: "voiceLogTime"
                                    text: card.time
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                }
                                Text {
                                    objectName: "voiceLogLanguage"
                                    visible: card.language !== ""
                                    text: card.language
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                }
                                Text {
                                    objectName: "voiceLogDuration"
                                    visible: card.duration !== ""
                                    text: card.duration
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                }
                                Text {
                                    objectName: "voiceLogError"
                                    visible: card.errored
                                    text: "error"
                                    textFormat: Text.PlainText
                                    color: Ko.danger
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "voiceLogEmpty"
                    anchors.centerIn: list
                    // qmllint: the C++ side hands this object over as a QObject.
                    visible: st.rows.count === 0 // qmllint disable type
                    text: st.emptyText
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
            }
        }
    }
}
