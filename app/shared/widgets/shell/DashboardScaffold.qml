import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets

// The page frame of every signed-in screen: the app bar (back or menu,
// title, the page's actions, account avatar, call status), the body with
// pull-to-refresh and tap-to-dismiss of the keyboard focus, the drawer and
// the bottom bar.
//
//   DashboardScaffold {
//       title: "Settings"
//       currentRoute: "/dashboard/settings"
//       body: ListView { ... }
//   }
FocusScope {
    id: frame
    property string title: ""
    property Component titleContent: null
    property string currentRoute: ""
    property Item body: null
    property Item floatingActionButton: null
    property bool showBack: false
    property bool hideBack: false
    property bool hideDrawer: false
    property bool hideBottomNav: false
    property list<Item> actions
    property var onBack: null
    // The drawer's account header: the active account, which opens the account switcher.
    property Component drawerHeader: Component {
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        AccountHeader { onCloseDrawerRequested: if (frame.drawer) frame.drawer.close() } // qmllint disable unqualified
    }

    // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
    readonly property bool backShown: state.backVisible(hideBack, showBack, Navigator.depth > 1) // qmllint disable unqualified
    readonly property alias frameState: state
    property var drawer: null
    readonly property alias bottomNav: bottomNavLoader.item
    readonly property Flickable scrollable: body instanceof Flickable ? body
        : body && body.flickable instanceof Flickable ? body.flickable : null

    objectName: "dashboardScaffold"
    implicitWidth: 1280
    implicitHeight: 720

    function goBack() {
        if (typeof frame.onBack === "function")
            // qmllint: a callback the user of this item hands in: a function, or null.
            frame.onBack() // qmllint disable type
        else
            Navigator.pop()
    }
    function openDrawer() {
        if (frame.hideDrawer)
            return null
        if (!frame.drawer)
            frame.drawer = drawerComponent.createObject(frame)
        frame.drawer.open()
        return frame.drawer
    }

    // Escape does what the back button does.
    Keys.onEscapePressed: function (event) {
        event.accepted = frame.backShown
        if (frame.backShown)
            frame.goBack()
    }

    DashboardScaffoldState { id: state }
    // Takes the keyboard focus when the body is pressed, so no input keeps it.
    Item { id: focusSink }

    Component.onCompleted: {
        if (body) {
            body.parent = bodySlot
            body.anchors.fill = bodySlot
        }
        for (let i = 0; i < actions.length; ++i)
            actions[i].parent = pageActions
        if (floatingActionButton)
            floatingActionButton.parent = fabSlot
    }

    Rectangle {
        anchors.fill: parent
        color: Ko.bg
    }

    // --- app bar ---------------------------------------------------------
    Item {
        id: appBar
        objectName: "appBar"
        width: parent.width
        height: 58
        z: 2
        Rectangle {
            anchors.fill: parent
            color: Ko.s.glass ? Ko.glass : Ko.surface
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Ko.s.glow ? 1.5 : Ko.s.borderWidth
            color: Ko.s.glow ? Ko.alpha(Ko.primary, 0.55) : Ko.border
        }
        Item {
            id: leading
            x: 8
            width: backButton.visible || menuButton.visible ? 44 : 0
            height: 44
            anchors.verticalCenter: parent.verticalCenter
            ToolButton {
                id: backButton
                objectName: "backButton"
                anchors.fill: parent
                visible: frame.backShown
                ToolTip.visible: hovered
                ToolTip.text: "Back"
                ToolTip.delay: 500
                onClicked: frame.goBack()
                contentItem: MaterialIcon { name: "arrow_back"; size: 22; color: Ko.text }
            }
            ToolButton {
                id: menuButton
                objectName: "menuButton"
                anchors.fill: parent
                visible: !frame.backShown && !frame.hideDrawer
                ToolTip.visible: hovered
                ToolTip.text: "Menu"
                ToolTip.delay: 500
                onClicked: frame.openDrawer()
                contentItem: MaterialIcon { name: "menu"; size: 22; color: Ko.text }
            }
        }
        Item {
            id: titleSlot
            anchors.left: leading.right
            anchors.leftMargin: leading.width > 0 ? 8 : 16
            anchors.right: actionRow.left
            anchors.rightMargin: 12
            height: parent.height
            Text {
                objectName: "appBarTitle"
                visible: frame.titleContent === null
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                text: frame.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                font.family: Ko.headingFont
                font.pixelSize: 19
                font.weight: Font.Bold
                color: Ko.text
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                active: frame.titleContent !== null
                sourceComponent: frame.titleContent
            }
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Row {
                id: pageActions
                objectName: "pageActions"
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
            }
            AccountAvatarAction {
                anchors.verticalCenter: parent.verticalCenter
                // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
                onPressed: Navigator.openNamed("/dashboard/account") // qmllint disable unqualified
            }
            CallStatusAction {
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // --- body ------------------------------------------------------------
    Item {
        id: bodyArea
        anchors.top: appBar.bottom
        anchors.bottom: bottomNavLoader.active ? bottomNavLoader.top : parent.bottom
        width: parent.width
        clip: true

        Item {
            id: bodySlot
            objectName: "bodySlot"
            anchors.fill: parent
        }
        // A press anywhere on the body first takes the keyboard focus away
        // from the focused input, then goes on to whatever lies beneath.
        MouseArea {
            anchors.fill: parent
            z: 10
            acceptedButtons: Qt.AllButtons
            propagateComposedEvents: true
            onPressed: function (mouse) {
                focusSink.forceActiveFocus()
                mouse.accepted = false
            }
        }
        // Pull-to-refresh on the body's own scrollable.
        Connections {
            target: frame.scrollable
            ignoreUnknownSignals: true
            function onDragEnded() {
                if (frame.scrollable.verticalOvershoot < -64)
                    state.refresh()
            }
        }
        Rectangle {
            objectName: "refreshIndicator"
            readonly property real pull: frame.scrollable ? Math.max(0, -frame.scrollable.verticalOvershoot) : 0
            visible: state.refreshing || pull > 8
            anchors.horizontalCenter: parent.horizontalCenter
            y: state.refreshing ? 14 : Math.min(pull, 64) - 26
            z: 11
            width: 40
            height: 40
            radius: 20
            color: Ko.surface
            border.color: Ko.border
            border.width: 1
            CasoruSpinner {
                anchors.centerIn: parent
                size: 22
                strokeWidth: 2.5
                running: state.refreshing
                rotation: state.refreshing ? rotation : parent.pull * 4
            }
        }
        Item {
            id: fabSlot
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            width: childrenRect.width
            height: childrenRect.height
            z: 12
        }
    }

    // --- bottom bar and drawer ---------------------------------------------
    Loader {
        id: bottomNavLoader
        anchors.bottom: parent.bottom
        width: parent.width
        height: active ? 66 : 0
        z: 2
        active: !frame.hideBottomNav
        sourceComponent: MainBottomNav {
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            currentRoute: frame.currentRoute // qmllint disable unqualified
            anchorItem: frame // qmllint disable unqualified
        }
    }
    // Built when opened and released when closed, as a fresh drawer each time.
    Component {
        id: drawerComponent
        DashboardDrawer {
            parent: Overlay.overlay
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            currentRoute: frame.currentRoute // qmllint disable unqualified
            anchorItem: frame // qmllint disable unqualified
            header: frame.drawerHeader // qmllint disable unqualified
            onClosed: {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                frame.drawer = null // qmllint disable unqualified
                destroy()
            }
        }
    }
}
