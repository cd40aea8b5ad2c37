import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The code a support agent asked for, to read out or copy to them, with
// who asked, why and how long it stays valid. Pull down to load it again.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "SupportAccessCodeScreen"

    SupportAccessCodeScreenState {
        id: st
        autoLoad: true
    }

    component Muted: Text {
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 12
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Support access code"
        currentRoute: "/dashboard/support-code"
        body: Flickable {
            id: scroller
            contentHeight: column.implicitHeight + 48
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            Column {
                id: column
                y: 32
                width: Math.min(scroller.width - 48, 460)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                CasoruIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "assets/icons/shield.svg"
                    size: 48
                    color: Ko.primary
                }
                CasoruSpinner {
                    objectName: "supportCodeSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: st.loading
                    size: 28
                }
                Column {
                    objectName: "supportCodeMessage"
                    width: parent.width
                    spacing: 8
                    visible: !st.loading && !st.hasCode
                    Text {
                        objectName: "supportCodeMessageTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        text: st.failed ? "Couldn't load your code" : "No pending support code"
                    }
                    Muted {
                        objectName: "supportCodeMessageText"
                        font.pixelSize: 14
                        lineHeight: 1.4
                        text: st.failed ? st.error : "There's no active support-access request for your account right now."
                    }
                }
                Column {
                    objectName: "supportCodeBlock"
                    width: parent.width
                    spacing: 16
                    visible: st.hasCode
                    Muted {
                        font.pixelSize: 15
                        text: "A support agent requested access to help with your account."
                    }
                    Rectangle {
                        width: parent.width
                        height: codeColumn.implicitHeight + 40
                        radius: 20
                        color: Ko.surface
                        border.color: Ko.border
                        border.width: 1
                        Column {
                            id: codeColumn
                            y: 20
                            width: parent.width
                            spacing: 8
                            Text {
                                objectName: "supportCode"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                text: st.code
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 46
                                font.bold: true
                                font.letterSpacing: 6
                            }
                            Text {
                                objectName: "supportCodeExpiry"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                text: st.expiryText
                                color: st.remainingSeconds > 0 ? Ko.textMuted : Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                    }
                    CasoruButton {
                        objectName: "supportCodeCopy"
                        width: parent.width
                        label: "Copy code"
                        icon: "assets/icons/ui/copy.svg"
                        action: st.canCopy ? function () { st.copyCode() } : null
                    }
                    Rectangle {
                        width: parent.width
                        height: note.implicitHeight + 24
                        radius: 12
                        color: Ko.surfaceAlt
                        CasoruIcon {
                            id: info
                            x: 12
                            y: 12
                            source: "assets/icons/ui/info_outline.svg"
                            size: 18
                            color: Ko.textMuted
                        }
                        Text {
                            id: note
                            anchors.left: info.right
                            anchors.leftMargin: 10
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            y: 12
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                            text: "Only share this code if YOU asked CaSORU support for help. It gives time-limited access to your account data — never your password."
                        }
                    }
                    Muted {
                        objectName: "supportCodeRequestedBy"
                        visible: st.requestedBy !== ""
                        text: "Requested by: " + st.requestedBy
                    }
                    Muted {
                        objectName: "supportCodeReason"
                        visible: st.reason !== ""
                        text: "Reason: " + st.reason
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
