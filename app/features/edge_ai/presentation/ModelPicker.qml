pragma Singleton
import QtQuick
import Casoru.Ui

// ModelPicker.showModelPicker(context, currentId, task, taskKey): the model picker over
// the window of `context`, 85 % of its height. The promise settles with the
// id of the model the user chose (already stored for taskKey), or with null
// when the sheet is dismissed.
QtObject {
    id: api
    // Made on first use by its file name: every importer of this module
    // loads its singletons first.
    property Component content: null

    function showModelPicker(context, currentId, task, taskKey) {
        if (!api.content)
            api.content = Qt.createComponent("ModelPickerScope.qml")
        return CasoruBottomSheet.show(context, "", api.content,
            { currentId: currentId || "", task: task, taskKey: taskKey },
            { heightRatio: 0.85, minHeightRatio: 0.5, maxHeightRatio: 0.95 })
            .then(function (id) { return id === undefined ? null : id })
    }
}
