import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
// The titled modal sheet CasoruBottomSheet.show opens. Content built by the
// caller's component gets this sheet as its `sheet` property and closes it
// with sheet.close(value).
T.Popup {
    id: sheet
    property string title: ""
    property Component builder: null
    // Set on the content once it is made: what the caller gave show().
    property var contentProperties: ({})
    property var result: undefined
    readonly property real radius: Ko.s.cardRadius + 8
    // Above 0: the sheet takes this share of the window's height (a long
    // list scrolls inside it), and dragging the handle resizes it between
    // the two bounds; dragged well below the lower one it closes.
    property real heightRatio: 0
    property real minHeightRatio: 0.5
    property real maxHeightRatio: 0.95
    readonly property bool fixedHeight: heightRatio > 0
    readonly property real hostHeight: parent ? parent.height : 720

    function finish(value) {
        result = value
        close()
    }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 640, 640)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height + (fixedHeight ? drag.belowMin : drag.offset) : 0
    leftPadding: 20
    rightPadding: 20
    topPadding: 12
    bottomPadding: 24
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    // Follows content that grows after the sheet opened (results arriving).
    height: fixedHeight ? hostHeight * drag.ratio : implicitHeight

    // Rises from the bottom edge, unless the desktop asks for no motion.
    enter: CasoruTheme.reduceMotion ? null : rise
    Transition {
        id: rise
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
    }

    background: Item {
        clip: true
        // Square bottom corners: the rounded box reaches past the bottom edge.
        Rectangle {
            width: parent.width
            height: parent.height + sheet.radius
            radius: sheet.radius
            color: Ko.surface
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: column
        spacing: 0
        Item {
            width: parent.width
            height: 5 + 16
            Rectangle {
                objectName: "sheetHandle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44
                height: 5
                radius: 2.5
                color: Ko.border
            }
            DragHandler {
                id: drag
                property real offset: active ? Math.max(0, centroid.position.y - centroid.pressPosition.y) : 0
                // A sheet of a set height: the share while dragged (the
                // handle moves with the pointer), and how far the pointer
                // went below the lower bound.
                property real startRatio: sheet.heightRatio
                readonly property real dy: active ? centroid.scenePosition.y - centroid.scenePressPosition.y : 0
                readonly property real wanted: active ? startRatio - dy / Math.max(1, sheet.hostHeight) : sheet.heightRatio
                readonly property real ratio: Math.max(sheet.minHeightRatio, Math.min(sheet.maxHeightRatio, wanted))
                readonly property real belowMin: Math.max(0, (sheet.minHeightRatio - wanted) * sheet.hostHeight)
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: {
                    if (active) {
                        startRatio = sheet.heightRatio
                        return
                    }
                    if (sheet.fixedHeight) {
                        if (lastBelowMin > 60)
                            sheet.close()
                        else
                            sheet.heightRatio = lastRatio
                    } else if (lastOffset > 60) {
                        sheet.close()
                    }
                }
                property real lastOffset: 0
                property real lastRatio: sheet.heightRatio
                property real lastBelowMin: 0
                onOffsetChanged: if (active) lastOffset = offset
                onRatioChanged: if (active) lastRatio = ratio
                onBelowMinChanged: if (active) lastBelowMin = belowMin
            }
        }
        Text {
            id: titleText
            objectName: "sheetTitle"
            visible: sheet.title !== ""
            width: parent.width
            text: sheet.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Ko.text
        }
        Item { id: titleGap; visible: sheet.title !== ""; width: 1; height: 14 }
        Loader {
            objectName: "sheetContent"
            width: parent.width
            // In a sheet of a set height the content gets what is left;
            // otherwise the Loader takes its content's own height.
            Binding on height {
                when: sheet.fixedHeight
                value: Math.max(0, sheet.availableHeight - 21 - (titleText.visible ? titleText.height + titleGap.height : 0))
            }
            sourceComponent: sheet.builder
            onLoaded: {
                for (const key in sheet.contentProperties)
                    item[key] = sheet.contentProperties[key]
                if ("sheet" in item)
                    item.sheet = sheet
            }
        }
    }
}
