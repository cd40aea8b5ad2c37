import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// The user's device groups: create, rename, delete, choose members and
// switch a whole group. In page mode the block scrolls by itself (its host
// reloads it on pull-to-refresh); otherwise it takes its natural height in
// the host's column.
Item {
    id: root
    property bool pageMode: false
    readonly property alias managerState: st
    readonly property Flickable flickable: pageMode ? scroller : null
    readonly property alias nameDialog: nameDialog
    property string optionsGroupId: ""
    property bool assignShown: false
    objectName: "deviceGroupsManager"
    implicitWidth: 600
    implicitHeight: block.implicitHeight

    DeviceGroupsManagerState {
        id: st
        autoLoad: true
        pageMode: root.pageMode
        onAssignChanged: {
            if (st.assignOpen && !root.assignShown) {
                root.assignShown = true
                CasoruBottomSheet.show(root, st.assignTitle, assignSheet).then(function (choice) {
                    root.assignShown = false
                    if (choice === "save")
                        st.saveAssign()
                    else
                        st.cancelAssign()
                })
            }
        }
    }

    function showOptions(groupId) {
        root.optionsGroupId = groupId
        CasoruBottomSheet.show(root, st.groupName(groupId), optionsSheet).then(function (choice) {
            switch (choice) {
            case "Assign devices": st.assignDevices(groupId); break
            case "Turn all on": st.controlAll(groupId, "on"); break
            case "Turn all off": st.controlAll(groupId, "off"); break
            case "Edit name": root.openNameDialog(groupId); break
            case "Delete": root.confirmDelete(groupId); break
            }
        })
    }
    function openNameDialog(groupId) {
        nameDialog.groupId = groupId
        nameDialog.typed = groupId === "" ? "" : st.groupName(groupId)
        nameDialog.open()
    }
    function confirmDelete(groupId) {
        CasoruDialog.show(root, "Delete Group", st.deleteQuestion(groupId), "Delete",
                          function () { st.deleteGroup(groupId) })
    }

    component Glyph: Text {
        property real size: 20
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    component GroupCard: KoSurface {
        id: card
        required property string groupId
        required property string name
        required property string countText
        required property bool busy
        objectName: "groupCard:" + groupId
        width: parent ? parent.width : 400
        padding: 12
        MouseArea {
            objectName: "groupCardTap"
            width: card.width - 2 * card.padding
            height: cardRow.height
            enabled: !card.busy
            cursorShape: Qt.PointingHandCursor
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            onClicked: st.assignDevices(card.groupId) // qmllint disable unqualified
        }
        Row {
            id: cardRow
            width: card.width - 2 * card.padding
            spacing: 12
            Rectangle {
                width: 40
                height: 40
                radius: 20
                anchors.verticalCenter: parent.verticalCenter
                color: Ko.primarySoft
                Glyph { anchors.centerIn: parent; text: "folder"; color: Ko.primary }
            }
            Column {
                width: parent.width - 40 - 40 - 2 * parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "groupName"
                    width: parent.width
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "groupCount"
                    width: parent.width
                    text: card.countText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            Item {
                width: 40
                height: 40
                anchors.verticalCenter: parent.verticalCenter
                CasoruSpinner {
                    objectName: "groupBusy"
                    anchors.centerIn: parent
                    visible: card.busy
                    size: 18
                }
                Item {
                    id: optionsButton
                    objectName: "groupOptions:" + card.groupId
                    anchors.fill: parent
                    visible: !card.busy
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: optionsHover.hovered ? Ko.alpha(Ko.text, 0.08) : "transparent"
                    }
                    Glyph { anchors.centerIn: parent; text: "more_vert" }
                    HoverHandler { id: optionsHover }
                    MouseArea {
                        anchors.fill: parent
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onClicked: root.showOptions(card.groupId) // qmllint disable unqualified
                    }
                    T.ToolTip.visible: optionsHover.hovered
                    T.ToolTip.text: "Group options"
                    T.ToolTip.delay: 500
                }
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "deviceGroupsScroller"
        anchors.fill: parent
        interactive: root.pageMode
        clip: root.pageMode
        contentWidth: width
        contentHeight: block.implicitHeight
        boundsBehavior: Flickable.DragOverBounds

        Column {
            id: block
            width: scroller.width
            spacing: 10

            Item {
                width: parent.width
                height: 44
                Glyph {
                    id: headerIcon
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "folder"
                    color: Ko.primary
                }
                Text {
                    objectName: "deviceGroupsTitle"
                    anchors.left: headerIcon.right
                    anchors.leftMargin: 8
                    anchors.right: addButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Device Groups"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 17
                    font.weight: Font.Bold
                }
                CasoruButton {
                    id: addButton
                    objectName: "addGroup"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Add group"
                    icon: "assets/icons/ui/add.svg"
                    variant: "ghost"
                    size: "sm"
                    action: function () { root.openNameDialog("") }
                }
            }
            Item {
                width: parent.width
                height: 56
                visible: st.loading
                CasoruSpinner {
                    objectName: "groupsSpinner"
                    anchors.centerIn: parent
                    size: 28
                }
            }
            Text {
                objectName: "groupsEmpty"
                // qmllint: the C++ side hands this object over as a QObject.
                visible: !st.loading && st.groups.count === 0 // qmllint disable type
                width: parent.width
                topPadding: 12
                bottomPadding: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "No device groups yet. Click \"Add group\" to organise your devices by room."
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            Column {
                width: parent.width
                spacing: 8
                visible: !st.loading
                Repeater {
                    model: st.groups
                    delegate: GroupCard { }
                }
            }
        }
    }

    Component {
        id: optionsSheet
        Column {
            id: optionsColumn
            property var sheet
            objectName: "groupOptionsSheet"
            spacing: 2
            Repeater {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                model: st.optionsFor(root.optionsGroupId) // qmllint disable unqualified
                delegate: Item {
                    id: optionRow
                    required property string modelData
                    objectName: "groupOption:" + modelData
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    width: optionsColumn.width // qmllint disable unqualified
                    height: 48
                    Rectangle {
                        anchors.fill: parent
                        radius: Ko.s.controlRadius
                        color: optionHover.hovered ? Ko.alpha(Ko.text, 0.06) : "transparent"
                    }
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: optionRow.modelData
                        textFormat: Text.PlainText
                        color: optionRow.modelData === "Delete" ? Ko.danger : Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                    }
                    HoverHandler { id: optionHover }
                    MouseArea {
                        anchors.fill: parent
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onClicked: optionsColumn.sheet.finish(optionRow.modelData) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    Component {
        id: assignSheet
        Column {
            id: assignColumn
            property var sheet
            objectName: "assignSheet"
            spacing: 4
            Text {
                objectName: "assignCount"
                width: parent.width
                horizontalAlignment: Text.AlignRight
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: st.selectedText // qmllint disable unqualified
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            Flickable {
                width: parent.width
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                height: Math.min(contentHeight, (root.Window.height > 0 ? root.Window.height : 720) * 0.6) // qmllint disable unqualified
                contentHeight: rows.implicitHeight
                clip: true
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        model: st.assignOptions // qmllint disable unqualified
                        delegate: Item {
                            id: option
                            required property string optionId
                            required property string label
                            required property string kind
                            required property bool checked
                            objectName: "assignRow:" + optionId
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            width: rows.width // qmllint disable unqualified
                            height: 48
                            Rectangle {
                                id: box
                                width: 20
                                height: 20
                                anchors.left: parent.left
                                anchors.leftMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                radius: 4
                                color: option.checked ? Ko.primary : "transparent"
                                border.color: option.checked ? Ko.primary : Ko.borderStrong
                                border.width: 1.5
                                Glyph {
                                    anchors.centerIn: parent
                                    visible: option.checked
                                    text: "check"
                                    size: 16
                                    color: Ko.onPrimary
                                }
                            }
                            Column {
                                anchors.left: box.right
                                anchors.leftMargin: 12
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width
                                    text: option.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 14
                                }
                                Text {
                                    objectName: "assignKind"
                                    width: parent.width
                                    text: option.kind
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                onClicked: st.toggleSelected(option.optionId) // qmllint disable unqualified
                            }
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Ko.border }
            Item { width: 1; height: 6 }
            Row {
                width: parent.width
                spacing: 10
                CasoruButton {
                    objectName: "assignCancel"
                    width: (parent.width - parent.spacing) / 2
                    label: "Cancel"
                    variant: "ghost"
                    action: function () { assignColumn.sheet.finish("cancel") }
                }
                CasoruButton {
                    objectName: "assignSave"
                    width: (parent.width - parent.spacing) / 2
                    label: "Save"
                    action: function () { assignColumn.sheet.finish("save") }
                }
            }
        }
    }

    // "New Group" and "Edit Group": one name field.
    T.Popup {
        id: nameDialog
        property string groupId: ""
        property string typed: ""
        readonly property bool editing: groupId !== ""
        objectName: "groupNameDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        padding: 22
        width: Math.min(380, (parent ? parent.width : 380) - 32)
        implicitHeight: nameForm.implicitHeight + topPadding + bottomPadding
        onOpened: nameField.forceActiveFocus()
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.cardRadius + 4
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        function confirm() {
            const text = nameDialog.typed
            const id = nameDialog.groupId
            nameDialog.close()
            if (id === "")
                st.createGroup(text)
            else
                st.renameGroup(id, text)
        }
        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Column {
            // qmllint enable deferred-property-id
            id: nameForm
            spacing: 16
            Text {
                objectName: "groupNameDialogTitle"
                width: parent.width
                text: nameDialog.editing ? "Edit Group" : "New Group"
                textFormat: Text.PlainText
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Ko.text
            }
            CasoruTextField {
                id: nameField
                objectName: "groupNameField"
                width: parent.width
                label: "Group name"
                hint: "e.g. Living Room"
                text: nameDialog.typed
                changeAction: function (t) { nameDialog.typed = t }
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                CasoruButton {
                    objectName: "groupNameCancel"
                    label: "Cancel"
                    variant: "ghost"
                    size: "sm"
                    action: function () { nameDialog.close() }
                }
                CasoruButton {
                    objectName: "groupNameConfirm"
                    label: nameDialog.editing ? "Save" : "Create"
                    size: "sm"
                    action: function () { nameDialog.confirm() }
                }
            }
        }
    }
}
