import QtQuick
import Casoru.Ui

// A labelled text field. The screen owns the text: it binds `text` to its
// state and takes every edit through changeAction(text); whatever the state
// sets later (a cleared form, a filled-in name) shows in the field, even
// after the user typed. Without a changeAction the field keeps the text in
// `text` itself. An error text wins over a help text and turns both borders
// `danger`.
//
// One line unless maxLines says more: Tab and Shift+Tab move through the
// form, Enter runs submitAction (and goes on to the page when there is
// none). `focus: true` on a field gives it the keyboard when its page opens.
FocusScope {
    id: root
    property string label: ""
    property string hint: ""
    property string text: ""
    property string prefixIcon: ""
    property Item suffix: null
    property bool obscure: false
    property string helpText: ""
    property string errorText: ""
    // "text", "email", "number", "phone", "url", "visiblePassword"; empty: by line count
    property string keyboardType: ""
    property var changeAction: null
    property var submitAction: null
    property int maxLines: 1
    // With several lines: start at minLines and grow with the text up to maxLines.
    property bool growWithText: false
    property int minLines: 1
    property bool autocorrect: true
    property bool suggestions: true
    property var autofillHints: []
    // Read-only: the text cannot be edited, and a tap (or Space or Enter
    // with the keyboard in it) runs tapAction instead; a field that opens a
    // picker.
    property bool readOnly: false
    property var tapAction: null

    readonly property bool hasError: errorText !== ""
    readonly property int lines: obscure ? 1 : Math.max(1, maxLines)
    // qmllint: the toolkit types a Loader's item as a QObject.
    readonly property Item editor: editorLoader.item // qmllint disable type
    readonly property bool focused: editor !== null && editor.activeFocus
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

    function edited(value) {
        if (typeof root.changeAction === "function")
            // qmllint: a callback the user of this item hands in: a function, or null.
            root.changeAction(value) // qmllint disable type
        else
            root.text = value
    }
    function submit() {
        if (typeof root.submitAction !== "function")
            return false
        root.submitAction()
        return true
    }

    width: 280
    implicitWidth: 280
    implicitHeight: column.implicitHeight
    activeFocusOnTab: false

    Column {
        id: column
        width: root.width
        spacing: 0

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
            // qmllint: with several lines the editor is a TextEdit, which this qmllint sees as the Item it is typed as.
            readonly property int shownLines: root.growWithText && root.lines > 1 && root.editor ? Math.max(Math.min(root.minLines, root.lines), Math.min(root.lines, root.editor.lineCount)) : root.lines // qmllint disable type
            height: shownLines * lineHeight + 28
            radius: Ko.s.controlRadius
            color: Ko.surface
            border.color: root.borderColor
            border.width: root.borderWidth
            FontMetrics { id: metrics; font.family: Ko.bodyFont; font.pixelSize: 15 }
            CasoruIcon {
                id: prefix
                visible: root.prefixIcon !== ""
                source: root.prefixIcon
                size: 20
                color: Ko.textMuted
                x: 14
                anchors.verticalCenter: parent.verticalCenter
            }
            Loader {
                id: editorLoader
                x: prefix.visible ? prefix.x + prefix.width + 10 : 14
                y: 14
                width: (suffixSlot.width > 0 ? suffixSlot.x - 8 : parent.width - 14) - x
                height: parent.height - 28
                focus: true
                sourceComponent: root.lines > 1 ? multiLine : singleLine
            }
            Text {
                // qmllint: the item is one this file builds, which the toolkit's lookup types as a plain Item.
                visible: root.editor !== null && root.editor.text === "" && root.hint !== "" // qmllint disable type
                x: editorLoader.x
                y: 14
                width: editorLoader.width
                text: root.hint
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: metrics.font
                color: Ko.textMuted
            }
            // After the editor, so that Tab reaches the text before a button
            // beside it (the password's eye).
            Item {
                id: suffixSlot
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: root.suffix ? root.suffix.width : 0
                height: root.suffix ? root.suffix.height : 0
                Component.onCompleted: if (root.suffix) root.suffix.parent = suffixSlot
            }
            TapHandler { onTapped: root.forceActiveFocus() }
            Item {
                objectName: "fieldTapArea"
                anchors.fill: parent
                visible: root.readOnly
                CasoruTap {
                    // qmllint: a callback the user of this item hands in: a function, or null.
                    onTapped: if (typeof root.tapAction === "function") root.tapAction() // qmllint disable type
                }
                CasoruFocusRing {
                    radius: Ko.s.controlRadius
                    // qmllint: a callback the user of this item hands in: a function, or null.
                    onActivated: if (typeof root.tapAction === "function") root.tapAction() // qmllint disable type
                }
            }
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

    Component {
        id: singleLine
        TextInput {
            objectName: "fieldInput"
            focus: true
            clip: true
            verticalAlignment: TextInput.AlignVCenter
            // Follows the screen's text; typing does not undo this binding.
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            text: root.text // qmllint disable unqualified
            echoMode: root.obscure ? TextInput.Password : TextInput.Normal // qmllint disable unqualified
            readOnly: root.readOnly // qmllint disable unqualified
            activeFocusOnTab: !root.readOnly // qmllint disable unqualified
            passwordCharacter: "\u2022"
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            font: metrics.font // qmllint disable unqualified
            color: Ko.text
            selectByMouse: true
            selectionColor: Ko.alpha(Ko.primary, 0.35)
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            inputMethodHints: root.inputHints // qmllint disable unqualified
            onTextEdited: root.edited(text) // qmllint disable unqualified
            Keys.onReturnPressed: function (event) { event.accepted = root.submit() }
            Keys.onEnterPressed: function (event) { event.accepted = root.submit() }
        }
    }
    Component {
        id: multiLine
        TextEdit {
            id: multi
            objectName: "fieldInput"
            property bool syncing: false
            focus: true
            activeFocusOnTab: true
            clip: true
            wrapMode: TextEdit.Wrap
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            font: metrics.font // qmllint disable unqualified
            color: Ko.text
            selectByMouse: true
            selectionColor: Ko.alpha(Ko.primary, 0.35)
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            inputMethodHints: root.inputHints // qmllint disable unqualified
            Component.onCompleted: { syncing = true; text = root.text; syncing = false } // qmllint disable unqualified
            Connections {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                target: root // qmllint disable unqualified
                function onTextChanged() {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    if (multi.text === root.text) // qmllint disable unqualified
                        return
                    multi.syncing = true
                    multi.text = root.text
                    multi.syncing = false
                }
            }
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            onTextChanged: if (!syncing) root.edited(text) // qmllint disable unqualified
            // A tab moves on through the form instead of going into the text.
            Keys.onTabPressed: function (event) { multi.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason) }
            Keys.onBacktabPressed: function (event) { multi.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason) }
        }
    }
}
