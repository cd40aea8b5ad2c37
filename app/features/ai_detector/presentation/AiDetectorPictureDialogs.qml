import QtQuick
import Casoru.Ui
import Casoru.Features

// The questions the AI detector's Pictures tab asks for its state: a
// confirmation, "Update Label & Type" and where a new picture comes from.
// Each opens on the state's request and hands the answer back to it.
Item {
    id: dialogs
    required property AiDetectorScreenState screenState
    readonly property alias confirmDialog: confirmDialog
    readonly property alias labelDialog: labelDialog
    readonly property alias sourceSheet: sourceSheet

    // Questions of the state: a confirmation.
    CasoruDialogPopup {
        id: confirmDialog
        objectName: "pictureConfirmDialog"
        confirmVariant: "danger"
        Component.onCompleted: confirmDialog.onConfirm = function () { dialogs.screenState.answerConfirm(true) }
        onClosed: dialogs.screenState.answerConfirm(false)
    }

    // "Update Label & Type".
    CasoruDialogPopup {
        id: labelDialog
        objectName: "labelUpdateDialog"
        property string key: ""
        property string typed: ""
        property string chosenType: "face"
        property bool typeLocked: false
        title: "Update Label & Type"
        confirmLabel: "Save"
        confirmVariant: "primary"
        content: Component {
            Column {
                spacing: 12
                width: 360
                CasoruTextField {
                    objectName: "updateLabelField"
                    width: parent.width
                    label: "Label"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: labelDialog.typed // qmllint disable unqualified
                    changeAction: function (t) {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        labelDialog.typed = t // qmllint disable unqualified
                    }
                }
                CasoruDropdown {
                    objectName: "updateTypeField"
                    width: parent.width
                    label: "Type"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    enabled: !labelDialog.typeLocked // qmllint disable unqualified
                    opacity: enabled ? 1 : 0.5
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    items: dialogs.screenState.typeItems // qmllint disable unqualified
                    value: {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        const list = dialogs.screenState.typeItems // qmllint disable unqualified
                        for (let i = 0; i < list.length; ++i) {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            if (list[i].value === labelDialog.chosenType) // qmllint disable unqualified
                                return list[i]
                        }
                        return null
                    }
                    itemLabel: function (item) { return item.text }
                    changeAction: function (item) {
                        // A choice without value keeps the type.
                        if (item && item.value)
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            labelDialog.chosenType = item.value // qmllint disable unqualified
                    }
                }
            }
        }
        Component.onCompleted: labelDialog.onConfirm = function () {
            dialogs.screenState.updateLabelAndType(labelDialog.key, labelDialog.typed, labelDialog.chosenType)
        }
    }

    // Where a new picture comes from.
    CasoruBottomSheetPopup {
        id: sourceSheet
        objectName: "pictureSourceSheet"
        property string chosen: "cancel"
        onAboutToShow: sourceSheet.chosen = "cancel"
        onClosed: dialogs.screenState.answerSource(sourceSheet.chosen)
        builder: Component {
            Column {
                id: sheetBody
                property var sheet
                spacing: 4
                width: parent ? parent.width : 400
                Repeater {
                    model: [{entry: "gallery", label: "Choose from Gallery", icon: "assets/icons/ui/image.svg"},
                            {entry: "camera", label: "Take Photo", icon: "assets/icons/ui/photo_camera.svg"}]
                    delegate: CasoruButton {
                        id: sourceButton
                        required property var modelData
                        objectName: "pictureSource:" + modelData.entry
                        // qmllint: an id of this file read in a delegate the view builds, which this qmllint does not follow.
                        width: sheetBody.width // qmllint disable unqualified
                        expand: true
                        variant: "ghost"
                        label: modelData.label
                        icon: modelData.icon
                        action: function () {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            sourceSheet.chosen = sourceButton.modelData.entry // qmllint disable unqualified
                            sheetBody.sheet.close()
                        }
                    }
                }
                Rectangle {
                    width: sheetBody.width
                    height: 1
                    color: Ko.border
                }
                CasoruButton {
                    objectName: "pictureSource:cancel"
                    width: sheetBody.width
                    expand: true
                    variant: "ghost"
                    label: "Cancel"
                    action: function () {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        sourceSheet.chosen = "cancel" // qmllint disable unqualified
                        sheetBody.sheet.close()
                    }
                }
            }
        }
    }

    Connections {
        target: dialogs.screenState
        function onConfirmRequested(title: string, text: string, confirmLabel: string) {
            confirmDialog.title = title
            confirmDialog.content = text
            confirmDialog.confirmLabel = confirmLabel
            confirmDialog.open()
        }
        function onSourceRequested() {
            sourceSheet.open()
        }
        function onLabelUpdateRequested(key: string, label: string, type: string, typeLocked: bool) {
            labelDialog.key = key
            labelDialog.typed = label
            labelDialog.chosenType = type
            labelDialog.typeLocked = typeLocked
            labelDialog.open()
        }
    }

}
