import QtQuick
import Casoru.Ui

// The body of the detector and temperature rule screens: the header (the
// chosen device, or a picker), "Enable rules" and "Save"; the error line;
// the rules; "Add Rule" and "Delete All".
Item {
    id: body
    property var listState: null
    // The chosen device's icon (a Material Icons name).
    property string headerGlyph: "warning"
    property Component ruleDelegate: null
    readonly property Flickable flickable: scroller
    objectName: "ruleListBody"

    function confirmDeleteAll() {
        CasoruDialog.show(body, "Delete all rules?", "This will remove all rules and cannot be undone.", "Delete", function () {
                body.listState.deleteAllRules();
            });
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

    Flickable {
        id: scroller
        objectName: "ruleListScroller"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.DragOverBounds

        Column {
            id: content
            width: Math.min(scroller.width - 32, 760)
            x: (scroller.width - width) / 2
            y: 16
            spacing: 12

            Item {
                id: topRow
                width: parent.width
                height: Math.max(56, picker.visible ? picker.implicitHeight : 0)

                Row {
                    id: chosenHeader
                    objectName: "ruleDeviceHeader"
                    visible: body.listState !== null && body.listState.deviceChosen
                    anchors.left: parent.left
                    anchors.right: controls.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Glyph {
                        anchors.verticalCenter: parent.verticalCenter
                        text: body.headerGlyph
                        size: 22
                        color: Ko.warning
                    }
                    Text {
                        objectName: "ruleDeviceName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: chosenHeader.width - 30
                        text: body.listState ? body.listState.headerName : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.text
                        font.family: Ko.headingFont
                        font.pixelSize: 17
                        font.weight: Font.Bold
                    }
                }

                CasoruDropdown {
                    id: picker
                    objectName: "ruleDevicePicker"
                    visible: body.listState !== null && !body.listState.deviceChosen
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(280, controls.x - 12)
                    label: body.listState ? body.listState.pickerLabel : ""
                    items: body.listState ? body.listState.devices : []
                    itemLabel: function (item) {
                        return item.name !== "" ? item.name : item.id;
                    }
                    changeAction: function (item) {
                        body.listState.pickDevice(item.id);
                    }
                }

                Row {
                    id: controls
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Enable rules"
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    CasoruSwitch {
                        objectName: "enableRulesSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        value: body.listState ? body.listState.listEnabled : true
                        changeAction: function (on) {
                            body.listState.listEnabled = on;
                        }
                    }
                    CasoruButton {
                        objectName: "saveRules"
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Save"
                        icon: "assets/icons/ui/save.svg"
                        size: "sm"
                        loading: body.listState !== null && body.listState.saving
                        action: body.listState && body.listState.canSave ? function () {
                            body.listState.save();
                        } : null
                    }
                }
            }

            Text {
                objectName: "ruleListError"
                visible: text !== ""
                width: parent.width
                text: body.listState ? body.listState.error : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.danger
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }

            Row {
                objectName: "unsentOffer"
                visible: body.listState !== null && body.listState.unsentOffered
                width: parent.width
                spacing: 10
                Text {
                    objectName: "unsentOfferText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - restoreUnsent.width - discardUnsent.width - 20
                    text: "Your last changes did not reach the server. The saved rules are shown."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.warning
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                CasoruButton {
                    id: restoreUnsent
                    objectName: "restoreUnsent"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Restore my changes"
                    size: "sm"
                    action: function () {
                        body.listState.restoreUnsent();
                    }
                }
                CasoruButton {
                    id: discardUnsent
                    objectName: "discardUnsent"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Discard"
                    variant: "secondary"
                    size: "sm"
                    action: function () {
                        body.listState.discardUnsent();
                    }
                }
            }

            Text {
                objectName: "ruleListEmpty"
                visible: body.listState !== null && body.listState.ruleCount === 0
                width: parent.width
                topPadding: 8
                bottomPadding: 8
                text: body.listState ? body.listState.emptyText : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }

            Column {
                width: parent.width
                spacing: 10
                Repeater {
                    model: body.listState ? body.listState.rules : null
                    delegate: body.ruleDelegate
                }
            }

            Row {
                spacing: 10
                CasoruButton {
                    objectName: "addRule"
                    label: "Add Rule"
                    icon: "assets/icons/ui/add.svg"
                    size: "sm"
                    action: body.listState && body.listState.deviceChosen ? function () {
                        body.listState.addRule();
                    } : null
                }
                CasoruButton {
                    objectName: "deleteAllRules"
                    label: "Delete All"
                    icon: "assets/icons/ui/delete.svg"
                    variant: "danger"
                    size: "sm"
                    action: body.listState && body.listState.ruleCount > 0 ? function () {
                        body.confirmDeleteAll();
                    } : null
                }
            }
        }
    }
}
