import QtQuick
import Casoru.Ui
import Casoru.Features

// The user's connected people to choose one from; picked(userId, email)
// reports the choice. People without a user id are not offered.
Column {
    id: root
    property string selectedUserId: ""
    readonly property alias pickerState: st
    signal picked(string userId, string email)
    objectName: "connectedUserPicker"
    spacing: 8

    ConnectedUserPickerState {
        id: st
        autoLoad: true
        onPicked: function (userId, email) {
            root.selectedUserId = userId
            root.picked(userId, email)
        }
    }

    Text {
        width: parent.width
        text: "Choose a person"
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }
    CasoruSpinner {
        visible: st.loading
        size: 22
    }
    Text {
        objectName: "pickerEmpty"
        width: parent.width
        visible: !st.loading && st.connections.count === 0
        text: "No connected people yet."
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }
    Flow {
        width: parent.width
        spacing: 8
        Repeater {
            model: st.connections
            delegate: Rectangle {
                id: chip
                required property string userId
                required property string email
                required property string name
                required property int index
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                readonly property bool chosen: chip.userId === root.selectedUserId // qmllint disable unqualified
                objectName: "pickPerson:" + index
                width: chipRow.implicitWidth + 24
                height: 36
                radius: 18
                color: chosen ? Ko.alpha(Ko.primary, 0.18) : Ko.surfaceAlt
                border.color: chosen ? Ko.primary : Ko.border
                border.width: Ko.s.borderWidth
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    CasoruIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/person.svg"
                        size: 18
                        color: chip.chosen ? Ko.primary : Ko.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.name
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                }
                CasoruTap {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    onTapped: st.pick(chip.index) // qmllint disable unqualified
                }
            }
        }
    }
}
