import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets

// A small dialog over the window: a title, an optional line of text or
// rows of facts, and its choices as buttons. A choice closes it and reports
// its value; Escape, a press outside or a choice without a value report
// nothing.
T.Popup {
    id: dialog
    property string title: ""
    property string text: ""
    // [{label, value, danger}] in the order shown; a null value only closes.
    property var options: []
    // [{icon, label, value, tint}]: facts shown above the choices.
    property var rows: []
    signal answered(var value)

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 22
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    function choose(value) {
        dialog.close()
        if (value !== null && value !== undefined)
            dialog.answered(value)
    }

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
        id: column
        spacing: 12
        Text {
            objectName: "choiceTitle"
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Ko.text
        }
        Text {
            objectName: "choiceText"
            visible: dialog.text !== ""
            width: parent.width
            text: dialog.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.textMuted
        }
        Repeater {
            model: dialog.rows
            delegate: Row {
                id: fact
                required property var modelData
                objectName: "infoRow-" + modelData.label
                spacing: 12
                MaterialIcon {
                    name: fact.modelData.icon
                    size: 20
                    color: fact.modelData.tint === "read" ? "#4FC3F7"
                                                          : fact.modelData.tint === "delivered" ? Ko.success : Ko.textMuted
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    Text {
                        text: fact.modelData.label
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        color: Ko.textMuted
                    }
                    Text {
                        objectName: "infoValue"
                        text: fact.modelData.value
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        color: Ko.text
                    }
                }
            }
        }
        Flow {
            width: parent.width
            layoutDirection: Qt.RightToLeft
            spacing: 8
            Repeater {
                // Shown right to left: the last choice sits leftmost.
                model: dialog.options
                delegate: CasoruButton {
                    required property var modelData
                    objectName: "choice-" + modelData.label
                    label: modelData.label
                    variant: modelData.danger ? "danger" : (modelData.value === null ? "ghost" : "secondary")
                    size: "sm"
                    action: function () { dialog.choose(modelData.value) }
                }
            }
        }
    }
}
