import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Train Model": labels with their stored training pictures, a canvas to
// draw a picture's region on, and the pending drafts of every label with
// their uploads. New photos and re-drawn pictures go through the picture
// editor and come back as drafts.
Item {
    id: root
    property var route
    readonly property bool embedded: !!(root.route && root.route.screenArgs && root.route.screenArgs.embedded)
    readonly property alias screenState: st
    readonly property alias renameDialog: renameDialog
    readonly property alias photoSheet: photoSheet
    objectName: "UploadsScreen"

    UploadsScreenState {
        id: st
    }
    Component.onCompleted: st.start()

    component Heading: Text {
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.headingFont
        font.pixelSize: 18
        font.weight: Font.Bold
    }
    component Caption: Text {
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    component LinkButton: CasoruButton {
        property string text: ""
        property bool danger: false
        label: text
        variant: danger ? "danger" : "ghost"
        size: "sm"
        opacity: enabled ? 1 : 0.5
    }
    component PendingBadge: Rectangle {
        width: badgeText.implicitWidth + 10
        height: badgeText.implicitHeight + 4
        radius: 4
        color: Ko.warning
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: "Pending"
            textFormat: Text.PlainText
            color: "#1A1A1A"
            font.family: Ko.bodyFont
            font.pixelSize: 11
            font.weight: Font.Bold
        }
    }
    // A picture with its region stacked over it, fitted whole.
    component Thumb: Rectangle {
        id: thumb
        property string source: ""
        property var region: ({})
        property size basis: Qt.size(0, 0)
        property real boxStroke: 2
        property real lineStroke: 2
        property bool closedOutline: true
        radius: 6
        color: Ko.surfaceAlt
        border.color: Ko.border
        border.width: 1
        clip: true
        Text {
            anchors.centerIn: parent
            visible: thumb.source === ""
            text: "No image"
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
        Image {
            anchors.fill: parent
            visible: thumb.source !== ""
            source: thumb.source
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
        }
        BoxPainter {
            anchors.fill: parent
            visible: thumb.source !== "" && thumb.region.shape === "box"
            variant: RegionPainter.Uploads
            fit: RegionPainter.Contain
            points: thumb.region.points || []
            color: thumb.region.color || "#4CAF50"
            fillOpacity: thumb.region.opacity || 0.3
            strokeWidth: thumb.boxStroke
            basis: thumb.basis
        }
        PolylinePainter {
            anchors.fill: parent
            visible: thumb.source !== "" && thumb.region.shape !== "box"
            variant: RegionPainter.Uploads
            fit: RegionPainter.Contain
            closed: thumb.closedOutline
            points: thumb.region.points || []
            color: thumb.region.color || "#4CAF50"
            fillOpacity: thumb.region.opacity || 0.3
            strokeWidth: thumb.lineStroke
            basis: thumb.basis
        }
    }

    CasoruDialogPopup {
        id: renameDialog
        objectName: "editLabelDialog"
        property string typed: ""
        title: "Edit Label / Type"
        confirmLabel: "Save"
        confirmVariant: "primary"
        function openForSelection() {
            renameDialog.typed = st.selectedLabel
            renameDialog.open()
        }
        content: Component {
            Column {
                spacing: 12
                width: 360
                CasoruTextField {
                    objectName: "editLabelField"
                    width: parent.width
                    label: "Label"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: renameDialog.typed // qmllint disable unqualified
                    changeAction: function (t) {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        renameDialog.typed = t // qmllint disable unqualified
                    }
                }
                CasoruTextField {
                    objectName: "editTypeField"
                    width: parent.width
                    enabled: false
                    label: "Type"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.selectedType // qmllint disable unqualified
                }
            }
        }
        Component.onCompleted: renameDialog.onConfirm = function () {
            st.renameLabel(renameDialog.typed)
        }
    }

    CasoruBottomSheetPopup {
        id: photoSheet
        objectName: "addPhotoSheet"
        title: "Add Photo"
        builder: Component {
            Column {
                id: sheetBody
                property var sheet
                spacing: 4
                width: parent ? parent.width : 400
                Repeater {
                    model: [{entry: "gallery", label: "Choose from Gallery", icon: "assets/icons/ui/image.svg"},
                            {entry: "camera", label: "Take Photo", icon: "assets/icons/ui/photo_camera.svg"}]
                    delegate: CasoruButton {
                        id: sourceButton
                        required property var modelData
                        objectName: "photoSource:" + modelData.entry
                        // qmllint: an id of this file read in a delegate the view builds, which this qmllint does not follow.
                        width: sheetBody.width // qmllint disable unqualified
                        expand: true
                        variant: "ghost"
                        label: modelData.label
                        icon: modelData.icon
                        action: function () {
                            sheetBody.sheet.close()
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            st.addPhoto(sourceButton.modelData.entry) // qmllint disable unqualified
                        }
                    }
                }
                Rectangle {
                    width: sheetBody.width
                    height: 1
                    color: Ko.border
                }
                CasoruButton {
                    objectName: "photoSourceCancel"
                    width: sheetBody.width
                    expand: true
                    variant: "ghost"
                    label: "Cancel"
                    action: function () { sheetBody.sheet.close() }
                }
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        visible: !root.embedded
        title: "Train Model"
        currentRoute: "/dashboard/upload"
        body: root.embedded ? null : pageBody
    }

    // The page's body: inside the frame, or filling the screen when embedded.
    Item {
        id: pageBody
        anchors.fill: parent

        Flickable {
            id: content
            objectName: "uploadsContent"
            anchors.fill: parent
            visible: !st.loading
            contentWidth: width
            contentHeight: column.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: (content.width - width) / 2
                y: 20
                width: Math.min(content.width - 32, 980)
                spacing: 14

                Heading { text: "Set Label" }

                Flow {
                    width: parent.width
                    spacing: 12
                    CasoruTextField {
                        objectName: "newLabelField"
                        width: Math.min(320, column.width)
                        label: "Label"
                        text: st.newLabelText
                        changeAction: function (t) { st.newLabelText = t }
                    }
                    CasoruDropdown {
                        objectName: "newLabelType"
                        width: 160
                        label: "Type"
                        items: [{value: "face", label: "Face"}, {value: "object", label: "Object"}]
                        value: st.newLabelType === "object" ? items[1] : items[0]
                        itemLabel: function (item) { return item.label }
                        changeAction: function (item) { st.newLabelType = item.value }
                    }
                    CasoruButton {
                        objectName: "setLabel"
                        label: "Set"
                        action: function () { st.submitLabel() }
                    }
                }

                Flow {
                    objectName: "labelChips"
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: st.labels
                        delegate: CasoruChip {
                            required property var modelData
                            required property int index
                            objectName: "labelChip:" + modelData.text
                            label: modelData.text
                            selected: modelData.selected
                            action: function () { st.selectLabel(modelData.label, modelData.type) }
                        }
                    }
                }

                CasoruButton {
                    objectName: "editLabel"
                    visible: st.hasSelection
                    variant: "ghost"
                    size: "sm"
                    icon: "assets/icons/ui/edit.svg"
                    label: "Edit Label / Type"
                    action: function () { renameDialog.openForSelection() }
                }

                CasoruSpinner {
                    objectName: "picturesSpinner"
                    visible: st.picturesLoading
                    size: 24
                }

                Text {
                    objectName: "noPictures"
                    visible: !st.picturesLoading && st.storedCount === 0
                    text: "No pictures"
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }

                Flow {
                    objectName: "pictureTiles"
                    visible: !st.picturesLoading && st.storedCount > 0
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: st.pictureTiles
                        delegate: Column {
                            id: tile
                            required property var modelData
                            required property int index
                            readonly property bool stored: modelData.kind === "stored"
                            objectName: (tile.stored ? "storedTile:" : "draftTile:") + modelData.id
                            spacing: 4
                            Row {
                                spacing: 8
                                Item {
                                    objectName: "storedThumb"
                                    width: 180
                                    height: 120
                                    Thumb {
                                        anchors.fill: parent
                                        source: tile.modelData.source
                                        region: tile.modelData
                                        basis: tile.stored ? Qt.size(224, 224) : tile.modelData.basis
                                    }
                                    PendingBadge {
                                        visible: !tile.stored
                                        x: 4
                                        y: 4
                                    }
                                    CasoruTap {
                                        enabled: tile.stored && tile.modelData.editable
                                        // qmllint: an id of this file read in a delegate the view builds, which this qmllint does not follow.
                                        onTapped: st.editStoredPicture(tile.modelData.id) // qmllint disable unqualified
                                    }
                                }
                                Item {
                                    visible: tile.stored && tile.modelData.hasPending
                                    width: 180
                                    height: 120
                                    Thumb {
                                        anchors.fill: parent
                                        source: tile.modelData.pendingSource || ""
                                        region: tile.modelData.pending || ({})
                                        basis: Qt.size(224, 224)
                                    }
                                    PendingBadge {
                                        objectName: "redrawBadge"
                                        x: 4
                                        y: 4
                                    }
                                }
                            }
                            Row {
                                spacing: 14
                                LinkButton {
                                    objectName: "removeDraftTile"
                                    visible: !tile.stored
                                    text: "Remove"
                                    action: function () { st.removePending(tile.modelData.id) }
                                }
                                LinkButton {
                                    objectName: "editRegion"
                                    visible: tile.stored
                                    enabled: tile.stored && tile.modelData.editable
                                    text: "Edit Region"
                                    action: function () { st.editStoredPicture(tile.modelData.id) }
                                }
                                LinkButton {
                                    objectName: "deletePicture"
                                    visible: tile.stored
                                    danger: true
                                    text: "Delete"
                                    action: function () { st.deletePicture(tile.modelData.id) }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Ko.border
                }
                Heading { text: "Add Picture" }
                Row {
                    spacing: 14
                    CasoruButton {
                        objectName: "addPhoto"
                        label: "Add Photo"
                        icon: "assets/icons/ui/add_photo.svg"
                        action: function () { photoSheet.open() }
                    }
                    Caption {
                        objectName: "editingStoredNote"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: st.editingStored
                        text: "Editing region for server image"
                    }
                }

                Flow {
                    objectName: "canvasControls"
                    visible: st.hasCanvasPicture
                    width: parent.width
                    spacing: 16
                    CasoruDropdown {
                        objectName: "drawMode"
                        width: 150
                        items: [{value: "region", label: "Region"}, {value: "box", label: "Box"}]
                        value: st.drawMode === "box" ? items[1] : items[0]
                        itemLabel: function (item) { return item.label }
                        changeAction: function (item) { st.drawMode = item.value }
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
                                objectName: "canvasSwatch" + index
                                anchors.verticalCenter: parent.verticalCenter
                                width: 26
                                height: 26
                                radius: 13
                                color: modelData
                                // qmllint: an id of this file read in a delegate the view builds, which this qmllint does not follow.
                                border.width: Qt.colorEqual(st.color, modelData) ? 3 : 1 // qmllint disable unqualified
                                // qmllint: an id of this file read in a delegate the view builds, which this qmllint does not follow.
                                border.color: Qt.colorEqual(st.color, modelData) ? Ko.text : Ko.border // qmllint disable unqualified
                                CasoruTap {
                                    // qmllint: an id of this file read in a delegate the view builds, which this qmllint does not follow.
                                    onTapped: st.color = swatch.modelData // qmllint disable unqualified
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
                            objectName: "canvasOpacity"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 140
                            from: 0.1
                            to: 0.9
                            stepSize: 0.1
                            snapMode: Slider.SnapAlways
                            value: st.fillOpacity
                            onMoved: st.fillOpacity = value
                        }
                        Caption {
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
                            objectName: "canvasThickness"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 140
                            from: 2
                            to: 30
                            stepSize: 1
                            snapMode: Slider.SnapAlways
                            value: st.strokeWidth
                            onMoved: st.strokeWidth = value
                        }
                        Caption {
                            anchors.verticalCenter: parent.verticalCenter
                            text: st.strokeWidth.toFixed(0)
                        }
                    }
                }

                Item {
                    id: area
                    objectName: "canvasArea"
                    visible: st.hasCanvasPicture
                    width: parent.width
                    height: Math.round(width * 9 / 16)
                    clip: true
                    onWidthChanged: st.setAreaSize(width, height)
                    onHeightChanged: st.setAreaSize(width, height)
                    Component.onCompleted: st.setAreaSize(width, height)
                    Rectangle {
                        anchors.fill: parent
                        color: Ko.surfaceAlt
                    }
                    Image {
                        anchors.fill: parent
                        source: st.canvasSource
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        smooth: true
                    }
                    BoxPainter {
                        objectName: "canvasBox"
                        anchors.fill: parent
                        visible: st.drawMode === "box"
                        variant: RegionPainter.Uploads
                        fit: RegionPainter.Fill
                        points: st.canvasPoints
                        color: st.color
                        fillOpacity: st.fillOpacity
                        strokeWidth: st.strokeWidth
                        basis: st.canvasBasis
                    }
                    PolylinePainter {
                        objectName: "canvasRegion"
                        anchors.fill: parent
                        visible: st.drawMode !== "box"
                        variant: RegionPainter.Uploads
                        fit: RegionPainter.Fill
                        closed: false
                        points: st.canvasPoints
                        color: st.color
                        fillOpacity: st.fillOpacity
                        strokeWidth: st.strokeWidth
                        basis: st.canvasBasis
                    }
                    MouseArea {
                        id: pointer
                        objectName: "canvasPointer"
                        anchors.fill: parent
                        preventStealing: true
                        cursorShape: Qt.CrossCursor
                        property point origin
                        property bool dragging: false
                        onPressed: function (mouse) {
                            pointer.origin = Qt.point(mouse.x, mouse.y)
                            pointer.dragging = false
                        }
                        onPositionChanged: function (mouse) {
                            if (!pointer.dragging) {
                                if (Math.abs(mouse.x - pointer.origin.x) + Math.abs(mouse.y - pointer.origin.y) < 4)
                                    return
                                pointer.dragging = true
                                st.dragStart(pointer.origin.x, pointer.origin.y)
                            }
                            st.dragUpdate(mouse.x, mouse.y)
                        }
                        onReleased: function (mouse) {
                            if (pointer.dragging)
                                st.dragEnd()
                            else
                                st.press(mouse.x, mouse.y)
                            pointer.dragging = false
                        }
                    }
                }

                Row {
                    visible: st.hasCanvasPicture
                    spacing: 12
                    CasoruButton {
                        objectName: "addToList"
                        visible: !st.editingStored
                        label: "Add to List"
                        action: function () { st.addToList() }
                    }
                    CasoruButton {
                        objectName: "cancelCanvas"
                        variant: "ghost"
                        label: "Cancel"
                        action: function () { st.cancelCanvas() }
                    }
                }

                Column {
                    objectName: "pendingSection"
                    visible: st.pending.length > 0
                    width: parent.width
                    spacing: 12
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Ko.border
                    }
                    Heading { text: "Pending Uploads" }
                    Flow {
                        width: parent.width
                        spacing: 12
                        Repeater {
                            model: st.pending
                            delegate: Column {
                                id: pendingThumb
                                required property var modelData
                                required property int index
                                objectName: "pending:" + modelData.id
                                spacing: 4
                                width: 110
                                Thumb {
                                    objectName: "pendingThumb"
                                    width: 100
                                    height: 100
                                    source: pendingThumb.modelData.source
                                    region: pendingThumb.modelData
                                    basis: pendingThumb.modelData.basis
                                    boxStroke: 4
                                    lineStroke: 6
                                    closedOutline: false
                                    CasoruTap {
                                        // qmllint: an id of this file read in a delegate the view builds, which this qmllint does not follow.
                                        onTapped: st.loadPendingIntoCanvas(pendingThumb.modelData.id) // qmllint disable unqualified
                                    }
                                }
                                Text {
                                    width: parent.width
                                    text: pendingThumb.modelData.caption
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                }
                                LinkButton {
                                    objectName: "removePending"
                                    text: "Remove"
                                    action: function () { st.removePending(pendingThumb.modelData.id) }
                                }
                            }
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 12
                        CasoruButton {
                            objectName: "uploadThisLabel"
                            label: "Upload This Label"
                            icon: "assets/icons/ui/cloud_upload.svg"
                            loading: st.uploading
                            action: function () { st.uploadThisLabel() }
                        }
                        CasoruButton {
                            objectName: "uploadAllLabels"
                            label: "Upload All Labels"
                            icon: "assets/icons/ui/cloud_upload.svg"
                            loading: st.uploading
                            action: function () { st.uploadAll() }
                        }
                    }
                }

                CasoruButton {
                    objectName: "deleteByLabelAndType"
                    visible: st.storedCount > 0
                    variant: "danger"
                    label: "Delete By Label & Type"
                    action: function () { st.deleteSelection() }
                }
            }
        }

        CasoruSpinner {
            objectName: "uploadsSpinner"
            anchors.centerIn: parent
            visible: st.loading
            size: 32
        }
    }
}
