import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Casoru.Ui
import Casoru.Services

// The "AI Runner" tab of the AI detector screen: the local runner's status,
// "Run" (a fresh start), "Stop", "Clear Logs" and its log, which follows the
// newest line. The runner belongs to the application: closing the screen
// leaves it running.
Item {
    id: tab
    required property LocalAiRunnerService runner
    readonly property alias logView: logFlick
    readonly property alias logEdit: logEdit
    objectName: "aiRunnerTab"

    // After the frame is drawn the log shows its newest line.
    function followLog() {
        if (logFlick.contentHeight > logFlick.height)
            logFlick.contentY = logFlick.contentHeight - logFlick.height
        else
            logFlick.contentY = 0
    }

    // The log is shown once per turn of the event loop, however many lines
    // arrived in it: a flood of output must not rebuild the box per line.
    function showLog() {
        const shown = tab.runner.logText
        if (logEdit.text !== shown) {
            logEdit.text = shown
            logEdit.cursorPosition = shown.length
        }
        follow.restart()
    }
    Connections {
        target: tab.runner
        function onLogsChanged() { refresh.restart() }
    }
    Timer {
        id: refresh
        interval: 0
        onTriggered: tab.showLog()
    }
    Timer {
        id: follow
        interval: 0
        onTriggered: tab.followLog()
    }
    Component.onCompleted: showLog()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "runnerStatus"
                Layout.fillWidth: true
                text: "Status: " + tab.runner.status
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            CasoruButton {
                objectName: "runnerRun"
                label: "Run"
                size: "sm"
                icon: "assets/icons/ui/play.svg"
                action: tab.runner.isRunning ? null : function () { tab.runner.run() }
            }
            CasoruButton {
                objectName: "runnerStop"
                label: "Stop"
                size: "sm"
                variant: "secondary"
                icon: "assets/icons/ui/stop.svg"
                action: tab.runner.isRunning ? function () { tab.runner.stop() } : null
            }
        }

        Row {
            CasoruButton {
                objectName: "runnerClear"
                label: "Clear Logs"
                size: "sm"
                variant: "ghost"
                icon: "assets/icons/ui/delete.svg"
                action: function () { tab.runner.clearLogs() }
            }
        }

        Rectangle {
            objectName: "runnerLogBox"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A text box, not a control: a pill-shaped design keeps its corners small here.
            radius: Math.min(Ko.s.cardRadius, 12)
            color: Ko.surfaceAlt
            border.color: Ko.border
            border.width: 1
            clip: true

            Flickable {
                id: logFlick
                objectName: "runnerLogView"
                anchors.fill: parent
                anchors.margins: 10
                clip: true
                contentWidth: width
                contentHeight: logEdit.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }

                TextEdit {
                    id: logEdit
                    objectName: "runnerLog"
                    width: logFlick.width - 12
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    color: tab.runner.isRunning || tab.runner.logs.length > 0 ? Ko.text : Ko.textMuted
                    selectionColor: Ko.alpha(Ko.primary, 0.35)
                    selectedTextColor: Ko.text
                    font.family: "monospace"
                    font.pixelSize: 12
                }
            }
        }
    }
}
