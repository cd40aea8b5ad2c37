pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The "Pictures" tab of the AI detector screen: a header to make an empty
// label and upload every pending draft, then one card per label with its
// pending drafts and server pictures. Pulling the list down reloads the
// labels. The logic lives in the screen's state; this file only shows it and
// answers its questions (confirmations, the picture source).
Item {
    id: tab
    required property AiDetectorScreenState screenState
    readonly property alias confirmDialog: dialogs.confirmDialog
    readonly property alias labelDialog: dialogs.labelDialog
    readonly property alias sourceSheet: dialogs.sourceSheet
    readonly property alias enlargedView: enlargedView
    objectName: "picturesTab"

    component Line: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    component Heading: Text {
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 15
        font.weight: Font.Bold
    }

    // A small button that reads busyText with a small spinner while busy.
    component BusyButton: Row {
        id: busyRow
        property string text: ""
        property string busyText: "Uploading…"
        property string icon: ""
        property string variant: "primary"
        property bool busy: false
        property var action: null
        spacing: 6
        CasoruSpinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: busyRow.busy
            size: 14
        }
        CasoruButton {
            objectName: "busyButton"
            label: busyRow.busy ? busyRow.busyText : busyRow.text
            icon: busyRow.busy ? "" : busyRow.icon
            variant: busyRow.variant
            size: "sm"
            action: busyRow.busy ? null : busyRow.action
        }
    }

    // A picture with its region painted over it, fitted whole.
    component RegionImage: Item {
        id: regionImage
        property string source: ""
        property var region: ({})
        property real stroke: 2
        Image {
            anchors.fill: parent
            source: regionImage.source
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
        }
        BoxPainter {
            anchors.fill: parent
            visible: regionImage.source !== "" && regionImage.region.shape === "box"
            variant: RegionPainter.AiDetector
            fit: RegionPainter.Contain
            points: regionImage.region.points || []
            color: regionImage.region.color || "#4CAF50"
            fillOpacity: regionImage.region.opacity === undefined ? 0.3 : regionImage.region.opacity
            strokeWidth: regionImage.stroke
            basis: regionImage.region.basis || Qt.size(0, 0)
        }
        PolylinePainter {
            anchors.fill: parent
            visible: regionImage.source !== "" && regionImage.region.shape !== "box"
            variant: RegionPainter.AiDetector
            fit: RegionPainter.Contain
            closed: true
            points: regionImage.region.points || []
            color: regionImage.region.color || "#4CAF50"
            fillOpacity: regionImage.region.opacity === undefined ? 0.3 : regionImage.region.opacity
            strokeWidth: regionImage.stroke
            basis: regionImage.region.basis || Qt.size(0, 0)
        }
    }

    // The 120 × 90 area of a thumbnail.
    component ThumbArea: Rectangle {
        id: thumbArea
        property string source: ""
        property var region: ({})
        property bool hasImage: true
        signal opened()
        objectName: "thumbArea"
        width: 120
        height: 90
        radius: 8
        color: Ko.surfaceAlt
        border.color: Ko.border
        border.width: 1
        clip: true
        Line {
            objectName: "noImage"
            anchors.centerIn: parent
            visible: !thumbArea.hasImage
            text: "No image"
            color: Ko.textMuted
            font.pixelSize: 12
        }
        RegionImage {
            anchors.fill: parent
            anchors.margins: 1
            visible: thumbArea.hasImage
            source: thumbArea.source
            region: thumbArea.region
        }
        CasoruTap {
            enabled: thumbArea.hasImage
            onTapped: thumbArea.opened()
        }
    }

    component SmallButton: CasoruButton {
        property bool danger: false
        variant: danger ? "danger" : "ghost"
        size: "sm"
    }

    // The questions of the state, in a file of their own: their contents
    // are built by the popups' loaders, outside this file's bound context.
    AiDetectorPictureDialogs {
        id: dialogs
        screenState: tab.screenState
    }

    // The enlarged view of a picture with its region.
    T.Popup {
        id: enlargedView
        objectName: "enlargedPicture"
        property string source: ""
        property var region: ({})
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        padding: 16
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.cardRadius + 4
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        contentItem: RegionImage {
            implicitWidth: 360
            implicitHeight: 260
            source: enlargedView.source
            region: enlargedView.region
            stroke: 3
        }
    }

    CasoruSpinner {
        objectName: "labelsSpinner"
        anchors.centerIn: parent
        visible: tab.screenState.labelsLoading
    }

    Flickable {
        id: list
        objectName: "picturesContent"
        anchors.fill: parent
        visible: !tab.screenState.labelsLoading
        clip: true
        contentWidth: width
        contentHeight: cards.implicitHeight + 32
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (verticalOvershoot < -64) tab.screenState.refreshLabels()

        Column {
            id: cards
            width: Math.min(list.width - 32, 960)
            x: (list.width - width) / 2
            y: 16
            spacing: 12

            KoSurface {
                objectName: "labelHeaderCard"
                width: cards.width
                implicitHeight: header.implicitHeight + 2 * padding
                Column {
                    id: header
                    width: parent.width
                    spacing: 12
                    Heading { text: "Set Label and Type" }
                    Row {
                        width: parent.width
                        spacing: 12
                        CasoruTextField {
                            objectName: "newLabelField"
                            width: parent.width - typeField.width - parent.spacing
                            label: "Label"
                            text: tab.screenState.newLabelText
                            changeAction: function (text) { tab.screenState.newLabelText = text }
                        }
                        CasoruDropdown {
                            id: typeField
                            objectName: "newLabelType"
                            width: 180
                            label: "Type"
                            items: tab.screenState.typeItems
                            value: tab.screenState.newLabelType === "object" ? tab.screenState.typeItems[1] : tab.screenState.typeItems[0]
                            itemLabel: function (item) { return item.text }
                            changeAction: function (item) { tab.screenState.newLabelType = item && item.value ? item.value : "" }
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 12
                        CasoruButton {
                            objectName: "createEmptyLabel"
                            label: "Create Empty Label"
                            icon: "assets/icons/ui/add.svg"
                            variant: "secondary"
                            size: "sm"
                            action: function () { tab.screenState.createEmptyLabel() }
                        }
                        BusyButton {
                            objectName: "uploadAllPendingAll"
                            visible: tab.screenState.hasPendingDrafts
                            text: "Upload All Pending (All)"
                            icon: "assets/icons/ui/cloud_upload.svg"
                            busy: tab.screenState.uploadingAll
                            action: function () { tab.screenState.uploadAllPendingForAll() }
                        }
                    }
                }
            }

            Repeater {
                model: tab.screenState.pictureCards
                delegate: KoSurface {
                    id: card
                    required property var modelData
                    readonly property bool hasDrafts: modelData.drafts.length > 0
                    readonly property bool hasPictures: modelData.pictures.length > 0
                    objectName: "labelCard:" + modelData.key
                    width: cards.width
                    padding: 12
                    implicitHeight: cardBody.implicitHeight + 2 * padding

                    Column {
                        id: cardBody
                        width: parent.width
                        spacing: 10

                        Item {
                            objectName: "labelRow"
                            width: parent.width
                            height: 52
                            CasoruTap {
                                onTapped: tab.screenState.toggleExpand(card.modelData.key)
                            }
                            Column {
                                anchors.left: parent.left
                                anchors.right: actions.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Line {
                                    objectName: "labelTitle"
                                    width: parent.width
                                    text: card.modelData.title
                                    font.weight: Font.Bold
                                    elide: Text.ElideRight
                                    wrapMode: Text.NoWrap
                                }
                                Line {
                                    objectName: "labelType"
                                    width: parent.width
                                    text: card.modelData.type
                                    color: Ko.textMuted
                                    font.pixelSize: 12
                                }
                            }
                            Row {
                                id: actions
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                CasoruIconButton {
                                    objectName: "labelTune"
                                    icon: "assets/icons/ui/tune.svg"
                                    tooltip: "Update Label & Type"
                                    action: function () { tab.screenState.requestLabelUpdate(card.modelData.key) }
                                }
                                CasoruIconButton {
                                    objectName: "labelAddPhoto"
                                    icon: "assets/icons/ui/add_photo.svg"
                                    tooltip: "Add Picture"
                                    action: function () { tab.screenState.addPicture(card.modelData.key) }
                                }
                                CasoruIconButton {
                                    objectName: "labelDelete"
                                    icon: "assets/icons/ui/delete.svg"
                                    iconColor: Ko.danger
                                    tooltip: "Delete label"
                                    action: function () { tab.screenState.deleteLabel(card.modelData.key) }
                                }
                                CasoruIcon {
                                    objectName: "labelExpandIndicator"
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: "assets/icons/ui/expand_more.svg"
                                    rotation: card.modelData.expanded ? 180 : 0
                                    color: Ko.textMuted
                                }
                            }
                        }

                        Item {
                            id: reveal
                            width: parent.width
                            visible: opacity > 0
                            opacity: card.modelData.expanded ? 1 : 0
                            height: !card.modelData.expanded ? 0 : card.modelData.loading ? 48 : body.implicitHeight
                            Behavior on opacity {
                                enabled: !CasoruTheme.reduceMotion
                                NumberAnimation { duration: 200 }
                            }

                            CasoruSpinner {
                                objectName: "picturesSpinner"
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: card.modelData.loading
                            }

                            Column {
                                id: body
                                width: parent.width
                                spacing: 10
                                visible: !card.modelData.loading

                                Heading {
                                    objectName: "pendingHeading"
                                    visible: card.hasDrafts
                                    text: "Pending drafts"
                                }
                                Flow {
                                    objectName: "draftThumbs"
                                    width: parent.width
                                    visible: card.hasDrafts
                                    spacing: 12
                                    Repeater {
                                        model: card.modelData.drafts
                                        delegate: Column {
                                            id: draftThumb
                                            required property var modelData
                                            objectName: "draft:" + modelData.id
                                            spacing: 6
                                            ThumbArea {
                                                source: draftThumb.modelData.source
                                                region: draftThumb.modelData.region
                                                Rectangle {
                                                    objectName: "draftBadge"
                                                    x: 4
                                                    y: 4
                                                    width: badgeText.implicitWidth + 10
                                                    height: badgeText.implicitHeight + 4
                                                    radius: 4
                                                    color: Ko.warning
                                                    Text {
                                                        id: badgeText
                                                        objectName: "draftBadgeText"
                                                        anchors.centerIn: parent
                                                        text: draftThumb.modelData.badge
                                                        textFormat: Text.PlainText
                                                        color: "#1A1A1A"
                                                        font.family: Ko.bodyFont
                                                        font.pixelSize: 10
                                                        font.weight: Font.Bold
                                                    }
                                                }
                                            }
                                            Row {
                                                spacing: 4
                                                SmallButton {
                                                    objectName: "editDraft"
                                                    label: "Edit"
                                                    icon: "assets/icons/ui/edit.svg"
                                                    action: draftThumb.modelData.uploading ? null : function () {
                                                        tab.screenState.editDraft(card.modelData.key, draftThumb.modelData.id)
                                                    }
                                                }
                                                BusyButton {
                                                    objectName: "uploadDraft"
                                                    text: draftThumb.modelData.isUpdate ? "Update" : "Upload"
                                                    icon: "assets/icons/ui/cloud_upload.svg"
                                                    variant: "ghost"
                                                    busy: draftThumb.modelData.uploading
                                                    action: function () {
                                                        tab.screenState.uploadDraft(card.modelData.key, draftThumb.modelData.id)
                                                    }
                                                }
                                                SmallButton {
                                                    objectName: "removeDraft"
                                                    label: "Remove"
                                                    danger: true
                                                    icon: "assets/icons/ui/close.svg"
                                                    action: draftThumb.modelData.uploading ? null : function () {
                                                        tab.screenState.removeDraft(card.modelData.key, draftThumb.modelData.id)
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                                Rectangle {
                                    width: parent.width
                                    height: 1
                                    visible: card.hasDrafts
                                    color: Ko.border
                                }

                                Flow {
                                    objectName: "pictureThumbs"
                                    width: parent.width
                                    visible: card.hasPictures
                                    spacing: 12
                                    Repeater {
                                        model: card.modelData.pictures
                                        delegate: Column {
                                            id: pictureThumb
                                            required property var modelData
                                            objectName: "picture:" + modelData.id
                                            spacing: 6
                                            ThumbArea {
                                                source: pictureThumb.modelData.source
                                                region: pictureThumb.modelData.region
                                                hasImage: pictureThumb.modelData.hasImage
                                                onOpened: {
                                                    enlargedView.source = pictureThumb.modelData.source
                                                    enlargedView.region = pictureThumb.modelData.region
                                                    enlargedView.open()
                                                }
                                            }
                                            Row {
                                                spacing: 4
                                                SmallButton {
                                                    objectName: "editPicture"
                                                    label: "Edit"
                                                    icon: "assets/icons/ui/edit.svg"
                                                    action: pictureThumb.modelData.hasImage ? function () {
                                                        tab.screenState.editPicture(card.modelData.key, pictureThumb.modelData.id)
                                                    } : null
                                                }
                                                BusyButton {
                                                    objectName: "deletePicture"
                                                    text: "Delete"
                                                    busyText: "Deleting…"
                                                    icon: "assets/icons/ui/delete.svg"
                                                    variant: "danger"
                                                    busy: pictureThumb.modelData.deleting
                                                    action: function () {
                                                        tab.screenState.deletePicture(card.modelData.key, pictureThumb.modelData.id)
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }

                                Line {
                                    objectName: "noPicturesYet"
                                    width: parent.width
                                    visible: !card.hasPictures && !card.hasDrafts
                                    text: "No pictures yet. Add one using the button above."
                                    color: Ko.textMuted
                                }

                                Flow {
                                    width: parent.width
                                    spacing: 12
                                    CasoruButton {
                                        objectName: "addPicture"
                                        label: "Add Picture"
                                        icon: "assets/icons/ui/add_photo.svg"
                                        variant: "secondary"
                                        size: "sm"
                                        action: function () { tab.screenState.addPicture(card.modelData.key) }
                                    }
                                    BusyButton {
                                        objectName: "uploadPending"
                                        visible: card.hasDrafts
                                        text: "Upload Pending"
                                        icon: "assets/icons/ui/cloud_upload.svg"
                                        busy: card.modelData.uploading
                                        action: function () { tab.screenState.uploadAllPendingForLabel(card.modelData.key) }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
