pragma Singleton
import QtQuick
import Casoru.Ui

// PushPrepromptSheet.showIfNeeded(context): explains why notifications
// are wanted before asking for them. The promise settles with true when the
// user said yes and the request was made; false when the sheet stays
// silent (48 hours after a "Not now", or they are already allowed),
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
            api.link = Qt.createComponent("PushPrepromptLink.qml").createObject(api)
        if (!api.content)
            api.content = Qt.createComponent("PermissionPrepromptContent.qml")
        return new Promise(function (resolve) {
            api.link.check(function (mayShow) {
                if (!mayShow || !context || context.visible !== true) {
                    resolve(false)
                    return
                }
                CasoruBottomSheet.show(context, "Notifications", api.content, {
                    icon: "assets/icons/ui/notifications_active.svg",
                    heading: "Allow notifications?",
                    text: "CaSORU uses push notifications for incoming calls, device alerts and security events. You can always control these in Settings.",
                    yesLabel: "Allow notifications"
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
