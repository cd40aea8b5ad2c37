import QtQuick
import Qt5Compat.GraphicalEffects
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The attachment of one message inside its bubble: a picture, a video card,
// an inline audio player or a file tile, with the download badge of its URL's
// shared state and, on the user's own upload, its progress with a cancel or
// its retry. Taps on a downloaded copy open it through the sender (which
// asks first); every local path the bubble learns goes to the sender too.
Item {
    id: root
    property var attachment: ({})
    property bool isMine: false
    property string sendStatus: ""
    property var uploadProgress: -1
    property string messageKey: ""
    property string localId: ""
    property var sender: null
    readonly property bool uploading: sendStatus === "sending"
    readonly property bool failed: sendStatus === "failed"
    readonly property color fg: isMine ? "white" : Ko.text
    readonly property color fgMuted: isMine ? Qt.rgba(1, 1, 1, 0.7) : Ko.textMuted
    objectName: "chatAttachmentBubble"
    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    AttachmentBubbleState {
        id: st
        attachment: root.attachment
        isMine: root.isMine
        isUploading: root.uploading
        uploadFailed: root.failed
        onLocalPathReady: function (path) { if (root.sender) root.sender.recordLocalPath(root.messageKey, path) }
    }

    function openCopy() {
        if (root.uploading || !st.hasLocalCopy)
            return
        if (st.kind === "image")
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            Navigator.pushScreen("FullscreenImagePage", {"image": st.localSource, "title": st.fileTitle}) // qmllint disable unqualified
        else if (root.sender)
            root.sender.askToOpen(st.localPath, st.fileName)
    }
    function openVideo() {
        if (root.uploading || st.videoSource === "")
            return
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        Navigator.pushScreen("VideoPlayerPage", {"source": st.videoSource, "title": st.fileTitle}) // qmllint disable unqualified
    }

    Item {
        id: body
        opacity: root.uploading ? 0.7 : (root.failed ? 0.55 : 1)
        // qmllint: a Loader's item is typed as a plain QObject; here it is always the component's own item.
        implicitWidth: loader.item ? loader.item.implicitWidth : 0 // qmllint disable type
        implicitHeight: loader.item ? loader.item.implicitHeight : 0 // qmllint disable type
        width: implicitWidth
        height: implicitHeight
        Loader {
            id: loader
            sourceComponent: st.kind === "image" ? imageBody
                           : st.kind === "video" ? videoBody
                           : st.kind === "audio" ? audioBody : fileBody
        }
    }

    // --- the upload overlay ---
    Rectangle {
        objectName: "attachment-upload-progress"
        visible: root.uploading
        anchors.centerIn: body
        width: 44
        height: 44
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.55)
        AttachmentProgressRing {
            anchors.centerIn: parent
            size: 34
            value: root.uploadProgress >= 0 ? root.uploadProgress : -1
        }
        CasoruIcon {
            anchors.centerIn: parent
            size: 14
            source: "assets/icons/ui/close.svg"
            color: "white"
        }
        TapHandler { onTapped: if (root.sender) root.sender.cancelUpload(root.localId) }
    }
    MediaIconButton {
        objectName: "attachment-upload-retry"
        visible: root.failed
        anchors.centerIn: body
        icon: "assets/icons/ui/refresh.svg"
        tooltip: "Retry"
        action: function () { if (root.sender) root.sender.retryUpload(root.localId) }
    }

    // --- the download badge ---
    Component {
        id: badge
        Rectangle {
            id: pill
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            objectName: "attachment-download-badge-" + st.phase // qmllint disable unqualified
            readonly property bool busy: st.phase === "downloading" // qmllint disable unqualified
            height: 40
            width: row.implicitWidth + 16
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.55)
            Row {
                id: row
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Item {
                    width: 34
                    height: 34
                    AttachmentProgressRing {
                        visible: pill.busy
                        anchors.centerIn: parent
                        size: 34
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        value: st.progress > 0 ? st.progress : -1 // qmllint disable unqualified
                    }
                    CasoruIcon {
                        anchors.centerIn: parent
                        size: pill.busy ? 14 : 20
                        color: "white"
                        source: pill.busy ? "assets/icons/ui/close.svg"
                              // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                              : st.phase === "failed" ? "assets/icons/ui/refresh.svg" : "assets/icons/ui/download.svg" // qmllint disable unqualified
                    }
                }
                Text {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: !pill.busy && st.sizeText !== "" // qmllint disable unqualified
                    anchors.verticalCenter: parent.verticalCenter
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.sizeText // qmllint disable unqualified
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    // --- image ---
    Component {
        id: imageBody
        Item {
            id: frame
            readonly property real aspect: {
                const w = root.attachment && root.attachment.width ? root.attachment.width : 0
                const h = root.attachment && root.attachment.height ? root.attachment.height : 0
                return w > 0 && h > 0 ? h / w : 0
            }
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            readonly property bool placeholder: !st.hasLocalCopy && (st.thumbnailSource === "" || thumb.status === Image.Error) // qmllint disable unqualified
            // The corners are cut by a shader; the software renderer has none
            // and would draw nothing through the mask, so there the picture
            // stands square, clipped to its frame.
            readonly property bool rounded: GraphicsInfo.shaderType === GraphicsInfo.RhiShader
            implicitWidth: 220
            implicitHeight: placeholder ? 170 : Math.min(280, Math.max(120, aspect > 0 ? 220 * aspect : 170))
            Rectangle {
                id: roundMask
                anchors.fill: parent
                radius: 12
                visible: false
            }
            Item {
                id: picture
                anchors.fill: parent
                clip: true
                layer.enabled: frame.rounded
                layer.effect: OpacityMask {
                    objectName: "attachment-image-rounded"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    maskSource: roundMask // qmllint disable unqualified
                }
                Rectangle { anchors.fill: parent; color: Ko.alpha(Ko.textMuted, 0.18) }
                Image {
                    objectName: "attachment-image-local"
                    anchors.fill: parent
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.hasLocalCopy // qmllint disable unqualified
                    source: st.hasLocalCopy ? st.localSource : "" // qmllint disable unqualified
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 440
                }
                Image {
                    id: thumb
                    objectName: "attachment-image-thumbnail"
                    anchors.fill: parent
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: !st.hasLocalCopy && !frame.placeholder // qmllint disable unqualified
                    source: st.hasLocalCopy ? "" : st.thumbnailSource // qmllint disable unqualified
                    fillMode: Image.PreserveAspectCrop
                    smooth: false
                }
                CasoruIcon {
                    objectName: "attachment-image-placeholder"
                    visible: frame.placeholder
                    anchors.centerIn: parent
                    // Above the download badge, which holds the size text.
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    anchors.verticalCenterOffset: imageBadge.active ? -(imageBadge.height / 2 + size / 2 + 6) : 0 // qmllint disable unqualified
                    size: 40
                    source: "assets/icons/ui/image.svg"
                    color: Ko.textMuted
                }
            }
            Loader {
                id: imageBadge
                objectName: "attachment-image-badge"
                anchors.centerIn: parent
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                active: !st.hasLocalCopy && !root.uploading && st.hasRemote // qmllint disable unqualified
                sourceComponent: badge // qmllint disable unqualified
            }
            TapHandler {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                enabled: !root.uploading // qmllint disable unqualified
                onTapped: {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    if (st.hasLocalCopy) // qmllint disable unqualified
                        root.openCopy()
                    else
                        st.tapDownload()
                }
            }
            Item {
                objectName: "attachment-image-download-area"
                anchors.fill: parent
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: !st.hasLocalCopy && st.hasRemote && !root.uploading // qmllint disable unqualified
            }
        }
    }

    // --- video ---
    Component {
        id: videoBody
        Rectangle {
            implicitWidth: 220
            implicitHeight: 150
            radius: 12
            color: "#1C1C22"
            CasoruIcon {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -28
                size: 40
                source: "assets/icons/ui/movie.svg"
                color: Qt.rgba(1, 1, 1, 0.35)
            }
            Rectangle {
                objectName: "attachment-video-play"
                anchors.centerIn: parent
                width: 48
                height: 48
                radius: 24
                color: Qt.rgba(1, 1, 1, 0.9)
                CasoruIcon { anchors.centerIn: parent; size: 22; source: "assets/icons/ui/play.svg"; color: "#1C1C22" }
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                TapHandler { onTapped: root.openVideo() } // qmllint disable unqualified
            }
            Text {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: st.fileName !== "" ? st.fileTitle : "" // qmllint disable unqualified
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 12
            }
            Loader {
                objectName: "attachment-video-download"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                active: !st.hasLocalCopy && st.hasRemote && !root.uploading // qmllint disable unqualified
                sourceComponent: badge // qmllint disable unqualified
                TapHandler { onTapped: st.tapDownload() } // qmllint disable unqualified
            }
        }
    }

    // --- audio ---
    Component {
        id: audioBody
        Row {
            spacing: 10
            AudioAttachmentPlayer {
                id: player
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                attachment: root.attachment // qmllint disable unqualified
                isMine: root.isMine // qmllint disable unqualified
            }
            Rectangle {
                objectName: "attachment-audio-toggle"
                width: 34
                height: 34
                radius: 17
                anchors.verticalCenter: parent.verticalCenter
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                color: root.isMine ? Qt.rgba(1, 1, 1, 0.24) : Ko.alpha(Ko.accent, 0.16) // qmllint disable unqualified
                CasoruIcon {
                    anchors.centerIn: parent
                    size: 18
                    source: player.playing ? "assets/icons/ui/pause.svg" : "assets/icons/ui/play.svg"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    color: root.isMine ? "white" : Ko.accent // qmllint disable unqualified
                }
                TapHandler { onTapped: player.toggle() }
            }
            Column {
                width: 180
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: player.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    color: root.fg // qmllint disable unqualified
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    width: parent.width
                    height: 3
                    radius: 1.5
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    color: Ko.alpha(root.isMine ? "white" : Ko.textMuted, 0.3) // qmllint disable unqualified
                    Rectangle { width: parent.width * player.fraction; height: 3; radius: 1.5; color: root.fg } // qmllint disable unqualified
                }
                Text {
                    objectName: "attachment-audio-time"
                    text: player.timeText
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    color: root.fgMuted // qmllint disable unqualified
                    font.pixelSize: 11
                }
            }
        }
    }

    // --- file ---
    Component {
        id: fileBody
        Row {
            objectName: "attachment-file-tile"
            spacing: 10
            Rectangle {
                width: 42
                height: 42
                radius: 10
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                color: root.isMine ? Qt.rgba(1, 1, 1, 0.24) : Ko.alpha(Ko.accent, 0.12) // qmllint disable unqualified
                CasoruIcon { anchors.centerIn: parent; size: 22; source: st.fileIcon; color: root.isMine ? "white" : Ko.accent } // qmllint disable unqualified
            }
            Column {
                width: 240 - 42 - 10 - 34 - 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "attachment-file-name"
                    width: parent.width
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.fileTitle // qmllint disable unqualified
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    color: root.fg // qmllint disable unqualified
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "attachment-file-status"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.fileStatusLine !== "" // qmllint disable unqualified
                    text: st.fileStatusLine // qmllint disable unqualified
                    color: root.fgMuted // qmllint disable unqualified
                    font.pixelSize: 11
                }
            }
            Item {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                objectName: "attachment-file-mark-" + st.fileMark // qmllint disable unqualified
                width: 34
                height: 34
                anchors.verticalCenter: parent.verticalCenter
                AttachmentProgressRing {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.fileMark === "progress" // qmllint disable unqualified
                    anchors.centerIn: parent
                    size: 20
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    value: st.progress > 0 ? st.progress : -1 // qmllint disable unqualified
                    color: root.fg // qmllint disable unqualified
                }
                CasoruIcon {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.fileMark !== "progress" // qmllint disable unqualified
                    anchors.centerIn: parent
                    size: 20
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    color: root.fg // qmllint disable unqualified
                    source: st.fileMark === "open" ? "assets/icons/ui/open_in_new.svg" // qmllint disable unqualified
                          : st.fileMark === "failed" ? "assets/icons/ui/refresh.svg" : "assets/icons/ui/download.svg"
                }
            }
            TapHandler {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                enabled: !root.uploading // qmllint disable unqualified
                onTapped: {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    if (st.fileMark === "open") // qmllint disable unqualified
                        root.openCopy()
                    else
                        st.tapDownload()
                }
            }
        }
    }
}
