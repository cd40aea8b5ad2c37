pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Core
import Casoru.Widgets

// The five tab roots side by side; only the current one is painted and takes
// input. A tab root is built on its first visit and then kept alive.
Item {
    id: shell
    property var route
    readonly property DashboardShellState shellState: tabs
    objectName: "DashboardShell"

    DashboardShellState {
        id: tabs
        initialRoute: shell.route && shell.route.screenArgs.initialRoute !== undefined
                      ? shell.route.screenArgs.initialRoute : "/dashboard"
    }

    Repeater {
        model: 5
        delegate: Loader {
            id: tab
            required property int index
            width: shell.width
            height: shell.height
            active: tabs.built[index]
            visible: tabs.index === index
            enabled: visible
            focus: visible
            source: active ? ScreenRegistry.urlFor(tabs.screenForIndex(index)) : ""
            onLoaded: {
                if (!ScreenRegistry.hasScreen(tabs.screenForIndex(index))) {
                    item.screenName = tabs.screenForIndex(index)
                    if (item.tabRoute !== undefined)
                        item.tabRoute = tabs.routeForIndex(index)
                }
                tabs.noteTabBuilt(index, item)
            }
        }
    }
}
