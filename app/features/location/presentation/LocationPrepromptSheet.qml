pragma Singleton
import QtQuick
import Casoru.Ui

// LocationPrepromptSheet.showIfNeeded(context): explains why the location
// is wanted before asking for it. The promise settles with true when the
// user said yes and the request was made; false when the sheet stays
// silent (48 hours after a "Not now", or the access is already "always"),
// `context` went away, or the user said "Not now" or dismissed it, which
// silences it.
QtObject {
    id: api
    // Made on first use by their file names, as a singleton of this module
    // that names a type of the same module would close a loading circle.
    property Component content: null
    property QtObject link: null

    function showIfNeeded(context) {
        if (!api.link)
            api.link = Qt.createComponent("LocationPrepromptLink.qml").createObject(api)
        if (!api.content)
            api.content = Qt.createComponent("PermissionPrepromptContent.qml")
        return new Promise(function (resolve) {
            api.link.check(function (mayShow) {
                if (!mayShow || !context || context.visible !== true) {
                    resolve(false)
                    return
                }
                CasoruBottomSheet.show(context, "Location access", api.content, {
                    icon: "assets/icons/ui/location_filled.svg",
                    heading: "Allow location access?",
                    text: "CaSORU uses your location for geo-automation (e.g. turn on lights when you arrive home) and optional presence sharing. Location data stays private unless you choose to share it.",
                    yesLabel: "Allow location"
                }).then(function (answer) {
                    if (answer === true) {
                        api.link.accept(function () { resolve(true) })
                        return
                    }
                    api.link.suppress()
                    resolve(false)
                })
            })
        })
    }
}
