import QtQuick
import Casoru.Ui

// One rule of a rule list: its name and a remove button.
KoSurface {
    id: row
    required property int index
    required property string ruleId
    required property string name
    property var listState: null
    objectName: "ruleRow:" + index
    width: parent ? parent.width : 0

    Item {
        height: 44
        width: row.width - 2 * row.padding
        Text {
            objectName: "ruleRowName"
            anchors.left: parent.left
            anchors.right: removeButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.name !== "" ? row.name : "Untitled rule"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.name !== "" ? Ko.text : Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 15
        }
        CasoruButton {
            id: removeButton
            objectName: "removeRule"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            label: "Remove"
            icon: "assets/icons/ui/delete.svg"
            variant: "ghost"
            size: "sm"
            action: function () {
                row.listState.removeRule(row.ruleId);
            }
        }
    }
}
