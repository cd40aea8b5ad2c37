import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui

// What the attachment sender asks the window for: the attachment sheet with
// its five entries, the question before a file is opened (a file that runs
// code gets only "Show in folder"), and the preview page it pushes.
Item {
    id: root
    property var sender: null

    Connections {
        target: root.sender
        function onSheetRequested() { sheet.open() }
        function onOpenQuestion(path, fileName, runnable) {
            question.path = path
            question.fileName = fileName
            question.runnable = runnable
            question.open()
        }
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        function onCameraRequested() { Navigator.pushScreen("CameraCapturePage", {"sender": root.sender}) } // qmllint disable unqualified
    }

    CasoruBottomSheetPopup {
        id: sheet
        objectName: "attachmentSheet"
        title: "Attach"
        builder: Component {
            Column {
                property var sheet
                spacing: 4
                Repeater {
                    model: [
                        {entry: "photo", label: "Photo", icon: "assets/icons/ui/image.svg"},
                        {entry: "camera", label: "Camera", icon: "assets/icons/ui/photo_camera.svg"},
                        {entry: "video", label: "Video", icon: "assets/icons/ui/movie.svg"},
                        {entry: "audio", label: "Audio", icon: "assets/icons/ui/music_note.svg"},
                        {entry: "file", label: "File / Document", icon: "assets/icons/ui/attach_file.svg"}
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "attach-" + modelData.entry
                        width: parent.width
                        height: 52
                        radius: 12
                        color: tap.pressed ? Ko.alpha(Ko.accent, 0.1) : "transparent"
                        CasoruIcon {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            size: 22
                            source: parent.modelData.icon
                            color: Ko.accent
                        }
                        Text {
                            x: 48
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.label
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                        }
                        TapHandler {
                            id: tap
                            onTapped: {
                                const entry = parent.modelData.entry
                                sheet.close()
                                root.sender.pick(entry)
                            }
                        }
                    }
                }
            }
        }
    }

    CasoruDialogPopup {
        id: question
        objectName: "attachmentOpenQuestion"
        property string path: ""
        property string fileName: ""
        property bool runnable: false
        readonly property string shownName: root.sender ? root.sender.shownFileName(fileName) : fileName
        readonly property string extension: root.sender ? root.sender.realExtensionOf(fileName) : ""
        title: runnable ? "This file can run programs" : "Open " + (shownName !== "" ? shownName : "this file") + "?"
        content: (extension !== "" ? "It is a ." + extension + " file. " : "")
                 + (runnable
                    ? "\u201C" + shownName + "\u201D could change your computer if it is run. It is shown in its folder instead of being opened."
                    : "It opens in the application your computer uses for this kind of file.")
        confirmLabel: runnable ? "Show in folder" : "Open"
        Component.onCompleted: question.onConfirm = function () {
            if (question.runnable)
                root.sender.showInFolder(question.path)
            else
                root.sender.openLocalFile(question.path, question.fileName)
        }
    }
}
