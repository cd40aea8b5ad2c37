import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The on-device AI home: the models this computer uses for chat and for
// speaking, each opening the model picker, and the voices to download.
Rectangle {
    id: root
    objectName: "LocalAiHomePage"
    color: Ko.bg
    // Raised after every choice, so the bars read the stored choices again.
    property int choices: 0
    readonly property var chatEntry: root.entryFor("chat", root.choices)
    readonly property var voiceEntry: root.entryFor("tts", root.choices)

    function entryFor(taskKey, revision) {
        const c = scope.container
        return revision >= 0 && c.catalogReady ? c.entryMapOf(c.activeModelOf(taskKey)) : null
    }
    function pick(entry, task, taskKey) {
        ModelPicker.showModelPicker(root, entry ? entry.id : "", task, taskKey).then(function (id) {
            voices.listState.refreshAll()
            if (id !== null)
                root.choices++
        })
    }

    component Heading: Text {
        x: 16
        topPadding: 14
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 12
        font.weight: Font.Bold
        font.capitalization: Font.AllUppercase
        color: Ko.textMuted
    }

    LocalAiScope {
        id: scope
        anchors.fill: parent

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "On-device AI"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }

        Column {
            id: bars
            anchors.top: bar.bottom
            width: parent.width
            Heading {
                text: "AI Chat"
            }
            ActiveModelBar {
                objectName: "homeChatModel"
                entry: root.chatEntry
                onPick: root.pick(root.chatEntry, "chat", "chat")
            }
            Heading {
                text: "Text to Speech"
            }
            ActiveModelBar {
                objectName: "homeVoiceModel"
                entry: root.voiceEntry
                onPick: root.pick(root.voiceEntry, "tts", "tts")
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Ko.border
            }
        }

        InlineModelList {
            id: voices
            objectName: "homeVoiceList"
            anchors.top: bars.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            container: scope.container
            task: "tts"
            taskKey: "tts"
            onSelected: root.choices++
        }
    }
}
