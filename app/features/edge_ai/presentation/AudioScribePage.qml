import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// Transcribing recorded audio with an audio-capable language model: the
// model list of the task, which stays while no model has opened (on this
// computer none does: the choice ends in the runtime's refusal).
Rectangle {
    id: root
    property var route
    readonly property alias state: st
    readonly property alias container: scope.container

    objectName: "AudioScribePage"
    color: Ko.bg

    LocalAiScope {
        id: scope
        anchors.fill: parent

        AudioScribePageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "Audio Scribe"
            fill: "#7A0C23"
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }
        ActiveModelBar {
            id: modelBar
            objectName: "audioScribeModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: st.activeEntry
            isBusy: st.busy
            onPick: ModelPicker.showModelPicker(root, st.activeId, "audioScribe", "audio_scribe").then(function (id) {
                models.listState.refreshAll()
                if (id !== null && id !== undefined)
                    st.activate(id)
            })
        }
        Rectangle {
            id: divider
            anchors.top: modelBar.bottom
            anchors.topMargin: 4
            width: parent.width
            height: 1
            color: Ko.border
        }
        InlineModelList {
            id: models
            objectName: "audioScribeModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            container: scope.container
            task: "audioScribe"
            taskKey: "audio_scribe"
            onSelected: function (entry) { st.activate(entry.id) }
        }
    }
}
