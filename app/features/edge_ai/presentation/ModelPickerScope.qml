import QtQuick
import Casoru.Features

// The model picker sheet's content: a local AI container of its own around
// the sheet, so its catalog, manager and install holders end when it closes.
LocalAiScope {
    id: scope
    property var sheet: null
    property string currentId: ""
    property string task: ""
    property string taskKey: ""
    objectName: "ModelPickerScope"

    ModelPickerSheet {
        anchors.fill: parent
        container: scope.container
        currentId: scope.currentId
        task: scope.task
        taskKey: scope.taskKey
        onChosen: function (modelId) {
            if (scope.sheet)
                scope.sheet.finish(modelId)
        }
    }
}
