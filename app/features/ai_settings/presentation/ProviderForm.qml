pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The form of the provider chosen on the AI settings screen, its first
// part: the provider's hint, its key and its base address. The my-computer
// block follows it, then ProviderFormActions. Everything it shows is the
// screen state's; a key typed here is never shown back.
Column {
    id: form
    required property AiProviderScreenState st
    objectName: "ProviderForm"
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
        objectName: "providerHint"
        visible: form.st.selectedProviderHint !== ""
        text: form.st.selectedProviderHint
        color: Ko.textMuted
        font.pixelSize: 13
    }

    CasoruTextField {
        objectName: "apiKeyField"
        visible: form.st.showsApiKey
        width: parent.width
        label: "API key"
        prefixIcon: "assets/icons/ui/key.svg"
        hint: form.st.apiKeyHint
        text: form.st.apiKey
        obscure: form.st.apiKeyHidden
        autocorrect: false
        suggestions: false
        changeAction: function (t) { form.st.apiKey = t }
        suffix: CasoruIconButton {
            objectName: "apiKeyEye"
            icon: form.st.apiKeyHidden ? "assets/icons/ui/visibility.svg" : "assets/icons/ui/visibility_off.svg"
            tooltip: form.st.apiKeyHidden ? "Show key" : "Hide key"
            action: function () { form.st.apiKeyHidden = !form.st.apiKeyHidden }
        }
    }

    CasoruTextField {
        objectName: "baseUrlField"
        visible: form.st.showsBaseUrl
        width: parent.width
        label: "Base URL"
        prefixIcon: "assets/icons/ui/link.svg"
        keyboardType: "url"
        hint: form.st.baseUrlHint
        text: form.st.baseUrl
        autocorrect: false
        suggestions: false
        changeAction: function (t) { form.st.baseUrl = t }
    }

}
