pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as C
import Casoru.Ui
import Casoru.Features
// Who joins the call: the connections not in it yet, each with a box to
// tick; "Add (N)" hands the ticked people over in the order ticked, any
// other close hands over nothing.
CallSheet {
    id: sheet
    // [{userId, name}] as the call console offers them.
    property var candidates: []
    property var picked: []

    signal peoplePicked(var userIds)

    objectName: "addPeopleSheet"
    onClosed: sheet.destroy()

    function toggle(userId: string) {
        const next = sheet.picked.slice();
        const at = next.indexOf(userId);
        if (at < 0)
            next.push(userId);
        else
            next.splice(at, 1);
        sheet.picked = next;
    }

    Item {
        width: parent ? parent.width : 320
        height: 48
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Add people"
            color: sheet.ink
            font.family: Ko.bodyFont
            font.pixelSize: 18
            font.bold: true
        }
        Rectangle {
            objectName: "addPeopleConfirm"
            readonly property bool enabledNow: sheet.picked.length > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: addLabel.implicitWidth + 24
            height: 34
            radius: 17
            color: enabledNow ? sheet.accent : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: addLabel.text
            Text {
                id: addLabel
                objectName: "addPeopleConfirmLabel"
                anchors.centerIn: parent
                text: "Add (" + sheet.picked.length + ")"
                color: parent.enabledNow ? "#0b0d10" : sheet.inkMuted
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.bold: parent.enabledNow
            }
            MouseArea {
                anchors.fill: parent
                enabled: parent.enabledNow
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    sheet.peoplePicked(sheet.picked.slice());
                    sheet.close();
                }
            }
        }
    }
    Text {
        objectName: "addPeopleEmpty"
        visible: sheet.candidates.length === 0
        width: parent ? parent.width : 320
        height: 64
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        text: "No more connections to add"
        color: sheet.inkMuted
        font.family: Ko.bodyFont
        font.pixelSize: 15
    }
    Repeater {
        model: sheet.candidates
        delegate: Item {
            id: row
            required property var modelData
            readonly property string userId: modelData.userId
            readonly property string name: modelData.name
            readonly property bool checked: sheet.picked.indexOf(row.userId) >= 0
            objectName: "addPeopleRow_" + row.userId
            width: parent ? parent.width : 320
            height: 56
            Rectangle {
                id: face
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 38
                height: 38
                radius: 19
                color: "#2a3038"
                Text {
                    anchors.centerIn: parent
                    text: row.name.length > 0 ? row.name.charAt(0).toUpperCase() : "?"
                    color: sheet.ink
                    font.family: Ko.bodyFont
                    font.pixelSize: 16
                    font.bold: true
                }
            }
            Text {
                anchors.left: face.right
                anchors.leftMargin: 14
                anchors.right: box.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: sheet.ink
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }
            C.CheckBox {
                id: box
                objectName: "addPeopleCheck"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: row.checked
                onToggled: sheet.toggle(row.userId)
            }
            MouseArea {
                anchors.fill: parent
                anchors.rightMargin: box.width
                onClicked: sheet.toggle(row.userId)
            }
        }
    }
}
