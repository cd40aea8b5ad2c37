import QtQuick
import QtQuick.Templates as T
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// Makes a new shortcut or changes one: name, icon, colour, the large-tile
// mode and the steps, each configured in a sheet that fits its type. Nothing
// is stored before Save; Save closes the page.
Item {
    id: root
    property var route
    readonly property alias editorState: st
    objectName: "ShortcutEditor"

    ShortcutEditorState {
        id: st
        shortcutId: root.route && root.route.screenArgs && root.route.screenArgs.shortcutId
                    ? root.route.screenArgs.shortcutId : ""
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        onSaved: Navigator.pop() // qmllint disable unqualified
    }

    function tone(key) {
        switch (key) {
        case "success": return Ko.success
        case "warning": return Ko.warning
        case "alert": return Ko.danger
        case "info": return Ko.info
        case "accent": return Ko.accent
        }
        return Ko.primary
    }

    // Answers the configured step, or undefined when its sheet was dismissed.
    function configure(action) {
        switch (st.sheetFor(action)) {
        case "device":
            st.loadPlugs(action)
            return CasoruBottomSheet.show(root, st.typeLabelOf(action), deviceSheet).then(function (v) { return v })
        case "message":
            root.pending = action
            return CasoruBottomSheet.show(root, "Send a message", messageSheet)
        case "text":
            root.pending = action
            return CasoruBottomSheet.show(root, "Ask CaSORU AI", textSheet)
        case "screen":
            root.pending = action
            return CasoruBottomSheet.show(root, "Open a screen", screenSheet)
        }
        return Promise.resolve(action)
    }
    property var pending: ({})
    function addAction() {
        CasoruBottomSheet.show(root, "Add an action", typeSheet).then(function (type) {
            if (type === undefined)
                return
            const action = st.newAction(type)
            root.pending = action
            root.configure(action).then(function (done) {
                if (done !== undefined)
                    st.addAction(done)
            })
        })
    }
    function editAction(index) {
        const action = st.actions[index].action
        root.pending = action
        root.configure(action).then(function (done) {
            if (done !== undefined)
                st.replaceAction(index, done)
        })
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }
    component SectionLabel: Text {
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
    }
    component SheetRow: Item {
        id: sheetRow
        property string icon: ""
        property string label: ""
        property bool checked: false
        signal picked()
        width: parent ? parent.width : 0
        height: 52
        Accessible.role: Accessible.Button
        Accessible.name: label
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: rowHover.hovered ? Ko.alpha(Ko.text, 0.06) : "transparent"
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: 14
            Glyph { visible: sheetRow.icon !== ""; text: sheetRow.icon; color: Ko.primary }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: sheetRow.label
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }
        }
        Glyph {
            visible: sheetRow.checked
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "check"
            color: Ko.primary
        }
        HoverHandler { id: rowHover }
        CasoruTap { onTapped: sheetRow.picked() }
    }

    Component {
        id: typeSheet
        Flickable {
            id: typeList
            property var sheet
            objectName: "actionTypeList"
            width: parent ? parent.width : 0
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            height: Math.min(typeColumn.implicitHeight, root.height * 0.7) // qmllint disable unqualified
            contentHeight: typeColumn.implicitHeight
            clip: true
            interactive: contentHeight > height
            Column {
                id: typeColumn
                width: parent.width
                Repeater {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    model: st.actionTypes // qmllint disable unqualified
                    delegate: SheetRow {
                        required property var modelData
                        objectName: "actionType:" + modelData.type
                        icon: modelData.icon
                        label: modelData.label
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onPicked: typeList.sheet.finish(modelData.type) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    Component {
        id: screenSheet
        Flickable {
            id: screenList
            property var sheet
            objectName: "screenList"
            width: parent ? parent.width : 0
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            height: Math.min(screenColumn.implicitHeight, root.height * 0.7) // qmllint disable unqualified
            contentHeight: screenColumn.implicitHeight
            clip: true
            interactive: contentHeight > height
            Column {
                id: screenColumn
                width: parent.width
                Repeater {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    model: st.screens // qmllint disable unqualified
                    delegate: SheetRow {
                        required property var modelData
                        objectName: "screen:" + modelData.route
                        label: modelData.label
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        checked: root.pending.route === modelData.route // qmllint disable unqualified
                        onPicked: screenList.sheet.finish(st.withFields(root.pending, { route: modelData.route })) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    Component {
        id: textSheet
        Column {
            id: textColumn
            property var sheet
            width: parent ? parent.width : 0
            spacing: 14
            CasoruTextField {
                id: promptField
                objectName: "promptField"
                width: parent.width
                label: "Prompt"
                hint: "What should the AI do or answer?"
                maxLines: 3
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: root.pending.text !== undefined ? root.pending.text : "" // qmllint disable unqualified
            }
            CasoruButton {
                objectName: "textDone"
                width: parent.width
                label: "Done"
                action: function () { textColumn.sheet.finish(st.withFields(root.pending, { text: promptField.text })) }
            }
        }
    }

    Component {
        id: messageSheet
        Column {
            id: messageColumn
            property var sheet
            width: parent ? parent.width : 0
            spacing: 14
            CasoruTextField {
                id: recipientField
                objectName: "recipientField"
                width: parent.width
                label: "Recipient"
                hint: "The CaSORU user to message"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: root.pending.recipientUserId !== undefined ? root.pending.recipientUserId : "" // qmllint disable unqualified
            }
            CasoruTextField {
                id: messageField
                objectName: "messageField"
                width: parent.width
                label: "Message"
                hint: "Type the message to send"
                maxLines: 3
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: root.pending.text !== undefined ? root.pending.text : "" // qmllint disable unqualified
            }
            CasoruButton {
                objectName: "messageDone"
                width: parent.width
                label: "Done"
                action: function () {
                    messageColumn.sheet.finish(st.withFields(root.pending,
                        { recipientUserId: recipientField.text, text: messageField.text }))
                }
            }
        }
    }

    Component {
        id: deviceSheet
        Column {
            id: deviceColumn
            property var sheet
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            readonly property var action: root.pending // qmllint disable unqualified
            readonly property bool everything: action.type === "allOnOff"
            readonly property bool perSocket: action.type === "toggleSocket"
            property int plugIndex: -1
            property int socketIndex: -1
            property bool desired: action.desired === true
            property bool started: false
            width: parent ? parent.width : 0
            spacing: 14
            function begin() {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                if (started || st.plugsLoading) // qmllint disable unqualified
                    return
                started = true
                const choice = st.deviceChoice(action)
                plugIndex = choice.plug
                socketIndex = choice.socket
            }
            Connections {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                target: st // qmllint disable unqualified
                function onPlugsChanged() { deviceColumn.begin() }
            }
            Component.onCompleted: begin()
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            readonly property bool ready: everything || !st.plugsLoading // qmllint disable unqualified
            CasoruSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !deviceColumn.ready
                size: 28
            }
            Text {
                objectName: "noDevices"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: deviceColumn.ready && !deviceColumn.everything && st.plugs.length === 0 // qmllint disable unqualified
                width: parent.width
                text: "No devices found on your account."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            CasoruDropdown {
                objectName: "deviceChoice"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: deviceColumn.ready && !deviceColumn.everything && st.plugs.length > 0 // qmllint disable unqualified
                width: parent.width
                label: "Device"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                items: st.plugs // qmllint disable unqualified
                value: deviceColumn.plugIndex >= 0 ? st.plugs[deviceColumn.plugIndex] : undefined // qmllint disable unqualified
                itemLabel: function (plug) { return plug.name }
                changeAction: function (plug) {
                    const i = st.plugs.indexOf(plug)
                    deviceColumn.plugIndex = i
                    deviceColumn.socketIndex = st.firstSocketOf(i)
                }
            }
            CasoruDropdown {
                objectName: "socketChoice"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                readonly property var sockets: deviceColumn.plugIndex >= 0 ? st.plugs[deviceColumn.plugIndex].sockets : [] // qmllint disable unqualified
                visible: deviceColumn.ready && deviceColumn.perSocket && deviceColumn.plugIndex >= 0
                width: parent.width
                label: "Socket"
                items: sockets
                value: deviceColumn.socketIndex >= 0 ? sockets[deviceColumn.socketIndex] : undefined
                itemLabel: function (socket) { return socket.name }
                changeAction: function (socket) { deviceColumn.socketIndex = sockets.indexOf(socket) }
            }
            Item {
                visible: deviceColumn.ready
                width: parent.width
                height: 44
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: deviceColumn.desired ? "Turn ON" : "Turn OFF"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                CasoruSwitch {
                    objectName: "desiredSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    value: deviceColumn.desired
                    Accessible.name: "Desired state, on or off"
                    changeAction: function (on) { deviceColumn.desired = on }
                }
            }
            CasoruButton {
                objectName: "deviceDone"
                width: parent.width
                label: "Done"
                action: deviceColumn.ready && (deviceColumn.everything || deviceColumn.plugIndex >= 0)
                        ? function () {
                            deviceColumn.sheet.finish(st.buildDeviceAction(deviceColumn.action, deviceColumn.plugIndex,
                                                                           deviceColumn.socketIndex, deviceColumn.desired))
                        }
                        : null
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: st.title
        showBack: true
        actions: [
            Item {
                objectName: "saveShortcut"
                width: saveLabel.implicitWidth + 24
                height: 36
                Accessible.role: Accessible.Button
                Accessible.name: "Save shortcut"
                enabled: st.canSave
                Text {
                    id: saveLabel
                    anchors.centerIn: parent
                    text: "Save"
                    textFormat: Text.PlainText
                    color: st.canSave ? Ko.primary : Ko.alpha(Ko.textMuted, 0.6)
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                CasoruTap {
                    enabled: st.canSave
                    onTapped: st.save()
                }
            }
        ]
        body: Flickable {
            id: scroller
            objectName: "shortcutEditorScroller"
            clip: true
            contentWidth: width
            contentHeight: page.implicitHeight + 48
            boundsBehavior: Flickable.DragOverBounds
            Column {
                id: page
                width: Math.min(scroller.width - 32, 720)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 14

                CasoruTextField {
                    objectName: "shortcutNameField"
                    width: parent.width
                    label: "Name"
                    hint: "e.g. Good night"
                    text: st.name
                    changeAction: function (text) { st.name = text }
                }

                SectionLabel { text: "Icon" }
                Flow {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: st.iconKeys
                        delegate: Item {
                            required property string modelData
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            readonly property bool selected: st.iconKey === modelData // qmllint disable unqualified
                            objectName: "icon:" + modelData
                            width: 48
                            height: 48
                            Accessible.role: Accessible.Button
                            Accessible.name: "Icon " + modelData
                            Accessible.checkable: true
                            Accessible.checked: selected
                            Rectangle {
                                anchors.fill: parent
                                radius: Ko.s.roundIcons ? 24 : 12
                                color: parent.selected ? Ko.primary : Ko.surface
                                border.width: parent.selected ? 0 : Ko.s.borderWidth
                                border.color: Ko.border
                            }
                            Glyph {
                                anchors.centerIn: parent
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                text: st.iconFor(parent.modelData) // qmllint disable unqualified
                                color: parent.selected ? "white" : Ko.text
                            }
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            CasoruTap { onTapped: st.iconKey = parent.modelData } // qmllint disable unqualified
                        }
                    }
                }

                SectionLabel { text: "Colour" }
                Row {
                    spacing: 12
                    Repeater {
                        model: st.colorKeys
                        delegate: Item {
                            required property string modelData
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            readonly property bool selected: st.colorKey === modelData // qmllint disable unqualified
                            objectName: "colour:" + modelData
                            width: 40
                            height: 40
                            Accessible.role: Accessible.Button
                            Accessible.name: "Colour " + modelData
                            Accessible.checkable: true
                            Accessible.checked: selected
                            Rectangle {
                                anchors.fill: parent
                                radius: 20
                                color: "transparent"
                                border.width: parent.selected ? 2 : 0
                                border.color: Ko.text
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 32
                                height: 32
                                radius: 16
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                color: root.tone(parent.modelData) // qmllint disable unqualified
                            }
                            Glyph {
                                anchors.centerIn: parent
                                visible: parent.selected
                                text: "check"
                                size: 18
                                color: "white"
                            }
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            CasoruTap { onTapped: st.colorKey = parent.modelData } // qmllint disable unqualified
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: accessRow.implicitHeight + 28
                    Rectangle {
                        anchors.fill: parent
                        radius: Ko.s.cardRadius
                        color: Ko.surface
                        border.width: Ko.s.borderWidth
                        border.color: Ko.border
                    }
                    Row {
                        id: accessRow
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        spacing: 12
                        Glyph { text: "accessibility_new"; color: Ko.primary; anchors.verticalCenter: parent.verticalCenter }
                        Column {
                            width: parent.width - 34 - 12 - accessSwitch.width - 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                text: "Accessibility mode"
                                textFormat: Text.PlainText
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                text: "Show this shortcut as a large, high-contrast one-click button."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                        CasoruSwitch {
                            id: accessSwitch
                            objectName: "accessibleSwitch"
                            anchors.verticalCenter: parent.verticalCenter
                            value: st.accessible
                            Accessible.name: "Accessibility mode"
                            changeAction: function (on) { st.accessible = on }
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: 40
                    SectionLabel { text: "Actions"; anchors.verticalCenter: parent.verticalCenter }
                    Item {
                        objectName: "addAction"
                        anchors.right: parent.right
                        width: addRow.implicitWidth + 20
                        height: 40
                        Accessible.role: Accessible.Button
                        Accessible.name: "Add an action"
                        Rectangle {
                            anchors.fill: parent
                            radius: 20
                            color: addHover.hovered ? Ko.alpha(Ko.primary, 0.08) : "transparent"
                        }
                        Row {
                            id: addRow
                            anchors.centerIn: parent
                            spacing: 6
                            Glyph { text: "add"; size: 20; color: Ko.primary; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Add action"
                                textFormat: Text.PlainText
                                color: Ko.primary
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                            }
                        }
                        HoverHandler { id: addHover }
                        CasoruTap { onTapped: root.addAction() }
                    }
                }

                Text {
                    objectName: "noActions"
                    visible: st.actions.length === 0
                    width: parent.width
                    text: "Add at least one action. Add several to build a scene that runs them in order."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }

                Repeater {
                    model: st.actions
                    delegate: Item {
                        id: actionTile
                        required property var modelData
                        required property int index
                        objectName: "action:" + index
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: page.width // qmllint disable unqualified
                        height: 64
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.a11y
                        Rectangle {
                            anchors.fill: parent
                            radius: Ko.s.cardRadius
                            color: Ko.surface
                            border.width: Ko.s.borderWidth
                            border.color: Ko.border
                        }
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        CasoruTap { onTapped: root.editAction(actionTile.index) } // qmllint disable unqualified
                        Row {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 28 - 44
                            spacing: 12
                            Glyph { text: actionTile.modelData.icon; color: Ko.primary; anchors.verticalCenter: parent.verticalCenter }
                            Column {
                                width: parent.width - 34
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width
                                    text: actionTile.modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "actionSummary"
                                    width: parent.width
                                    text: actionTile.modelData.summary
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                        }
                        Item {
                            objectName: "removeAction:" + actionTile.index
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            height: 40
                            Accessible.role: Accessible.Button
                            Accessible.name: "Remove action"
                            Glyph { anchors.centerIn: parent; text: "delete_outline"; color: Ko.danger }
                            HoverHandler { id: removeHover }
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            CasoruTap { onTapped: st.removeAction(actionTile.index) } // qmllint disable unqualified
                            T.ToolTip.visible: removeHover.hovered
                            T.ToolTip.text: "Remove action"
                            T.ToolTip.delay: 500
                        }
                    }
                }

                Item {
                    id: locationCard
                    objectName: "locationCard"
                    readonly property color tint: st.trackingOn ? Ko.success : Ko.danger
                    visible: st.showLocationCard
                    width: parent.width
                    height: visible ? locationRow.implicitHeight + 28 : 0
                    Rectangle {
                        anchors.fill: parent
                        radius: Ko.s.cardRadius
                        color: Ko.alpha(parent.tint, 0.08)
                        border.width: Ko.s.borderWidth
                        border.color: Ko.alpha(parent.tint, 0.4)
                    }
                    Row {
                        id: locationRow
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        spacing: 12
                        Glyph { text: "share_location"; color: locationCard.tint; anchors.verticalCenter: parent.verticalCenter }
                        Column {
                            width: parent.width - 34 - 12 - manage.width - 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                text: "Location trigger status"
                                textFormat: Text.PlainText
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            Text {
                                objectName: "locationLine"
                                width: parent.width
                                text: st.locationLine
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                        Item {
                            id: manage
                            objectName: "manageLocation"
                            anchors.verticalCenter: parent.verticalCenter
                            width: manageLabel.implicitWidth + 20
                            height: 36
                            Accessible.role: Accessible.Button
                            Accessible.name: "Manage"
                            Text {
                                id: manageLabel
                                anchors.centerIn: parent
                                text: "Manage"
                                textFormat: Text.PlainText
                                color: Ko.primary
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                            }
                            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
                            CasoruTap { onTapped: Navigator.pushScreen("LocationSharingSettingsScreen", {}) } // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }
}
