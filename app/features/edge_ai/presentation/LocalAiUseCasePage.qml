import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The page of a use case whose own page is not in this build: its title,
// the model chosen for its task (the bar opens the picker) and the models
// of the task to download and choose, in a local AI container of its own.
Rectangle {
    id: root
    property var route
    readonly property var args: route && route.screenArgs ? route.screenArgs : ({})
    readonly property string task: args.task || ""
    readonly property string taskKey: args.taskKey || ""
    readonly property string title: args.title || ""
    // Raised after every choice, so the bar reads the stored choice again.
    property int choices: 0
    readonly property var entry: root.entryFor(root.choices)
    readonly property alias container: scope.container

    objectName: "LocalAiUseCasePage"
    color: Ko.bg

    function entryFor(revision) {
        const c = scope.container
        return revision >= 0 && c.catalogReady ? c.entryMapOf(c.activeModelOf(root.taskKey)) : null
    }

    LocalAiScope {
        id: scope
        anchors.fill: parent

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: root.title
            fill: "#0E4AC0"
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }
        ActiveModelBar {
            id: modelBar
            objectName: "useCaseModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: root.entry
            onPick: ModelPicker.showModelPicker(root, root.entry ? root.entry.id : "", root.task, root.taskKey)
                .then(function (id) {
                    models.listState.refreshAll()
                    if (id !== null)
                        root.choices++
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
            objectName: "useCaseModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            container: scope.container
            task: root.task
            taskKey: root.taskKey
            onSelected: root.choices++
        }
    }
}
