import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The user's address book: one row per contact with edit and delete, an add
// button that offers a new contact or a connection request, the contact
// dialog and the connection sheet.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias choices: choiceDialog
    readonly property alias editor: contactDialog
    readonly property alias connectionSheet: sheet
    objectName: "ContactsScreen"

    ContactsScreenState {
        id: st
        autoLoad: true
        onDialogChanged: {
            if (st.dialogOpen && !contactDialog.opened)
                contactDialog.open()
            else if (!st.dialogOpen && contactDialog.visible)
                contactDialog.close()
        }
        onSheetChanged: {
            if (st.sheetOpen && !sheet.opened)
                sheet.open()
            else if (!st.sheetOpen && sheet.visible)
                sheet.close()
        }
    }

    function confirmDelete(row) {
        CasoruDialog.show(root, "Delete Contact", st.deleteQuestion(row), "Delete", function () { st.remove(row) })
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

    component RowButton: Item {
        id: rb
        property string glyph: ""
        property color tint: Ko.text
        property string tip: ""
        signal activated()
        width: 40
        height: 40
        Rectangle {
            anchors.fill: parent
            radius: Ko.s.pill || Ko.s.roundIcons ? 20 : Ko.s.controlRadius
            color: rbHover.hovered ? Ko.alpha(rb.tint, 0.12) : "transparent"
        }
        Glyph { anchors.centerIn: parent; text: rb.glyph; color: rb.tint }
        HoverHandler { id: rbHover }
        TapHandler { onTapped: rb.activated() }
        T.ToolTip.visible: rbHover.hovered && tip !== ""
        T.ToolTip.text: tip
        T.ToolTip.delay: 500
    }

    component ContactRow: Item {
        id: cr
        required property int row
        required property string contactId
        required property string name
        required property string details
        objectName: "contactRow:" + row
        width: parent ? parent.width : 400
        height: Math.max(64, texts.implicitHeight + 20)
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: buttons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "contactName"
                width: parent.width
                text: cr.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "contactDetails"
                width: parent.width
                text: cr.details
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            RowButton {
                objectName: "contactEdit"
                glyph: "edit"
                tip: "Edit"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                onActivated: st.openEdit(cr.row) // qmllint disable unqualified
            }
            RowButton {
                objectName: "contactDelete"
                glyph: "delete_outline"
                tint: Ko.danger
                tip: "Delete"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                onActivated: root.confirmDelete(cr.row) // qmllint disable unqualified
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Ko.border
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Contacts"
        currentRoute: "/dashboard/contacts"
        floatingActionButton: Item {
            objectName: "addContact"
            visible: !st.showSpinner
            width: 56
            height: 56
            Rectangle {
                anchors.fill: parent
                radius: Ko.s.pill || Ko.s.roundIcons ? 28 : Ko.s.cardRadius
                color: fabTap.pressed ? Ko.primaryStrong : Ko.primary
            }
            Glyph { anchors.centerIn: parent; text: "add"; size: 26; color: Ko.onPrimary }
            TapHandler { id: fabTap; onTapped: choiceDialog.open() }
            HoverHandler { id: fabHover }
            T.ToolTip.visible: fabHover.hovered
            T.ToolTip.text: "Add to contacts"
            T.ToolTip.delay: 500
        }
        body: Item {
            property Flickable flickable: scroller
            CasoruSpinner {
                objectName: "contactsSpinner"
                anchors.centerIn: parent
                visible: st.showSpinner
                size: 32
            }
            Flickable {
                id: scroller
                objectName: "contactsList"
                anchors.fill: parent
                visible: !st.showSpinner
                clip: true
                contentWidth: width
                contentHeight: list.implicitHeight + 96
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: list
                    width: Math.min(scroller.width - 32, 760)
                    x: (scroller.width - width) / 2
                    y: 8
                    Repeater {
                        model: st.contacts
                        delegate: ContactRow { }
                    }
                }
            }
        }
    }

    component Choice: Item {
        id: ch
        property string glyph: ""
        property string label: ""
        signal chosen()
        width: parent ? parent.width : 280
        height: 52
        Rectangle {
            anchors.fill: parent
            radius: Ko.s.controlRadius
            color: chHover.hovered ? Ko.alpha(Ko.primary, 0.10) : "transparent"
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            Glyph { text: ch.glyph; size: 22; color: Ko.primary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: ch.label
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }
        }
        HoverHandler { id: chHover }
        TapHandler { onTapped: ch.chosen() }
    }

    component DialogFrame: T.Popup {
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        padding: 22
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.cardRadius + 4
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    }

    DialogFrame {
        id: choiceDialog
        objectName: "addChoiceDialog"
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        width: Math.min(340, (parent ? parent.width : 340) - 32)
        implicitHeight: choiceColumn.implicitHeight + topPadding + bottomPadding
        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Column {
            // qmllint enable deferred-property-id
            id: choiceColumn
            spacing: 6
            Text {
                objectName: "addChoiceTitle"
                width: parent.width
                bottomPadding: 8
                text: "Add to contacts"
                textFormat: Text.PlainText
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Ko.text
            }
            Choice {
                objectName: "choiceContact"
                glyph: "person_add"
                label: "Add contact"
                onChosen: { choiceDialog.close(); st.openNewContact() }
            }
            Choice {
                objectName: "choiceConnection"
                glyph: "group_add"
                label: "Add connection"
                onChosen: { choiceDialog.close(); st.openSheet() }
            }
        }
    }

    DialogFrame {
        id: contactDialog
        objectName: "contactDialog"
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        width: Math.min(380, (parent ? parent.width : 380) - 32)
        implicitHeight: form.implicitHeight + topPadding + bottomPadding
        onOpened: nameField.forceActiveFocus()
        onClosed: st.closeDialog()
        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Column {
            // qmllint enable deferred-property-id
            id: form
            spacing: 14
            Text {
                objectName: "contactDialogTitle"
                width: parent.width
                text: st.dialogTitle
                textFormat: Text.PlainText
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Ko.text
            }
            CasoruTextField {
                id: nameField
                objectName: "contactNameField"
                width: parent.width
                label: "Name"
                text: st.name
                changeAction: function (t) { st.name = t }
            }
            CasoruTextField {
                objectName: "contactEmailField"
                width: parent.width
                label: "Email"
                keyboardType: "email"
                text: st.email
                changeAction: function (t) { st.email = t }
            }
            CasoruTextField {
                objectName: "contactPhoneField"
                width: parent.width
                label: "Phone"
                keyboardType: "phone"
                text: st.phone
                changeAction: function (t) { st.phone = t }
                submitAction: function () { st.saveDialog() }
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                CasoruButton {
                    objectName: "contactCancel"
                    label: "Cancel"
                    variant: "ghost"
                    size: "sm"
                    action: function () { st.closeDialog() }
                }
                CasoruButton {
                    objectName: "contactSave"
                    label: "Save"
                    size: "sm"
                    action: function () { st.saveDialog() }
                }
            }
        }
    }

    CasoruBottomSheetPopup {
        id: sheet
        objectName: "connectionSheet"
        title: "Add a connection"
        onOpened: {
            const field = root.findChildByName(sheet.contentItem, "connectionSearchField")
            if (field)
                field.editor.forceActiveFocus()
        }
        onClosed: st.closeSheet()
        builder: Component {
            Column {
                id: sheetBody
                property var sheet
                spacing: 12
                CasoruTextField {
                    objectName: "connectionSearchField"
                    width: parent.width
                    label: "Search by email or phone"
                    prefixIcon: "assets/icons/ui/search.svg"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.searchText // qmllint disable unqualified
                    changeAction: function (t) { st.searchText = t }
                    submitAction: function () { st.submitSearch() }
                }
                CasoruButton {
                    objectName: "connectionSearch"
                    width: parent.width
                    expand: true
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    label: st.searchLabel // qmllint disable unqualified
                    icon: "assets/icons/ui/search.svg"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    action: st.canSearch ? function () { st.search() } : null // qmllint disable unqualified
                }
                CasoruSpinner {
                    objectName: "connectionSearching"
                    anchors.horizontalCenter: parent.horizontalCenter
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.searching // qmllint disable unqualified
                    size: 28
                }
                Text {
                    objectName: "connectionNoResults"
                    width: parent.width
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.noResults // qmllint disable unqualified
                    horizontalAlignment: Text.AlignHCenter
                    text: "No users found."
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                Flickable {
                    objectName: "connectionResults"
                    width: parent.width
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.results.count > 0 // qmllint disable unqualified
                    height: Math.min(300, hitColumn.implicitHeight)
                    contentWidth: width
                    contentHeight: hitColumn.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Column {
                        id: hitColumn
                        width: parent.width
                        spacing: 8
                        Repeater {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            model: st.results // qmllint disable unqualified
                            delegate: Item {
                                id: hit
                                required property int row
                                required property string name
                                required property string initial
                                required property string email
                                required property string phone
                                required property string relation
                                required property bool hasEmail
                                objectName: "connectionHit:" + row
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                width: hitColumn.width // qmllint disable unqualified
                                height: 56
                                CasoruAvatar {
                                    id: avatar
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 40
                                    initials: hit.initial
                                }
                                Column {
                                    anchors.left: avatar.right
                                    anchors.leftMargin: 12
                                    anchors.right: connect.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        objectName: "hitName"
                                        width: parent.width
                                        text: hit.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 15
                                        font.weight: Font.Bold
                                    }
                                    Row {
                                        width: parent.width
                                        spacing: 8
                                        clip: true
                                        Text {
                                            visible: hit.email !== ""
                                            text: hit.email
                                            textFormat: Text.PlainText
                                            color: Ko.textMuted
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 12
                                        }
                                        Text {
                                            visible: hit.phone !== ""
                                            text: hit.phone
                                            textFormat: Text.PlainText
                                            color: Ko.textMuted
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 12
                                        }
                                        Text {
                                            objectName: "hitRelation"
                                            text: hit.relation
                                            textFormat: Text.PlainText
                                            color: Ko.textMuted
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 12
                                        }
                                    }
                                }
                                CasoruButton {
                                    id: connect
                                    objectName: "hitConnect"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: "Connect"
                                    variant: "ghost"
                                    size: "sm"
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    action: hit.hasEmail && !st.requesting ? function () { st.requestConnection(hit.row) } : null // qmllint disable unqualified
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    function findChildByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChildByName(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
}
