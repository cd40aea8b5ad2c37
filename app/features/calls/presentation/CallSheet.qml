import QtQuick
import QtQuick.Templates as T
// The modal bottom sheet of the call screens, on a fixed dark background
// whatever the app's palette. Its content goes into a column that scrolls
// when it is taller than the window allows.
T.Popup {
    id: sheet
    default property alias content: body.data
    readonly property color ink: "#ffffff"
    readonly property color inkMuted: "#9aa3ad"
    readonly property color accent: "#3ddc84"
    readonly property color divider: "#2a2f36"

    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 520, 520)
    height: Math.min(implicitHeight, parent ? parent.height - 24 : implicitHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    topPadding: 10
    bottomPadding: 20
    leftPadding: 16
    rightPadding: 16
    implicitHeight: body.implicitHeight + topPadding + bottomPadding

    // The sheet's drawn box carries its name, so that it can be found on screen.
    background: Item {
        objectName: sheet.objectName
        clip: true
        // Square bottom corners: the rounded box reaches past the bottom edge.
        Rectangle {
            width: parent.width
            height: parent.height + 20
            radius: 20
            color: "#15181c"
            border.color: "#22ffffff"
            border.width: 1
        }
    }
    T.Overlay.modal: Rectangle { color: "#8c000000" }

    // qmllint: the content's column is what the sheet's own height and its
    // default property read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Flickable {
        // qmllint enable deferred-property-id
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: parent.width
            spacing: 0
        }
    }
}
