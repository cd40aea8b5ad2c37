import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// What the message actions show over the window: the context menu at a
// press, the "React" sheet, the forward sheet, the delete confirmations and
// the message-info dialog. The actions decide; this only shows and answers.
Item {
    id: host
    property var screenState: null
    readonly property var actions: screenState ? screenState.actions : null
    readonly property alias menu: menuPopup
    signal focusComposer()

    objectName: "messageActionsHost"

    // The menu of the timeline's row at a scene position; none opens for a
    // deleted message, and in selection mode the press toggles the row.
    function openMenuAt(row, scenePosition) {
        if (!host.actions || !host.Window.window)
            return
        menuPopup.close()
        const w = host.Window.window
        const m = host.actions.menuAt(row, scenePosition.x, scenePosition.y, w.width, w.height)
        if (!m.actions)
            return
        menuPopup.menu = m
        menuPopup.open()
    }

    function showEmojiSheet(key) {
        CasoruBottomSheet.show(host, "React", emojiGrid).then(function (emoji) {
            if (emoji && host.actions)
                host.actions.react(key, emoji)
        })
    }

    Component {
        id: emojiGrid
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        ReactionEmojiGrid { emojis: host.actions ? host.actions.sheetEmojis : [] } // qmllint disable unqualified
    }

    T.Popup {
        id: menuPopup
        property var menu: ({})
        objectName: "messageMenu"
        parent: T.Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        dim: false
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        background: null
        T.Overlay.modal: Item {}
        contentItem: Item {
            // Everything beside the card closes the menu, either button.
            MouseArea {
                objectName: "messageMenuScrim"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: menuPopup.close()
            }
            Loader {
                active: menuPopup.opened || menuPopup.visible
                x: menuPopup.menu.x !== undefined ? menuPopup.menu.x : 0
                y: menuPopup.menu.y !== undefined ? menuPopup.menu.y : 0
                sourceComponent: MessageContextMenuCard {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    actions: menuPopup.menu.actions || [] // qmllint disable unqualified
                    showReactions: menuPopup.menu.showReactions === true // qmllint disable unqualified
                    myReactions: menuPopup.menu.myReactions || [] // qmllint disable unqualified
                    quickReactions: host.actions ? host.actions.quickReactions : [] // qmllint disable unqualified
                    onAction: function (name) {
                        const key = menuPopup.menu.key
                        menuPopup.close()
                        host.actions.chooseAction(key, name)
                    }
                    onReact: function (emoji) {
                        const key = menuPopup.menu.key
                        menuPopup.close()
                        host.actions.react(key, emoji)
                    }
                    onMoreReactions: function () {
                        const key = menuPopup.menu.key
                        menuPopup.close()
                        host.showEmojiSheet(key)
                    }
                }
            }
        }
    }

    ForwardSheet {
        id: forwardSheet
        avatarSource: function (url) { return host.screenState ? host.screenState.avatarSource(url) : "" }
        initialOf: function (label) { return host.screenState ? host.screenState.initialOf(label) : "" }
        onChosen: function (ids) { if (host.actions) host.actions.forwardTo(ids) }
    }

    Component {
        id: choiceDialog
        MessageChoiceDialog {}
    }

    function optionsFor(d) {
        switch (d.kind) {
        case "deleteOwn":
        case "deleteSelection":
            return [{ label: "Delete for everyone", value: "everyone", danger: true },
                    { label: "Delete for me", value: "me", danger: false },
                    { label: "Cancel", value: null, danger: false }]
        case "deleteForMe":
            return [{ label: "Delete for me", value: "me", danger: true },
                    { label: "Cancel", value: null, danger: false }]
        default:
            return [{ label: "Close", value: null, danger: false }]
        }
    }

    function answer(d, value) {
        const a = host.actions
        if (!a)
            return
        switch (d.kind) {
        case "deleteOwn": a.deleteMessage(d.key, value === "everyone"); break
        case "deleteSelection": a.deleteSelection(value === "everyone"); break
        case "deleteForMe": a.deleteForMe(d.keys); break
        }
    }

    Connections {
        target: host.actions
        function onDialogRequested(d) {
            const dialog = choiceDialog.createObject(host, {
                title: d.title || "", text: d.text || "", rows: d.rows || [], options: host.optionsFor(d)
            })
            dialog.objectName = "messageDialog-" + d.kind
            dialog.answered.connect(function (value) { host.answer(d, value) })
            dialog.closed.connect(function () { dialog.destroy() })
            dialog.open()
        }
        function onForwardSheetRequested(count) {
            forwardSheet.targets = host.actions.forwardTargets()
            forwardSheet.messageCount = count
            forwardSheet.open()
        }
        function onComposerFocusRequested() { host.focusComposer() }
    }
}
