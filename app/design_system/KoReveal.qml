import QtQuick
import Casoru.Ui
// Content that fades in while rising 16 px into place, once, after `delay`
// ms. A staggered reveal waits 60 ms per index, at most 360 ms. With reduced
// motion the content is simply there, and so it is on a page shown at once
// (the first page after the splash): its cards would otherwise keep the
// window drawing for their entrance after the page is complete.
Item {
    id: root
    default property alias content: holder.data
    property int delay: staggerIndex >= 0 ? Math.min(60 * staggerIndex, 360) : 0
    property int staggerIndex: -1
    property real progress: CasoruTheme.reduceMotion ? 1 : 0
    readonly property bool started: played
    property bool played: false

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // Whether the page this sits on came without a transition: the first
    // item above with a route (a navigator's page) tells.
    function onInstantPage() {
        for (let p = root.parent; p; p = p.parent) {
            const route = p.route
            if (route)
                return route.instant === true
        }
        return false
    }

    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: Math.max(0, Math.min(1, root.progress))
        transform: Translate { y: (1 - root.progress) * 16 }
    }
    CasoruDelay {
        id: wait
        interval: root.delay
        onFired: {
            root.played = true
            entrance.start()
        }
    }
    NumberAnimation {
        id: entrance
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: 220
        easing.type: Easing.OutCubic
    }
    // Built before it is placed (a page's body handed to its frame, say),
    // it waits until it is in a window, where its page can be told.
    property bool waitingForPage: false
    function begin() {
        if (onInstantPage())
            root.progress = 1
        else
            wait.start()
    }
    Window.onWindowChanged: {
        if (waitingForPage && Window.window) {
            waitingForPage = false
            begin()
        }
    }
    Component.onCompleted: {
        if (CasoruTheme.reduceMotion)
            return
        if (Window.window)
            begin()
        else
            waitingForPage = true
    }
}
