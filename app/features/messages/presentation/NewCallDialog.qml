import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// "New Call": every connection, and every contact who is one, with a voice
// and a video call button.
T.Popup {
    id: dialog
    property QtObject screen: null
    readonly property NewConversationDialogState dialogState: ds

    objectName: "NewCallDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 20
    width: Math.min(500, (parent ? parent.width : 500) - 32)
    height: Math.min(600, (parent ? parent.height : 600) - 32)

    NewConversationDialogState {
        id: ds
        onCallRequested: function (person, video) {
            const st = dialog.screen;
            dialog.close();
            if (st)
                st.startCall(person.userId, video);
        }
    }
    Component.onCompleted: ds.setPeopleFrom(dialog.screen)
    // The filter takes the keyboard as the dialog opens.
    onOpened: {
        for (let i = 0; i < filter.children.length; ++i) {
            if (filter.children[i].objectName === "searchInput")
                filter.children[i].forceActiveFocus();
        }
    }

    background: Rectangle {
        color: Ko.surface
        radius: Ko.s.cardRadius + 4
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Item {
        // qmllint enable deferred-property-id
        Text {
            id: title
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: "New Call"
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.headingFont
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        CasoruSearchField {
            id: filter
            objectName: "contactsSearch"
            anchors.top: title.bottom
            anchors.topMargin: 10
            width: parent.width
            hint: "Search contacts"
            changeAction: function (text) {
                ds.query = text;
            }
        }
        PersonPickerList {
            anchors.top: filter.bottom
            anchors.topMargin: 10
            anchors.bottom: parent.bottom
            width: parent.width
            dialogState: ds
            calls: true
        }
    }
}
