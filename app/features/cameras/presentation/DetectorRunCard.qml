import QtQuick
import Casoru.Ui
import Casoru.Features

// "Run Options" of the AI model detail screen: runs the model once on this
// computer, with its status, its output, a cancel and the question asked
// before a file without a catalog checksum runs.
CasoruCard {
    id: card
    required property AiModelDetailScreenState screenState
    readonly property alias runState: rs
    title: "Run Options"

    DetectorRunCardState {
        id: rs
        screen: card.screenState
    }

    Flow {
        width: parent.width
        spacing: 8
        CasoruButton {
            objectName: "runNow"
            label: "Run Now"
            icon: "assets/icons/ui/play.svg"
            size: "sm"
            action: rs.canRun ? function () { rs.runNow() } : null
        }
        CasoruButton {
            objectName: "cancelRun"
            visible: rs.running
            label: "Cancel Run"
            icon: "assets/icons/ui/stop.svg"
            variant: "danger"
            size: "sm"
            action: rs.cancelling ? null : function () { rs.cancelRun() }
        }
        CasoruButton {
            objectName: "scheduleRun"
            label: "Schedule Run"
            icon: "assets/icons/ui/schedule.svg"
            variant: "secondary"
            size: "sm"
            action: rs.canRun ? function () { card.showNotice("Schedule Model Run", rs.scheduleText) } : null
        }
        CasoruButton {
            objectName: "runAsService"
            label: "Run as Service"
            icon: "assets/icons/ui/settings.svg"
            variant: "secondary"
            size: "sm"
            action: rs.canRun ? function () { card.showNotice("Run as Service", rs.serviceText) } : null
        }
    }

    // What the two later ways of running will offer; they only inform.
    function showNotice(title: string, text: string) {
        CasoruDialog.show(card, title, text, "Close", null, { cancelShown: false, confirmVariant: "primary" });
    }

    Text {
        objectName: "runStatus"
        visible: rs.running && rs.status !== ""
        width: parent.width
        topPadding: 10
        text: rs.status
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }

    Column {
        objectName: "runQuestion"
        visible: rs.question !== ""
        width: parent.width
        topPadding: 10
        spacing: 8
        Text {
            objectName: "runQuestionText"
            width: parent.width
            text: rs.question
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.warning
            font.family: Ko.bodyFont
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Row {
            spacing: 8
            CasoruButton {
                objectName: "runQuestionYes"
                label: "Run"
                size: "sm"
                action: function () { rs.answerQuestion(true) }
            }
            CasoruButton {
                objectName: "runQuestionNo"
                label: "No"
                variant: "ghost"
                size: "sm"
                action: function () { rs.answerQuestion(false) }
            }
        }
    }

    Text {
        objectName: "runError"
        visible: rs.error !== ""
        width: parent.width
        topPadding: 10
        text: "Error: " + rs.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.danger
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }

    Item {
        visible: rs.outputShown
        width: parent.width
        height: visible ? 10 : 0
    }
    Rectangle {
        objectName: "runOutputPanel"
        visible: rs.outputShown
        width: parent.width
        height: Math.max(80, Math.min(outputText.implicitHeight + 20, 240))
        // Square enough in every design that no corner cuts into the text.
        radius: Math.min(Ko.s.controlRadius, 10)
        // The output is a terminal's: white on black in every design.
        color: "#000000"
        Flickable {
            id: outputScroll
            anchors.fill: parent
            anchors.margins: 10
            clip: true
            contentWidth: width
            contentHeight: outputText.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            // The newest lines stay in view as they arrive.
            onContentHeightChanged: contentY = Math.max(0, contentHeight - height)
            TextEdit {
                id: outputText
                objectName: "runOutput"
                width: outputScroll.width
                text: rs.output
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: "#FFFFFF"
                selectionColor: "#555555"
                font.family: "monospace"
                font.pixelSize: 12
            }
        }
    }
}
