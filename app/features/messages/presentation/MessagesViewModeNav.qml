pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets

// The switch between the "messages" and "calls" views: a full-width footer
// bar on wide windows, a floating pill of tabs on narrow ones.
Item {
    id: nav
    required property string viewMode
    property bool footer: true
    signal selected(string mode)

    implicitHeight: footer ? 60 : 56
    implicitWidth: footer ? 400 : pill.width

    Rectangle {
        anchors.fill: parent
        visible: nav.footer
        color: Ko.surface
        Rectangle {
            width: parent.width
            height: Ko.s.borderWidth
            color: Ko.border
        }
    }
    Rectangle {
        id: pill
        visible: !nav.footer
        anchors.centerIn: parent
        width: items.width + 12
        height: 48
        radius: 22
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    Row {
        id: items
        anchors.centerIn: parent
        spacing: 6
        Repeater {
            model: [{
                    "mode": "messages",
                    "label": "Messages",
                    "icon": "message"
                }, {
                    "mode": "calls",
                    "label": "Calls",
                    "icon": "call"
                }]
            delegate: Rectangle {
                id: item
                required property var modelData
                readonly property bool current: nav.viewMode === modelData.mode
                objectName: "viewMode:" + modelData.mode
                height: 38
                width: content.width + 24
                radius: 18
                // 1 while this is the current view; the highlight, spacing
                // and label follow it over 220 ms (theme changes do not).
                property real shown: current ? 1 : 0
                Behavior on shown  {
                    NumberAnimation {
                        duration: 220
                        easing.type: Easing.OutCubic
                    }
                }
                color: "transparent"

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Ko.primarySoft
                    opacity: item.shown
                }

                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: current

                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 8 * item.shown
                    MaterialIcon {
                        name: item.modelData.icon
                        size: 22
                        color: item.current ? Ko.primary : Ko.textMuted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "viewModeLabel"
                        visible: item.current
                        opacity: item.shown
                        text: item.modelData.label
                        textFormat: Text.PlainText
                        color: Ko.primary
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                HoverHandler {
                    id: hover
                }
                ToolTip.visible: hover.hovered || keys.activeFocus
                ToolTip.text: modelData.label
                ToolTip.delay: 500
                TapHandler {
                    onTapped: nav.selected(item.modelData.mode)
                }
                CasoruFocusRing {
                    id: keys
                    objectName: "viewModeKeys"
                    radius: item.radius
                    onActivated: nav.selected(item.modelData.mode)
                }
            }
        }
    }
}
