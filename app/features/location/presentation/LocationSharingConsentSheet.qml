pragma Singleton
import QtQuick
import Casoru.Ui

// LocationSharingConsentSheet.showIfNeeded(context): explains location
// sharing once per computer, before the sharing page opens. The promise
// settles with true when the sheet showed now (closed by "I understand" or
// dismissed: either way it counts as seen), false when it was seen before
// or `context` went away meanwhile.
QtObject {
    id: api
    // Made on first use by their file names, as a singleton of this module
    // that names a type of the same module would close a loading circle.
    property Component content: null
    property QtObject gate: null

    function stillShown(context) {
        return context !== null && context !== undefined && context.visible === true
    }

    function showIfNeeded(context) {
        if (!api.gate)
            api.gate = Qt.createComponent("LocationSharingConsentGateLink.qml").createObject(api)
        return new Promise(function (resolve) {
            api.gate.ensureLoaded(function (seen) {
                if (seen || !api.stillShown(context)) {
                    resolve(false)
                    return
                }
                if (!api.content)
                    api.content = Qt.createComponent("LocationSharingConsentSheetContent.qml")
                CasoruBottomSheet.show(context, "Share your location", api.content).then(function () {
                    api.gate.markSeen()
                    resolve(true)
                })
            })
        })
    }
}
