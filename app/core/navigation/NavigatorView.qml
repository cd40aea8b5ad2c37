pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Core

// Shows the navigator's stack: the top page, and the page below it while the
// top one fades in or a popped one fades out. Pages below stay alive.
Item {
    id: view
    required property NavigatorState navigator
    // The first row that must be painted: the top-most page that fully covers
    // the ones below it.
    property int firstPainted: 0

    function refresh() {
        var first = 0
        for (var i = pages.count - 1; i >= 0; --i) {
            var p = pages.itemAt(i)
            // qmllint: the item is one this file builds, which the toolkit's lookup types as a plain Item.
            // qmllint disable type
            if (p && !p.route.leaving && p.opacity >= 1) {
                // qmllint enable type
                first = i
                break
            }
        }
        firstPainted = first
    }

    Component.onCompleted: navigator.viewAttached = true
    Component.onDestruction: navigator.viewAttached = false

    Repeater {
        id: pages
        model: view.navigator.model
        onCountChanged: view.refresh()

        delegate: Item {
            id: page
            required property int index
            required property Route route
            readonly property bool isTop: page.route === view.navigator.top
            readonly property alias screenItem: loader.item

            width: view.width
            height: view.height
            visible: index >= view.firstPainted || route.leaving
            enabled: isTop
            opacity: route.fadeInMs > 0 ? 0 : 1
            onOpacityChanged: view.refresh()

            Component.onCompleted: {
                loader.setSource(ScreenRegistry.urlFor(route.screen), {"route": route})
                if (route.fadeInMs > 0)
                    fadeIn.start()
            }

            NumberAnimation {
                id: fadeIn
                target: page; property: "opacity"; to: 1
                duration: page.route.fadeInMs; easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                id: fadeOut
                target: page; property: "opacity"; to: 0
                duration: page.route.fadeOutMs; easing.type: Easing.InOutQuad
                onFinished: view.navigator.release(page.route)
            }
            Connections {
                target: page.route
                function onLeavingChanged() {
                    if (page.route.leaving) {
                        fadeIn.stop()
                        fadeOut.start()
                    }
                }
            }

            Loader {
                id: loader
                anchors.fill: parent
                focus: page.isTop
                // A page that does not take Escape itself goes back with it.
                Keys.onEscapePressed: function (event) {
                    event.accepted = page.isTop && view.navigator.canPop()
                    if (event.accepted)
                        view.navigator.pop()
                }
            }
        }
    }
}
