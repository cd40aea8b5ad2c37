import QtQuick
import Casoru.Ui
// One settings row: icon tile, title and subtitle, and a trailing control or
// a chevron.
Item {
    id: root
    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property Item trailing: null
    property var action: null
    property bool showChevron: false
    readonly property bool chevronShown: !trailing || showChevron

    implicitWidth: 320
    implicitHeight: Math.max(36, texts.implicitHeight) + 28
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        color: Ko.alpha(Ko.text, 0.06)
        opacity: tap.pressed ? 1 : 0
        Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 150 } }
    }
    Rectangle {
        id: tile
        x: 16
        width: 36
        height: 36
        radius: 8
        anchors.verticalCenter: parent.verticalCenter
        color: Ko.primarySoft
        CasoruIcon { anchors.centerIn: parent; source: root.icon; size: 19; color: Ko.primary }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: end.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Ko.text
        }
        Text {
            visible: root.subtitle !== ""
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.textMuted
        }
    }
    Row {
        id: end
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Item {
            id: trailingSlot
            width: root.trailing ? root.trailing.width : 0
            height: root.trailing ? root.trailing.height : 0
            visible: root.trailing !== null
            anchors.verticalCenter: parent.verticalCenter
            Component.onCompleted: if (root.trailing) root.trailing.parent = trailingSlot
        }
        CasoruIcon {
            objectName: "rowChevron"
            visible: root.chevronShown
            source: "assets/icons/ui/chevron_right.svg"
            size: 20
            color: Ko.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    CasoruTap {
        id: tap
        // qmllint: a callback the user of this item hands in: a function, or null.
        onTapped: if (typeof root.action === "function") root.action() // qmllint disable type
    }
    CasoruFocusRing {
        enabled: typeof root.action === "function"
        radius: 8
        // qmllint: a callback the user of this item hands in: a function, or null.
        onActivated: root.action() // qmllint disable type
    }
}
