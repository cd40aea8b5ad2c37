import QtQuick
import Casoru.Ui
// A labelled text field. The screen owns the text (`text`, two-way); every
// edit calls changeAction(text). An error text wins over a help text and
// turns both borders `danger`.
Column {
    id: root
    property string label: ""
    property string hint: ""
    property alias text: input.text
    property string prefixIcon: ""
    property Item suffix: null
    property bool obscure: false
    property string helpText: ""
    property string errorText: ""
    // "text", "email", "number", "phone", "url", "visiblePassword"; empty: by line count
    property string keyboardType: ""
    property var changeAction: null
    property int maxLines: 1
    property bool autocorrect: true
    property bool suggestions: true
    property var autofillHints: []

    readonly property bool hasError: errorText !== ""
    readonly property int lines: obscure ? 1 : Math.max(1, maxLines)
    readonly property bool focused: input.activeFocus || secret.activeFocus
    readonly property color borderColor: hasError ? Ko.danger : focused ? Ko.primary : Ko.borderStrong
    readonly property real borderWidth: focused ? 2 : 1
    readonly property int inputHints: {
        let h = Qt.ImhNoAutoUppercase
        if (!autocorrect || !suggestions) h |= Qt.ImhNoPredictiveText
        switch (keyboardType) {
        case "email": h |= Qt.ImhEmailCharactersOnly; break
        case "number": h |= Qt.ImhFormattedNumbersOnly; break
        case "phone": h |= Qt.ImhDialableCharactersOnly; break
        case "url": h |= Qt.ImhUrlCharactersOnly; break
        case "visiblePassword": h |= Qt.ImhNoPredictiveText | Qt.ImhSensitiveData; break
        default: if (lines > 1) h |= Qt.ImhMultiLine
        }
        if (obscure) h |= Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        return h
    }
    function forceActiveFocus() { input.forceActiveFocus() }

    spacing: 0
    width: 280

    Text {
        visible: root.label !== ""
        text: root.label
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Ko.text
        bottomPadding: 6
    }
    Rectangle {
        id: box
        objectName: "fieldBox"
        width: parent.width
        readonly property real lineHeight: metrics.height
        height: root.lines * lineHeight + 28
        radius: Ko.s.controlRadius
        color: Ko.surface
        border.color: root.borderColor
        border.width: root.borderWidth
        FontMetrics { id: metrics; font: input.font }
        CasoruIcon {
            id: prefix
            visible: root.prefixIcon !== ""
            source: root.prefixIcon
            size: 20
            color: Ko.textMuted
            x: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            id: suffixSlot
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: root.suffix ? root.suffix.width : 0
            height: root.suffix ? root.suffix.height : 0
            Component.onCompleted: if (root.suffix) root.suffix.parent = suffixSlot
        }
        TextEdit {
            id: input
            objectName: "fieldInput"
            x: prefix.visible ? prefix.x + prefix.width + 10 : 14
            y: 14
            width: (suffixSlot.width > 0 ? suffixSlot.x - 8 : parent.width - 14) - x
            height: parent.height - 28
            clip: true
            wrapMode: root.lines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
            visible: !root.obscure
            font.family: Ko.bodyFont
            font.pixelSize: 15
            color: Ko.text
            selectByMouse: true
            selectionColor: Ko.alpha(Ko.primary, 0.35)
            inputMethodHints: root.inputHints
            Keys.onReturnPressed: function (event) { event.accepted = root.lines === 1 }
            onTextChanged: if (typeof root.changeAction === "function") root.changeAction(text)
        }
        TextInput {
            id: secret
            objectName: "fieldSecret"
            visible: root.obscure
            x: input.x
            width: input.width
            anchors.verticalCenter: parent.verticalCenter
            echoMode: TextInput.Password
            passwordCharacter: "\u2022"
            font: input.font
            color: Ko.text
            clip: true
            selectByMouse: true
            inputMethodHints: root.inputHints
            text: input.text
            onTextEdited: input.text = text
        }
        Text {
            visible: root.text === "" && root.hint !== ""
            x: input.x
            y: 14
            width: input.width
            text: root.hint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: input.font
            color: Ko.textMuted
        }
        TapHandler { onTapped: root.obscure ? secret.forceActiveFocus() : input.forceActiveFocus() }
    }
    Text {
        objectName: "fieldNote"
        visible: root.hasError || root.helpText !== ""
        width: parent.width
        topPadding: 5
        text: root.hasError ? root.errorText : root.helpText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Ko.bodyFont
        font.pixelSize: 12
        color: root.hasError ? Ko.danger : Ko.textMuted
    }
}
