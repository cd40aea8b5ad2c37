import QtQuick
import Casoru.Ui
import Casoru.Features

// "On-device models (Edge AI)": the on-device AI switch, which token the
// model hub downloads use, and the user's own token saved or dropped for
// the shared default. Only the masked form of a token is ever shown.
Column {
    id: section
    required property AiProviderScreenState st
    objectName: "HfTokenSection"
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

    Line {
        text: "On-device models (Edge AI)".toUpperCase()
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.5
        color: Ko.textMuted
    }

    Item {
        objectName: "onDeviceRow"
        width: parent.width
        height: Math.max(44, switchTexts.implicitHeight)
        Column {
            id: switchTexts
            anchors.left: parent.left
            anchors.right: onDeviceSwitch.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Line {
                text: "Enable on-device AI"
                font.weight: Font.Bold
            }
            Line {
                objectName: "onDeviceText"
                color: Ko.textMuted
                font.pixelSize: 13
                text: section.st.onDeviceAi
                      ? "On — local models, face recognition & object detection can run on this device."
                      : "Off — AI features use the cloud. Turn on to run models locally (downloads on demand)."
            }
        }
        CasoruSwitch {
            id: onDeviceSwitch
            objectName: "onDeviceSwitch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            value: section.st.onDeviceAi
            changeAction: function (on) { section.st.onDeviceAi = on }
        }
    }

    Line {
        color: Ko.textMuted
        font.pixelSize: 13
        text: "Run AI fully on this device — private and offline. Some models (Gemma family) are gated and need a free Hugging Face token. Leave blank to use CaSORU's shared default."
    }

    Item {
        objectName: "hubStatus"
        width: parent.width
        height: Math.max(22, statusText.implicitHeight)
        CasoruIcon {
            id: statusIcon
            source: section.st.hubStatusChecked ? "assets/icons/ui/check_circle.svg" : "assets/icons/ui/info_outline.svg"
            size: 20
            color: section.st.hubStatusChecked ? Ko.success : Ko.textMuted
        }
        Text {
            id: statusText
            objectName: "hubStatusText"
            anchors.left: statusIcon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            text: section.st.hubStatusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    CasoruTextField {
        objectName: "hubTokenField"
        width: parent.width
        label: "Your Hugging Face token (optional)"
        prefixIcon: "assets/icons/ui/key.svg"
        hint: section.st.hubTokenHint
        text: section.st.hubTokenField
        obscure: section.st.hubTokenHidden
        autocorrect: false
        suggestions: false
        changeAction: function (t) { section.st.hubTokenField = t }
        suffix: CasoruIconButton {
            objectName: "hubTokenEye"
            icon: section.st.hubTokenHidden ? "assets/icons/ui/visibility.svg" : "assets/icons/ui/visibility_off.svg"
            tooltip: section.st.hubTokenHidden ? "Show token" : "Hide token"
            action: function () { section.st.hubTokenHidden = !section.st.hubTokenHidden }
        }
    }

    Row {
        width: parent.width
        spacing: 12
        CasoruButton {
            objectName: "useDefaultTokenButton"
            width: (parent.width - 12) / 2
            variant: "secondary"
            label: "Use CaSORU default"
            loading: section.st.hubTokenSaving
            action: section.st.hasOwnHubToken ? function () { section.st.saveHubToken(true) } : null
        }
        CasoruButton {
            objectName: "saveTokenButton"
            width: (parent.width - 12) / 2
            label: "Save token"
            loading: section.st.hubTokenSaving
            action: section.st.hubTokenField.trim() !== "" ? function () { section.st.saveHubToken(false) } : null
        }
    }
}
