import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// Asking an on-device vision model about a picture: the model list of the
// task until a model has been opened, then the picture, the question and
// the answer.
Rectangle {
    id: root
    property var route
    readonly property alias state: st
    readonly property alias container: scope.container

    objectName: "AskImagePage"
    color: Ko.bg

    LocalAiScope {
        id: scope
        anchors.fill: parent

        AskImagePageState {
            id: st
            container: scope.container
        }

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "Ask Image"
            fill: "#34C759"
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }
        ActiveModelBar {
            id: modelBar
            objectName: "askImageModelBar"
            anchors.top: bar.bottom
            width: parent.width
            entry: st.activeEntry
            isBusy: st.busy
            onPick: ModelPicker.showModelPicker(root, st.activeId, "askImage", "ask_image").then(function (id) {
                models.listState.refreshAll()
                if (id !== null && id !== undefined)
                    st.activate(id)
            })
        }
        Rectangle {
            id: divider
            anchors.top: modelBar.bottom
            anchors.topMargin: 4
            width: parent.width
            height: 1
            color: Ko.border
        }
        InlineModelList {
            id: models
            objectName: "askImageModels"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !st.hasController
            container: scope.container
            task: "askImage"
            taskKey: "ask_image"
            onSelected: function (entry) { st.activate(entry.id) }
        }
        Flickable {
            objectName: "askImageSession"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: st.hasController
            clip: true
            contentWidth: width
            contentHeight: session.height + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: session
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                Rectangle {
                    objectName: "askImagePicture"
                    width: parent.width
                    height: 220
                    radius: 12
                    color: Ko.surface
                    border.color: Ko.border
                    CasoruIcon {
                        anchors.centerIn: parent
                        visible: !st.hasImage
                        source: "assets/icons/ui/image.svg"
                        size: 64
                        color: Ko.textMuted
                    }
                    DetectionOverlay {
                        objectName: "askImageShown"
                        anchors.fill: parent
                        visible: st.hasImage
                        picture: st.picture
                        crop: true
                        cornerRadius: 12
                    }
                }
                Row {
                    spacing: 8
                    CasoruButton {
                        objectName: "askImageGallery"
                        label: "Gallery"
                        variant: "ghost"
                        icon: "assets/icons/ui/photo_library.svg"
                        action: function () { st.pickImage() }
                    }
                }
                CasoruTextField {
                    objectName: "askImageQuestion"
                    width: parent.width
                    label: "Question"
                    text: st.question
                    changeAction: function (text) { st.question = text }
                    minLines: 2
                    maxLines: 5
                    growWithText: true
                    keyboardType: "multiline"
                }
                CasoruButton {
                    objectName: "askImageAsk"
                    label: "Ask"
                    icon: "assets/icons/ui/psychology.svg"
                    // Nothing answers a question on this system.
                    action: null
                }
                Rectangle {
                    objectName: "askImageAnswer"
                    width: parent.width
                    height: answerText.implicitHeight + 24
                    visible: st.answer !== ""
                    radius: 8
                    color: Ko.surface
                    border.color: Ko.border
                    TextEdit {
                        id: answerText
                        x: 12
                        y: 12
                        width: parent.width - 24
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        text: st.answer
                        textFormat: TextEdit.PlainText
                        font.family: Ko.bodyFont
                        color: Ko.text
                    }
                }
            }
        }
    }
}
