pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// Marking where the labelled thing is in one training picture: a box or a
// free outline over the picture, its colour, opacity and thickness, then the
// region sent for a stored picture or handed back as a draft.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "PictureEditorScreen"
    color: Ko.bg

    PictureEditorScreenState {
        id: st
        onCloseRequested: function (result) {
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            if (Navigator.canPop()) // qmllint disable unqualified
                Navigator.pop(result) // qmllint disable unqualified
        }
    }
    Component.onCompleted: st.open(root.route && root.route.screenArgs ? root.route.screenArgs : ({}))

    component Caption: Text {
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: st.title
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: st.cancel()
        CasoruButton {
            objectName: "editorSave"
            visible: st.canSave
            size: "sm"
            label: "Save"
            loading: st.saving
            action: st.saving ? null : function () { st.save() }
        }
    }

    Flow {
        id: settings
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12
        spacing: 16

        CasoruSegmented {
            objectName: "editorShape"
            options: st.shapeOptions
            selected: st.shape
            changeAction: function (v) { st.shape = v }
        }
        Row {
            spacing: 8
            height: 36
            Caption {
                anchors.verticalCenter: parent.verticalCenter
                text: "Color"
            }
            Repeater {
                model: st.swatches
                delegate: Rectangle {
                    id: swatch
                    required property color modelData
                    required property int index
                    objectName: "editorSwatch" + index
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26
                    radius: 13
                    color: modelData
                    border.width: Qt.colorEqual(st.color, modelData) ? 3 : 1
                    border.color: Qt.colorEqual(st.color, modelData) ? Ko.text : Ko.border
                    CasoruTap {
                        onTapped: st.color = swatch.modelData
                    }
                }
            }
        }
        Row {
            spacing: 8
            height: 36
            Caption {
                anchors.verticalCenter: parent.verticalCenter
                text: "Opacity"
            }
            Slider {
                objectName: "editorOpacity"
                anchors.verticalCenter: parent.verticalCenter
                width: 140
                from: 0.1
                to: 0.9
                stepSize: 0.1
                snapMode: Slider.SnapAlways
                value: st.fillOpacity
                onMoved: st.fillOpacity = Math.round(value * 10) / 10
            }
            Caption {
                objectName: "editorOpacityValue"
                anchors.verticalCenter: parent.verticalCenter
                text: st.fillOpacity.toFixed(1)
            }
        }
        Row {
            spacing: 8
            height: 36
            Caption {
                anchors.verticalCenter: parent.verticalCenter
                text: "Thickness"
            }
            Slider {
                objectName: "editorThickness"
                anchors.verticalCenter: parent.verticalCenter
                width: 140
                from: 2
                to: 30
                stepSize: 2
                snapMode: Slider.SnapAlways
                value: st.thickness
                onMoved: st.thickness = Math.round(value)
            }
            Caption {
                objectName: "editorThicknessValue"
                anchors.verticalCenter: parent.verticalCenter
                text: st.thickness.toFixed(0)
            }
        }
    }

    Item {
        id: area
        objectName: "editorArea"
        anchors.top: settings.bottom
        anchors.bottom: bottomRow.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12
        clip: true
        onWidthChanged: st.setAreaSize(width, height)
        onHeightChanged: st.setAreaSize(width, height)
        Component.onCompleted: st.setAreaSize(width, height)

        Rectangle {
            anchors.fill: parent
            radius: Ko.s.cardRadius
            color: Ko.surfaceAlt
        }
        Image {
            objectName: "editorPicture"
            anchors.fill: parent
            source: st.imageSource
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
        }
        BoxPainter {
            objectName: "editorBox"
            anchors.fill: parent
            visible: st.shape === "box"
            variant: RegionPainter.Editor
            fit: RegionPainter.Contain
            points: st.points
            color: st.color
            fillOpacity: st.fillOpacity
            strokeWidth: st.thickness
            basis: st.imageSize
        }
        PolylinePainter {
            objectName: "editorRegion"
            anchors.fill: parent
            visible: st.shape !== "box"
            variant: RegionPainter.Editor
            fit: RegionPainter.Contain
            closed: true
            points: st.points
            color: st.color
            fillOpacity: st.fillOpacity
            strokeWidth: st.thickness
            basis: st.imageSize
        }
        MouseArea {
            id: pointer
            objectName: "editorPointer"
            anchors.fill: parent
            enabled: !st.saving
            preventStealing: true
            cursorShape: Qt.CrossCursor
            property point origin
            property bool dragging: false
            onPressed: function (mouse) {
                origin = Qt.point(mouse.x, mouse.y)
                dragging = false
            }
            onPositionChanged: function (mouse) {
                if (!dragging) {
                    if (Math.abs(mouse.x - origin.x) + Math.abs(mouse.y - origin.y) < 4)
                        return
                    dragging = true
                    st.dragStart(origin.x, origin.y)
                }
                st.dragUpdate(mouse.x, mouse.y)
            }
            onReleased: function (mouse) {
                if (!dragging)
                    st.press(mouse.x, mouse.y)
                dragging = false
            }
        }
    }

    Row {
        id: bottomRow
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.margins: 12
        spacing: 12
        CasoruButton {
            objectName: "editorCancel"
            variant: "ghost"
            label: "Cancel"
            action: st.saving ? null : function () { st.cancel() }
        }
        CasoruButton {
            objectName: "editorSaveDraft"
            variant: "secondary"
            label: "Save as Draft"
            action: st.saving ? null : function () { st.saveDraft() }
        }
    }
}
