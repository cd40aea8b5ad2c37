pragma Singleton
import QtQuick
// CallPermissions.showCallPermissionGuide(context, video): the guide to the
// microphone (and camera) access a call needs, over the window of
// `context`. The promise answers true for "try again" ("Grant access", or
// "Open settings", which then opens the system's privacy page) and false
// for "Not now" or a dialog closed any other way.
QtObject {
    id: api
    // Made by file name on first use: the popup imports this module, whose
    // singletons every importer loads first.
    property Component guide: null
    // The guide open now (tests).
    property var current: null

    function hostOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function showCallPermissionGuide(context, video) {
        return new Promise(function (resolve) {
            if (!api.guide)
                api.guide = Qt.createComponent("CallPermissionGuide.qml")
            const d = api.guide.createObject(api.hostOf(context), { video: video === true })
            api.current = d
            d.closed.connect(function () {
                const answer = d.answer
                api.current = null
                // The caller hears yes first and checks again at once; the
                // settings page opens after.
                resolve(answer !== "no")
                Qt.callLater(function () {
                    if (answer === "settings")
                        d.openSettings()
                    d.destroy()
                })
            })
            d.open()
        })
    }
}
