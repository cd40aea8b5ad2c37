pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features
// The card of one engine's job on this computer's AI host, or nothing while
// that engine has no record: its state in colour, icon and title, a close
// control once it has ended, a bar while it runs, the detail, and "Retry"
// after an error. The screen that shows it gives the title of each stage.
Column {
    id: card
    property string backend: ""
    property HostJobListModel jobs: null
    // The title of each stage ({"error": …, "pulling": …}), "other" for the
    // rest.
    property var titles: ({})
    // Called by "Retry"; none: the card offers no retry.
    property var retryAction: null
    property var closeAction: null
    width: 320
    objectName: "jobCard:" + backend

    Repeater {
        model: card.jobs
        delegate: Item {
            id: job
            required property string backend
            required property string stage
            required property string label
            required property var fraction
            required property string bytesLabel
            required property bool isError
            required property bool isRunning
            required property bool isTerminal
            readonly property bool mine: backend === card.backend
            readonly property string tone: HostJobCardView.tone(stage)
            readonly property color tint: tone === "danger" ? Ko.danger : tone === "warning" ? Ko.warning
                : tone === "success" ? Ko.success : Ko.primary
            readonly property string detailText: HostJobCardView.detail(label, bytesLabel, isTerminal)
            visible: mine
            width: card.width
            height: mine ? box.height : 0

            Rectangle {
                id: box
                width: parent.width
                height: content.implicitHeight + 24
                radius: Ko.s.cardRadius
                color: Ko.alpha(job.tint, 0.08)
                border.color: Ko.alpha(job.tint, 0.5)
                border.width: Ko.s.borderWidth
                Column {
                    id: content
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Item {
                        width: parent.width
                        height: Math.max(20, titleText.implicitHeight)
                        CasoruIcon {
                            id: stageIcon
                            anchors.verticalCenter: parent.verticalCenter
                            source: HostJobCardView.icon(job.stage)
                            size: 18
                            color: job.tint
                        }
                        Text {
                            id: titleText
                            objectName: "jobTitle"
                            anchors.left: stageIcon.right
                            anchors.leftMargin: 8
                            anchors.right: closeButton.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.titles[job.stage] !== undefined ? card.titles[job.stage] : (card.titles.other || "")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                            font.weight: Font.Bold
                        }
                        CasoruIconButton {
                            id: closeButton
                            objectName: "jobClose"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: job.isTerminal
                            width: visible ? implicitWidth : 0
                            icon: "assets/icons/ui/close.svg"
                            action: function () {
                                if (typeof card.closeAction === "function")
                                    card.closeAction()
                            }
                        }
                    }
                    CasoruProgressBar {
                        objectName: "jobBar"
                        width: parent.width
                        visible: job.isRunning
                        indeterminate: job.fraction === undefined
                        value: job.fraction === undefined ? 0 : job.fraction
                        showText: job.fraction !== undefined
                        label: HostJobCardView.barLabel(job.stage, job.bytesLabel)
                        fillColor: job.tint
                    }
                    Text {
                        objectName: "jobDetail"
                        width: parent.width
                        visible: text.length > 0
                        text: job.detailText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                    CasoruButton {
                        objectName: "jobRetry"
                        visible: job.isError && typeof card.retryAction === "function"
                        label: "Retry"
                        variant: "secondary"
                        size: "sm"
                        icon: "assets/icons/ui/refresh.svg"
                        action: visible ? card.retryAction : null
                    }
                }
            }
        }
    }
}
