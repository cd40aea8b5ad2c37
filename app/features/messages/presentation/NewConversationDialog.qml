pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// "New Message": pick a connection (or a contact who is one) to open the
// chat with; the person-add button opens a search of the service's users
// to send a connection request.
T.Popup {
    id: dialog
    property QtObject screen: null
    readonly property NewConversationDialogState dialogState: ds

    objectName: "NewConversationDialog"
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
        onSelected: function (person) {
            const st = dialog.screen;
            dialog.close();
            if (st)
                st.startConversationWith(person);
        }
        onCloseRequested: dialog.close()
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
        Item {
            id: titleRow
            width: parent.width
            height: 40
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "New Message"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            ToolButton {
                objectName: "connectionRequestToggle"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                ToolTip.visible: hovered
                ToolTip.text: "Send connection request"
                ToolTip.delay: 500
                contentItem: Item {
                    CasoruIcon {
                        anchors.centerIn: parent
                        source: ds.showConnectionSearch ? "assets/icons/ui/close.svg" : "assets/icons/ui/person_add.svg"
                        size: 22
                        color: Ko.text
                    }
                }
                onClicked: ds.toggleConnectionSearch()
            }
        }
        Column {
            id: requestPanel
            objectName: "connectionRequestPanel"
            anchors.top: titleRow.bottom
            anchors.topMargin: visible ? 8 : 0
            width: parent.width
            visible: ds.showConnectionSearch
            height: visible ? implicitHeight : 0
            spacing: 8
            CasoruTextField {
                objectName: "userSearchField"
                width: parent.width
                label: "Search by email or phone"
                text: ds.searchText
                changeAction: function (text) {
                    ds.searchText = text;
                }
                submitAction: function () {
                    ds.runConnectionSearch();
                }
            }
            CasoruButton {
                objectName: "userSearchButton"
                width: parent.width
                expand: true
                icon: "assets/icons/ui/search.svg"
                label: ds.searching ? "Searching…" : "Search"
                variant: "primary"
                size: "sm"
                action: ds.canSearch ? function () {
                    ds.runConnectionSearch();
                } : null
            }
            CasoruSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 22
                visible: ds.searching
            }
            Text {
                objectName: "noUsersFound"
                visible: !ds.searching && ds.hasSearched && ds.searchResults.length === 0
                text: "No users found."
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            ListView {
                objectName: "userSearchResults"
                width: parent.width
                visible: !ds.searching && ds.searchResults.length > 0
                height: visible ? Math.min(240, contentHeight) : 0
                clip: true
                spacing: 4
                model: ds.searchResults
                delegate: Rectangle {
                    id: result
                    required property var modelData
                    required property int index
                    objectName: "userResult:" + index
                    width: ListView.view.width
                    height: 60
                    radius: Ko.s.cardRadius
                    color: Ko.surfaceAlt
                    CasoruAvatar {
                        id: resultAvatar
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        size: 40
                        initials: result.modelData.initial
                    }
                    Column {
                        anchors.left: resultAvatar.right
                        anchors.leftMargin: 10
                        anchors.right: connect.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: result.modelData.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            text: [result.modelData.email, result.modelData.phone, result.modelData.status].filter(function (s) {
                                    return s !== "";
                                }).join("  ")
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 12
                        }
                    }
                    CasoruButton {
                        id: connect
                        objectName: "connectButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Connect"
                        variant: "ghost"
                        size: "sm"
                        action: !ds.sendingRequest && result.modelData.canConnect ? function () {
                            ds.sendConnectionRequestAt(result.index);
                        } : null
                    }
                }
            }
        }
        CasoruSearchField {
            id: filter
            objectName: "contactsSearch"
            anchors.top: requestPanel.bottom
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
            calls: false
        }
    }
}
