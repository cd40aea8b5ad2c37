import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The user's timed reminders: the upcoming ones, the past ones on request,
// and a dialog that creates or edits one.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias editor: dialog
    readonly property alias picker: picker
    objectName: "RemindersScreen"

    RemindersScreenState {
        id: st
        autoLoad: true
        onDialogChanged: {
            if (st.dialogOpen && !dialog.opened)
                dialog.open()
            else if (!st.dialogOpen && dialog.visible)
                dialog.close()
        }
    }

    function confirmDelete(id) {
        CasoruDialog.show(root, "Delete reminder", st.deleteQuestion(id), "Delete", function () { st.remove(id) })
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

    component CardButton: Item {
        id: cb
        property string glyph: ""
        property color tint: Ko.text
        property bool spinning: false
        property string tip: ""
        signal activated()
        width: 40
        height: 40
        opacity: enabled ? 1 : 0.45
        Rectangle {
            anchors.fill: parent
            radius: Ko.s.pill || Ko.s.roundIcons ? 20 : Ko.s.controlRadius
            color: cbHover.hovered && cb.enabled ? Ko.alpha(cb.tint, 0.12) : "transparent"
        }
        Glyph { anchors.centerIn: parent; visible: !cb.spinning; text: cb.glyph; color: cb.tint }
        CasoruSpinner { anchors.centerIn: parent; visible: cb.spinning; size: 18; color: cb.tint }
        HoverHandler { id: cbHover }
        CasoruTap { enabled: cb.enabled; onTapped: cb.activated() }
        T.ToolTip.visible: cbHover.hovered && tip !== ""
        T.ToolTip.text: tip
        T.ToolTip.delay: 500
    }

    component ReminderCard: KoSurface {
        id: card
        required property string reminderId
        required property string title
        required property string note
        required property string at
        required property bool processed
        required property bool busy
        objectName: "reminderCard:" + reminderId
        width: parent ? parent.width : 400
        padding: 14
        Row {
            width: card.width - 2 * card.padding
            spacing: 8
            Column {
                width: parent.width - 88 - parent.spacing
                spacing: 4
                Text {
                    objectName: "reminderTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "reminderNote"
                    width: parent.width
                    visible: card.note !== ""
                    text: card.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Text {
                    objectName: "reminderAt"
                    text: card.at
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Text {
                    objectName: "reminderProcessed"
                    visible: card.processed
                    text: "Processed"
                    textFormat: Text.PlainText
                    color: Ko.success
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            CardButton {
                objectName: "reminderEdit"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "edit"
                tip: "Edit"
                enabled: !card.busy
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                onActivated: st.openEdit(card.reminderId) // qmllint disable unqualified
            }
            CardButton {
                objectName: "reminderDelete"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "delete_outline"
                tip: "Delete"
                tint: Ko.danger
                spinning: card.busy
                enabled: !card.busy
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                onActivated: root.confirmDelete(card.reminderId) // qmllint disable unqualified
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Reminders"
        currentRoute: "/dashboard/reminders"
        floatingActionButton: Item {
            objectName: "addReminder"
            width: 56
            height: 56
            Rectangle {
                anchors.fill: parent
                radius: Ko.s.pill || Ko.s.roundIcons ? 28 : Ko.s.cardRadius
                color: fabTap.pressed ? Ko.primaryStrong : Ko.primary
            }
            Glyph { anchors.centerIn: parent; text: "add"; size: 26; color: Ko.onPrimary }
            CasoruTap { id: fabTap; onTapped: st.openNew() }
            HoverHandler { id: fabHover }
            T.ToolTip.visible: fabHover.hovered
            T.ToolTip.text: "New reminder"
            T.ToolTip.delay: 500
        }
        body: Item {
            property Flickable flickable: scroller
            CasoruSpinner {
                objectName: "remindersSpinner"
                anchors.centerIn: parent
                visible: st.loading
                size: 32
            }
            Flickable {
                id: scroller
                objectName: "remindersList"
                anchors.fill: parent
                visible: !st.loading
                clip: true
                contentWidth: width
                contentHeight: lists.implicitHeight + 96
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: lists
                    width: Math.min(scroller.width - 32, 760)
                    x: (scroller.width - width) / 2
                    y: 16
                    spacing: 10
                    Repeater {
                        model: st.upcoming
                        delegate: ReminderCard { }
                    }
                    Text {
                        objectName: "noUpcoming"
                        // qmllint: the C++ side hands this object over as a QObject.
                        visible: st.upcoming.count === 0 // qmllint disable type
                        width: parent.width
                        topPadding: 24
                        bottomPadding: 12
                        horizontalAlignment: Text.AlignHCenter
                        text: "No upcoming reminders"
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                    }
                    CasoruButton {
                        objectName: "loadPast"
                        visible: st.hasPast && !st.showPast
                        label: "Load past reminders"
                        variant: "ghost"
                        expand: true
                        width: parent.width
                        action: function () { st.loadPast() }
                    }
                    Text {
                        objectName: "pastHeading"
                        visible: st.showPast && st.hasPast
                        topPadding: 10
                        text: "Past Reminders"
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.headingFont
                        font.pixelSize: 17
                        font.weight: Font.Bold
                    }
                    Repeater {
                        model: st.past
                        delegate: ReminderCard { }
                    }
                }
            }
        }
    }

    CasoruDateTimePicker {
        id: picker
        onPicked: function (moment) { st.chosenTime = moment }
    }

    T.Popup {
        id: dialog
        objectName: "reminderDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        padding: 22
        width: Math.min(360, (parent ? parent.width : 360) - 32)
        implicitHeight: form.implicitHeight + topPadding + bottomPadding
        onOpened: titleField.forceActiveFocus()
        onClosed: st.closeDialog()
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.cardRadius + 4
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Column {
            // qmllint enable deferred-property-id
            id: form
            spacing: 14
            // Enter saves from anywhere in the form but the note, where it
            // starts a new line.
            Keys.onReturnPressed: st.save()
            Keys.onEnterPressed: st.save()
            Text {
                objectName: "reminderDialogTitle"
                width: parent.width
                text: st.dialogTitle
                textFormat: Text.PlainText
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Ko.text
            }
            CasoruTextField {
                id: titleField
                objectName: "reminderTitleField"
                width: parent.width
                label: "Title"
                text: st.title
                errorText: st.titleError
                changeAction: function (t) { st.title = t }
                submitAction: function () { st.save() }
            }
            CasoruTextField {
                id: noteField
                objectName: "reminderNoteField"
                width: parent.width
                label: "Note"
                text: st.note
                maxLines: 3
                changeAction: function (t) { st.note = t }
            }
            Item {
                width: parent.width
                height: Math.max(whenLabel.implicitHeight, pickButton.height)
                Text {
                    id: whenLabel
                    objectName: "reminderWhen"
                    anchors.left: parent.left
                    anchors.right: pickButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.whenText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                CasoruButton {
                    id: pickButton
                    objectName: "pickDateTime"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Pick date & time"
                    variant: "ghost"
                    size: "sm"
                    action: function () { picker.pick(st.chosenTime) }
                }
            }
            Text {
                objectName: "reminderDialogError"
                visible: st.dialogError !== ""
                width: parent.width
                text: st.dialogError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.danger
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                CasoruButton {
                    objectName: "reminderCancel"
                    label: "Cancel"
                    variant: "ghost"
                    size: "sm"
                    action: function () { st.closeDialog() }
                }
                CasoruButton {
                    objectName: "reminderSave"
                    label: st.confirmLabel
                    size: "sm"
                    loading: st.busy
                    action: function () { st.save() }
                }
            }
        }
    }
}
