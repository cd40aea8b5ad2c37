pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The rest of the provider's form on the AI settings screen: the model of a
// cloud provider, the AI mode, the last test's outcome, and Test and Save.
Column {
    id: form
    required property AiProviderScreenState st
    objectName: "ProviderFormActions"
    width: parent ? parent.width : 0
    spacing: 12

    component Line: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    // The model of a cloud provider: a plain field without suggestions,
    // else one row per candidate and an "other model" field.
    CasoruTextField {
        objectName: "modelField"
        visible: form.st.showsCloudModels && form.st.modelCandidates.length === 0
        width: parent.width
        label: "Model"
        prefixIcon: "assets/icons/ui/memory.svg"
        hint: form.st.modelHint
        text: form.st.model
        autocorrect: false
        suggestions: false
        changeAction: function (t) { form.st.model = t }
    }
    Column {
        objectName: "modelPicker"
        visible: form.st.showsCloudModels && form.st.modelCandidates.length > 0
        width: parent.width
        spacing: 8
        Line {
            text: "Model"
            font.weight: Font.Bold
        }
        Line {
            text: "Tap the model you want " + form.st.selectedProviderName + " to use."
            color: Ko.textMuted
            font.pixelSize: 13
        }
        Repeater {
            model: form.st.modelCandidates
            delegate: Rectangle {
                id: candidate
                required property string modelData
                required property int index
                readonly property bool inUse: candidate.modelData === form.st.model.trim()
                objectName: "modelRow:" + index
                width: parent ? parent.width : 0
                height: 44
                radius: 10
                color: inUse ? Ko.alpha(Ko.primary, 0.10) : Ko.surface
                border.color: inUse ? Ko.primary : Ko.border
                border.width: inUse ? 1.5 : 1
                Text {
                    id: radio
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: candidate.inUse ? "\u25c9" : "\u25cb"
                    textFormat: Text.PlainText
                    color: candidate.inUse ? Ko.primary : Ko.textMuted
                    font.pixelSize: 16
                }
                Text {
                    objectName: "modelName"
                    anchors.left: radio.right
                    anchors.leftMargin: 10
                    anchors.right: inUseLabel.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: candidate.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: candidate.inUse ? Font.Bold : Font.Normal
                }
                Text {
                    id: inUseLabel
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: candidate.inUse
                    text: "in use"
                    textFormat: Text.PlainText
                    color: Ko.primary
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
                CasoruTap {
                    onTapped: form.st.model = candidate.modelData
                }
            }
        }
        Item {
            objectName: "otherModelToggle"
            width: parent.width
            height: 36
            Text {
                id: otherLabel
                anchors.verticalCenter: parent.verticalCenter
                text: "Other model (type a name)"
                textFormat: Text.PlainText
                color: Ko.primary
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            CasoruIcon {
                anchors.left: otherLabel.right
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                source: form.st.otherModelOpen ? "assets/icons/ui/expand_less.svg" : "assets/icons/ui/expand_more.svg"
                size: 20
                color: Ko.primary
            }
            CasoruTap {
                onTapped: form.st.otherModelOpen = !form.st.otherModelOpen
            }
        }
        CasoruTextField {
            objectName: "otherModelField"
            visible: form.st.otherModelOpen
            width: parent.width
            hint: form.st.modelHint
            text: form.st.model
            autocorrect: false
            suggestions: false
            changeAction: function (t) { form.st.model = t }
        }
    }

    Item {
        objectName: "aiModeRow"
        width: parent.width
        height: Math.max(40, modeSwitch.implicitHeight)
        CasoruIcon {
            id: robot
            anchors.verticalCenter: parent.verticalCenter
            source: "assets/icons/ui/robot.svg"
            size: 22
            color: Ko.primary
        }
        Text {
            anchors.left: robot.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: "AI mode"
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        CasoruSegmented {
            id: modeSwitch
            objectName: "aiModeSwitch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            selected: form.st.useDeviceControl
            options: [{ "value": true, "label": "CaSORU" }, { "value": false, "label": "Pure AI" }]
            changeAction: function (v) { form.st.useDeviceControl = v }
        }
    }
    Line {
        objectName: "aiModeExplanation"
        color: Ko.textMuted
        font.pixelSize: 13
        text: form.st.useDeviceControl
              ? "CaSORU — the AI uses your CaSORU tools (MCP) to read and act on your devices on your behalf."
              : "Pure AI — just the language model. No CaSORU tools, and it can't see or control your devices."
    }

    Item {
        objectName: "testResultRow"
        visible: form.st.testResult !== ""
        width: parent.width
        height: Math.max(24, resultText.implicitHeight)
        CasoruIcon {
            id: resultIcon
            source: form.st.testResultGood ? "assets/icons/ui/check_circle.svg" : "assets/icons/ui/error_outline.svg"
            size: 20
            color: form.st.testResultGood ? Ko.success : Ko.danger
        }
        Text {
            id: resultText
            objectName: "testResultText"
            anchors.left: resultIcon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            text: form.st.testResult
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    Row {
        objectName: "providerActions"
        width: parent.width
        spacing: 12
        CasoruButton {
            objectName: "testButton"
            width: (parent.width - 12) / 2
            variant: "secondary"
            label: "Test"
            loading: form.st.testing
            action: form.st.saving ? null : function () { form.st.test() }
        }
        CasoruButton {
            objectName: "saveButton"
            width: (parent.width - 12) / 2
            label: "Save"
            loading: form.st.saving
            action: form.st.testing ? null : function () { form.st.save() }
        }
    }
}
