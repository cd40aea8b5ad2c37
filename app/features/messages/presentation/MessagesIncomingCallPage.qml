pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The in-app incoming-call page: shown over the whole messages screen once
// the app-wide overlay asked for it (or by itself for a group invite), with
// the caller, what kind of call it is, and Decline and Answer.
Rectangle {
    id: page
    property UnifiedMessagesScreenState screen: null
    readonly property InCallController console: screen ? screen.console : null

    objectName: "incomingCallPage"
    visible: console !== null && console.showIncomingPage
    color: Ko.dark === true ? "#15171b" : "#f1f2f5"

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 0.18
        width: Math.min(parent.width - 48, 420)
        spacing: 14
        CasoruAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            size: 120
            roundPicture: true
            initials: page.screen && page.console ? page.screen.initialOf(page.console.incomingName) : ""
            picture: page.screen && page.console ? page.screen.avatarSource(page.console.incomingPicture) : ""
        }
        Text {
            objectName: "incomingCallerName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.console ? page.console.incomingName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 28
            font.weight: Font.Bold
        }
        Text {
            objectName: "incomingCallTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.console ? page.console.incomingTitle : ""
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 16
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Math.max(48, parent.height * 0.12)
        spacing: 96
        Repeater {
            model: [
                {key: "incomingDecline", label: "Decline", answer: false},
                {key: "incomingAnswer", label: "Answer", answer: true}
            ]
            delegate: Column {
                id: choice
                required property var modelData
                spacing: 10
                Rectangle {
                    objectName: choice.modelData.key
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 72
                    height: 72
                    radius: 36
                    color: choice.modelData.answer ? Ko.success : Ko.danger
                    opacity: tap.pressed ? 0.8 : 1
                    CasoruIcon {
                        anchors.centerIn: parent
                        size: 32
                        color: "white"
                        source: !choice.modelData.answer ? "assets/icons/ui/call_end.svg"
                              : page.console && page.console.incomingVideo ? "assets/icons/ui/videocam.svg"
                              : "assets/icons/call.svg"
                    }
                    TapHandler {
                        id: tap
                        onTapped: {
                            if (!page.console)
                                return;
                            if (choice.modelData.answer)
                                page.console.answer(page.console.incomingVideo);
                            else
                                page.console.decline();
                        }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: choice.modelData.label
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
            }
        }
    }
}
