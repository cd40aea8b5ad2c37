pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
// The home screen's tile for one device: icon badge, status pill, name and
// subtitle, optional readings and controls, and a row of quick actions.
KoSurface {
    id: card
    property string iconAsset: "assets/icons/socket.svg"
    property string name: ""
    property string subtitle: ""
    property bool live: false
    property alias readings: readingsFlow.data
    property alias controls: controlsFlow.data
    // [{ icon, label, action }]
    property var actions: []
    property var iconAction: null
    property string statusLabel: ""

    readonly property color accent: live ? Ko.primaryStrong : Ko.offline
    readonly property color pillColor: live ? Ko.online : Ko.offline
    readonly property string pillText: statusLabel !== "" ? statusLabel : live ? "Online" : "Offline"
    // A Repeater among the children takes no room: only what shows counts.
    readonly property bool hasReadings: hasContent(readingsFlow.children)
    readonly property bool hasControls: hasContent(controlsFlow.children)
    readonly property bool hasActions: actions && actions.length > 0
    // The narrowest tiles of a design keep badge and pill side by side.
    readonly property bool compact: width > 0 && width < 150

    function hasContent(items) {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].implicitWidth > 0 || items[i].width > 0)
                return true
        }
        return false
    }

    padding: 14
    fill: Ko.alpha(accent, 0.05)
    borderColor: Ko.alpha(accent, live ? 0.42 : 0.26)
    implicitWidth: 220
    implicitHeight: column.implicitHeight + 2 * padding

    Column {
        id: column
        width: parent.width
        spacing: 0
        Item {
            width: parent.width
            height: Math.max(badge.height, pill.height)
            Item {
                id: badge
                objectName: "iconBadge"
                width: card.compact ? 38 : 46
                height: width
                readonly property real radius: Ko.s.roundIcons ? width / 2 : Ko.s.tileRadius
                CasoruShadow {
                    anchors.fill: parent
                    visible: Ko.s.glow && card.live
                    shadow: ({ color: Ko.alpha(card.accent, 0.55), dx: 0, dy: 0, blur: 14, spread: -2 })
                    radius: badge.radius
                }
                Rectangle {
                    anchors.fill: parent
                    visible: !Ko.s.gradientFills
                    radius: badge.radius
                    color: Ko.alpha(card.accent, 0.14)
                    border.color: Ko.alpha(card.accent, 0.55)
                    border.width: 1.4
                }
                CasoruGradientRect {
                    anchors.fill: parent
                    visible: Ko.s.gradientFills
                    radius: badge.radius
                    colors: [Ko.alpha(card.accent, 0.24), Ko.alpha(card.accent, 0.06)]
                    begin: Qt.point(-1, -1)
                    end: Qt.point(1, 1)
                    borderColor: Ko.alpha(card.accent, 0.55)
                    borderWidth: 1.4
                }
                Rectangle {
                    anchors.fill: parent
                    radius: badge.radius
                    color: Ko.alpha(Ko.text, 0.08)
                    opacity: badgeTap.pressed ? 1 : 0
                    Behavior on opacity { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 200 } }
                }
                CasoruIcon {
                    anchors.centerIn: parent
                    source: card.iconAsset
                    size: 24
                    color: card.accent
                }
                CasoruTap {
                    id: badgeTap
                    enabled: typeof card.iconAction === "function"
                    // qmllint: a callback the user of this item hands in: a function, or null.
                    onTapped: card.iconAction() // qmllint disable type
                }
                CasoruFocusRing {
                    objectName: "iconBadgeFocus"
                    enabled: typeof card.iconAction === "function"
                    radius: badge.radius
                    // qmllint: a callback the user of this item hands in: a function, or null.
                    onActivated: card.iconAction() // qmllint disable type
                }
            }
            Rectangle {
                id: pill
                objectName: "statusPill"
                property alias text: pillLabel.text
                anchors.right: parent.right
                anchors.verticalCenter: badge.verticalCenter
                width: pillRow.implicitWidth + (card.compact ? 12 : 18)
                height: pillRow.implicitHeight + 8
                radius: height / 2
                color: Ko.alpha(card.pillColor, 0.16)
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: card.compact ? 4 : 5
                    Rectangle {
                        width: 7
                        height: 7
                        radius: 3.5
                        color: card.pillColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        id: pillLabel
                        text: card.pillText
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pointSize: 10.5 * 0.75
                        font.weight: Font.Bold
                        font.letterSpacing: 0.2
                        color: card.pillColor
                    }
                }
            }
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "deviceName"
            width: parent.width
            text: card.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Ko.bodyFont
            font.pointSize: 14.5 * 0.75
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            color: Ko.text
        }
        Text {
            objectName: "deviceSubtitle"
            visible: card.subtitle !== ""
            width: parent.width
            topPadding: 2
            text: card.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Ko.bodyFont
            font.pointSize: 11.5 * 0.75
            color: Ko.textMuted
        }
        Item { width: 1; height: 8; visible: card.hasReadings }
        Flow {
            id: readingsFlow
            objectName: "readings"
            visible: card.hasReadings
            width: parent.width
            spacing: 10
        }
        Item { width: 1; height: 12; visible: card.hasControls }
        Flow {
            id: controlsFlow
            objectName: "controls"
            visible: card.hasControls
            width: parent.width
            spacing: 8
        }
        Item { width: 1; height: 12; visible: card.hasActions }
        Rectangle {
            objectName: "actionDivider"
            visible: card.hasActions
            width: parent.width
            height: 1
            color: Ko.alpha(Ko.border, 0.7)
        }
        Item { width: 1; height: 2; visible: card.hasActions }
        Row {
            visible: card.hasActions
            width: parent.width
            Repeater {
                model: card.actions
                delegate: Item {
                    id: act
                    required property var modelData
                    required property int index
                    objectName: "deviceAction" + index
                    width: column.width / Math.max(1, card.actions.length)
                    height: 19 + 12
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: Ko.alpha(Ko.text, 0.08)
                        opacity: actTap.pressed ? 1 : 0
                    }
                    CasoruIcon {
                        anchors.centerIn: parent
                        source: act.modelData.icon
                        size: 19
                        color: Ko.textMuted
                    }
                    HoverHandler { id: actHover }
                    CasoruTap {
                        id: actTap
                        onTapped: if (typeof act.modelData.action === "function") act.modelData.action()
                    }
                    CasoruFocusRing {
                        id: actKeys
                        enabled: typeof act.modelData.action === "function"
                        radius: 8
                        onActivated: act.modelData.action()
                    }
                    ToolTip.visible: (actHover.hovered || actKeys.activeFocus) && act.modelData.label !== undefined
                    ToolTip.text: act.modelData.label || ""
                    ToolTip.delay: 500
                }
            }
        }
    }
}
