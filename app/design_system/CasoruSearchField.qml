import QtQuick
import Casoru.Ui
// A round one-line search field with a magnifier.
Rectangle {
    id: root
    property string hint: ""
    property alias text: input.text
    property var changeAction: null
    readonly property bool focused: input.activeFocus

    width: 280
    height: metrics.height + 24
    radius: height / 2
    color: Ko.surfaceAlt
    border.color: focused ? Ko.primary : Ko.border
    border.width: focused ? 2 : 1
    FontMetrics { id: metrics; font: input.font }

    CasoruIcon {
        id: glass
        source: "assets/icons/ui/search.svg"
        size: 20
        color: Ko.textMuted
        x: 12
        anchors.verticalCenter: parent.verticalCenter
    }
    TextInput {
        id: input
        objectName: "searchInput"
        anchors.left: glass.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        font.family: Ko.bodyFont
        font.pixelSize: 15
        color: Ko.text
        selectByMouse: true
        selectionColor: Ko.alpha(Ko.primary, 0.35)
        inputMethodHints: Qt.ImhNoAutoUppercase
        // qmllint: a callback the user of this item hands in: a function, or null.
        onTextChanged: if (typeof root.changeAction === "function") root.changeAction(text) // qmllint disable type
    }
    Text {
        anchors.fill: input
        visible: input.text === ""
        text: root.hint
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: input.font
        color: Ko.textMuted
        verticalAlignment: Text.AlignVCenter
    }
}
