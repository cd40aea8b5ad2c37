import QtQuick
import QtQuick.Controls as C
import Casoru.Ui
import Casoru.Features

// The full-screen page between a pick and a send: the picked files, the one
// shown large, a strip to choose, reorder, remove and add, the image quality,
// and the caption that goes with the last item. Everything it shows and does
// is its state's (MediaSendPreviewScreenState).
Rectangle {
    id: root
    property var route
    readonly property var st: route && route.screenArgs ? route.screenArgs.state : null
    objectName: "MediaSendPreviewScreen"
    color: "black"
    focus: true
    Keys.onEscapePressed: if (st) st.cancel()

    // --- top bar ---
    Item {
        id: bar
        width: parent.width
        height: 56
        MediaIconButton {
            objectName: "media-preview-cancel"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/close.svg"
            tooltip: "Cancel"
            action: function () { if (root.st) root.st.cancel() }
        }
        Text {
            objectName: "media-preview-title"
            x: 60
            width: parent.width - x - (quality.visible ? quality.width + 16 : 16)
            anchors.verticalCenter: parent.verticalCenter
            text: root.st ? root.st.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.family: Ko.headingFont
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Rectangle {
            id: quality
            objectName: "media-preview-quality"
            visible: root.st !== null && root.st.hasImages
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 34
            width: qualityRow.implicitWidth + 20
            radius: 17
            color: Qt.rgba(1, 1, 1, 0.14)
            Row {
                id: qualityRow
                anchors.centerIn: parent
                spacing: 6
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 16
                    color: "white"
                    source: root.st && root.st.originalQuality ? "assets/icons/ui/hd.svg" : "assets/icons/ui/resize.svg"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.st && root.st.originalQuality ? "Original" : "Standard"
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
            TapHandler { onTapped: root.st.toggleQuality() }
        }
    }

    // --- main preview ---
    Item {
        id: main
        objectName: "media-preview-main"
        anchors.top: bar.bottom
        anchors.bottom: strip.visible ? strip.top : caption.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        readonly property var item: root.st ? root.st.selectedItem : ({})
        readonly property bool image: item.kind === "image" && mainImage.status !== Image.Error
        clip: true
        Flickable {
            id: viewer
            anchors.fill: parent
            visible: main.image
            contentWidth: width * mainImage.zoom
            contentHeight: height * mainImage.zoom
            boundsBehavior: Flickable.StopAtBounds
            Image {
                id: mainImage
                property real zoom: 1
                width: viewer.width * zoom
                height: viewer.height * zoom
                source: main.item.kind === "image" ? main.item.source : ""
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 2048
                onSourceChanged: zoom = 1
            }
            WheelHandler {
                onWheel: function (event) {
                    mainImage.zoom = Math.max(1, Math.min(5, mainImage.zoom * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)))
                }
            }
            PinchHandler {
                target: null
                property real startZoom: 1
                onActiveChanged: if (active) startZoom = mainImage.zoom
                onActiveScaleChanged: mainImage.zoom = Math.max(1, Math.min(5, startZoom * activeScale))
            }
        }
        Column {
            objectName: "media-preview-tile"
            visible: !main.image && main.item.kind !== undefined
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            spacing: 14
            CasoruIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 96
                color: Qt.rgba(1, 1, 1, 0.8)
                source: main.item.kind === "video" ? "assets/icons/ui/movie.svg"
                      : main.item.kind === "audio" ? "assets/icons/ui/music_note.svg" : "assets/icons/ui/description.svg"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: main.item.name !== undefined ? main.item.name : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                color: "white"
                font.pixelSize: 15
            }
        }
    }

    // --- thumbnail strip ---
    ListView {
        id: strip
        objectName: "media-preview-strip"
        visible: root.st !== null && root.st.showStrip
        anchors.bottom: caption.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        height: 72
        orientation: ListView.Horizontal
        spacing: 8
        model: root.st ? root.st.items : []
        interactive: !dragging
        property bool dragging: false
        footer: Item {
            width: addMore.visible ? 64 : 0
            height: 72
            Rectangle {
                id: addMore
                objectName: "media-preview-add-more"
                // qmllint: an id of this file read in the list's footer or delegates; this Qt builds no footer of a bound file.
                visible: root.st !== null && root.st.canAddMore // qmllint disable unqualified
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 56
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.14)
                CasoruIcon { anchors.centerIn: parent; size: 26; source: "assets/icons/ui/add.svg"; color: "white" }
                // qmllint: an id of this file read in the list's footer or delegates; this Qt builds no footer of a bound file.
                TapHandler { onTapped: root.st.addMore() } // qmllint disable unqualified
            }
        }
        delegate: Item {
            id: thumb
            required property var modelData
            required property int index
            objectName: modelData.key
            width: 56
            height: 72
            z: drag.active ? 2 : 1
            Rectangle {
                id: face
                y: 8
                width: 56
                height: 56
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.1)
                // qmllint: an id of this file read in the list's footer or delegates; this Qt builds no footer of a bound file.
                border.width: root.st && root.st.selectedIndex === thumb.index ? 3 : 1 // qmllint disable unqualified
                border.color: root.st && root.st.selectedIndex === thumb.index ? Ko.accent : Qt.rgba(1, 1, 1, 0.3) // qmllint disable unqualified
                clip: true
                Image {
                    id: thumbImage
                    anchors.fill: parent
                    anchors.margins: parent.border.width
                    visible: thumb.modelData.kind === "image" && status !== Image.Error
                    source: thumb.modelData.kind === "image" ? thumb.modelData.source : ""
                    asynchronous: true
                    sourceSize.width: 112
                    fillMode: Image.PreserveAspectCrop
                }
                CasoruIcon {
                    anchors.centerIn: parent
                    visible: !thumbImage.visible
                    size: 24
                    color: "white"
                    source: thumb.modelData.kind === "image" ? "assets/icons/ui/broken_image.svg" : "assets/icons/ui/description.svg"
                }
                TapHandler {
                    // qmllint: an id of this file read in the list's footer or delegates; this Qt builds no footer of a bound file.
                    onTapped: root.st.select(thumb.index) // qmllint disable unqualified
                    onLongPressed: strip.dragging = true // qmllint disable unqualified
                }
                DragHandler {
                    id: drag
                    // qmllint: an id of this file read in the list's footer or delegates; this Qt builds no footer of a bound file.
                    enabled: strip.dragging // qmllint disable unqualified
                    yAxis.enabled: false
                    onActiveChanged: {
                        if (!active) {
                            const to = Math.max(0, Math.min(root.st.count - 1,
                                                 Math.round((thumb.x + face.x + translation.x) / (56 + strip.spacing))))
                            face.x = 0
                            strip.dragging = false
                            root.st.reorder(thumb.index, to)
                        }
                    }
                }
            }
            Rectangle {
                objectName: "media-thumb-remove-" + thumb.index
                x: 56 - 16
                y: 2
                width: 20
                height: 20
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.75)
                border.color: "white"
                border.width: 1
                CasoruIcon { anchors.centerIn: parent; size: 12; source: "assets/icons/ui/close.svg"; color: "white" }
                // qmllint: an id of this file read in the list's footer or delegates; this Qt builds no footer of a bound file.
                TapHandler { onTapped: root.st.removeAt(thumb.index) } // qmllint disable unqualified
            }
        }
    }

    // --- caption bar ---
    Row {
        id: caption
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12
        spacing: 10
        Rectangle {
            width: parent.width - send.width - parent.spacing
            height: Math.min(captionField.lineHeightPx * 4, Math.max(captionField.lineHeightPx, captionField.contentHeight)) + 20
            radius: 22
            color: Qt.rgba(1, 1, 1, 0.12)
            anchors.bottom: parent.bottom
            C.ScrollView {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                // The field's height holds the lines and these margins only.
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                C.TextArea {
                    id: captionField
                    objectName: "media-preview-caption"
                    readonly property real lineHeightPx: font.pixelSize * 1.4
                    padding: 0
                    placeholderText: "Add a caption\u2026"
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.5)
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: "white"
                    background: null
                    font.pixelSize: 15
                    text: root.st ? root.st.caption : ""
                    onTextChanged: if (root.st && root.st.caption !== text) root.st.caption = text
                    // Enter sends, as in the chat's own composer; Shift+Enter
                    // starts a new line of the caption.
                    Keys.onPressed: function (event) {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && !(event.modifiers & Qt.ShiftModifier)) {
                            if (root.st) root.st.send()
                            event.accepted = true
                        }
                    }
                }
            }
        }
        Item {
            id: send
            objectName: "media-preview-send"
            width: 48
            height: 48
            anchors.bottom: parent.bottom
            CasoruGradientRect {
                anchors.fill: parent
                radius: 24
                colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                begin: Qt.point(-1, -1)
                end: Qt.point(1, 1)
            }
            CasoruIcon { anchors.centerIn: parent; size: 22; source: "assets/icons/ui/arrow_up.svg"; color: "white" }
            TapHandler { onTapped: root.st.send() }
            CasoruFocusRing { radius: 24; onActivated: root.st.send() }
        }
    }
}
