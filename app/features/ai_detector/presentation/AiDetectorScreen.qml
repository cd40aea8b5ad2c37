pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "AI Detector": training labels ("Pictures"), a training run of a catalog
// model on chosen labels ("Train Model") and the local AI runner ("AI
// Runner"). Opens on the tab `initialIndex`; embedded, without the page frame.
Item {
    id: root
    property var route
    property int initialIndex: 0
    property bool embedded: false
    readonly property alias screenState: st
    objectName: "AiDetectorScreen"

    AiDetectorScreenState { id: st }
    Component.onCompleted: st.start(root.initialIndex)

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
        font.weight: Font.DemiBold
    }

    // The tabs; in the page frame unless embedded.
    Item {
        id: content
        anchors.fill: parent
        Item {
            anchors.fill: parent
            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                T.TabBar {
                    id: tabs
                    objectName: "aiDetectorTabs"
                    Layout.fillWidth: true
                    implicitHeight: 46
                    currentIndex: st.currentTab
                    onCurrentIndexChanged: st.currentTab = currentIndex
                    contentItem: ListView {
                        model: tabs.contentModel
                        currentIndex: tabs.currentIndex
                        orientation: ListView.Horizontal
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: false
                    }
                    background: Rectangle { color: "transparent" }
                    Repeater {
                        model: ["Pictures", "Train Model", "AI Runner"]
                        delegate: T.TabButton {
                            id: tabButton
                            required property int index
                            required property string modelData
                            objectName: "aiDetectorTab:" + index
                            text: modelData
                            implicitHeight: 46
                            width: tabs.width / 3
                            contentItem: Text {
                                text: tabButton.text
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: tabButton.checked ? Ko.primary : Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
                                font.weight: tabButton.checked ? Font.DemiBold : Font.Normal
                            }
                            background: Rectangle {
                                color: "transparent"
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 2
                                    visible: tabButton.checked
                                    color: Ko.primary
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "aiDetectorTabDivider"
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Ko.border
                }

                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: st.currentTab

                    AiDetectorPicturesTab {
                        screenState: st
                    }

                    // Train Model.
                    Flickable {
                        id: train
                        objectName: "trainModelTab"
                        clip: true
                        contentWidth: width
                        contentHeight: form.implicitHeight + 32
                        boundsBehavior: Flickable.DragOverBounds
                        onDragEnded: if (verticalOvershoot < -64) st.refresh()

                        ColumnLayout {
                            id: form
                            width: Math.min(train.width - 32, 760)
                            x: (train.width - width) / 2
                            y: 16
                            spacing: 14

                            CasoruBanner {
                                objectName: "modelsErrorBanner"
                                Layout.fillWidth: true
                                visible: st.modelsError !== ""
                                tone: "alert"
                                icon: "assets/icons/ui/error_outline.svg"
                                text: st.modelsError
                            }
                            CasoruBanner {
                                objectName: "trainingStatusBanner"
                                Layout.fillWidth: true
                                visible: st.trainingStatus !== ""
                                tone: st.trainingStatusIsFailure ? "warning" : "success"
                                icon: st.trainingStatusIsFailure ? "assets/icons/ui/warning_outline.svg"
                                                                 : "assets/icons/ui/check_circle.svg"
                                text: st.trainingStatus
                            }
                            CasoruDropdown {
                                objectName: "modelField"
                                Layout.fillWidth: true
                                label: "Model"
                                enabled: !st.modelsLoading
                                items: st.modelItems
                                value: st.modelItems[st.selectedModelIndex]
                                itemLabel: function (item) { return item.text }
                                changeAction: function (item) { st.selectModel(item.value) }
                            }

                            Heading { text: "Labels" }
                            Flow {
                                objectName: "labelChips"
                                Layout.fillWidth: true
                                visible: st.labelChips.length > 0
                                spacing: 8
                                Repeater {
                                    model: st.labelChips
                                    delegate: CasoruChip {
                                        required property var modelData
                                        objectName: "labelChip:" + modelData.key
                                        label: modelData.text
                                        selected: modelData.selected
                                        action: function () { st.toggleLabel(modelData.key) }
                                    }
                                }
                            }
                            Line {
                                objectName: "noLabelsHint"
                                Layout.fillWidth: true
                                visible: st.labelChips.length === 0
                                text: "Add labeled pictures first to enable model training."
                                color: Ko.textMuted
                            }

                            CasoruDropdown {
                                objectName: "locationField"
                                Layout.fillWidth: true
                                label: "Train On"
                                items: st.locationItems
                                value: st.locationItems[st.trainLocation === "local" ? 1 : 0]
                                itemLabel: function (item) { return item.text }
                                changeAction: function (item) { st.trainLocation = item.value }
                            }
                            CasoruTextField {
                                objectName: "notesField"
                                Layout.fillWidth: true
                                label: "Notes (optional)"
                                maxLines: 4
                                text: st.notes
                                changeAction: function (text) { st.notes = text }
                            }
                            CasoruButton {
                                objectName: "startTraining"
                                label: st.submitting ? "Submitting…" : "Start Training"
                                variant: "primary"
                                size: "md"
                                icon: "assets/icons/ui/play.svg"
                                loading: st.submitting
                                action: st.submitting || st.modelsLoading ? null : function () { st.submitTraining() }
                            }

                            CasoruSpinner {
                                objectName: "modelsSpinner"
                                Layout.alignment: Qt.AlignHCenter
                                visible: st.modelsLoading && st.modelCount === 0
                            }
                            Line {
                                objectName: "noModelsHint"
                                Layout.fillWidth: true
                                visible: !st.modelsLoading && st.modelCount === 0
                                text: "No AI models available. Upload models in the AI Models page."
                                color: Ko.textMuted
                            }

                            KoSurface {
                                objectName: "modelDetailsCard"
                                Layout.fillWidth: true
                                visible: st.hasModelDetails
                                implicitHeight: details.implicitHeight + 32
                                Column {
                                    id: details
                                    width: parent.width
                                    spacing: 6
                                    Heading {
                                        objectName: "modelDetailsTitle"
                                        width: parent.width
                                        wrapMode: Text.Wrap
                                        text: st.modelTitle
                                    }
                                    Repeater {
                                        model: st.modelRows
                                        delegate: RowLayout {
                                            id: detailRow
                                            required property var modelData
                                            width: details.width
                                            spacing: 0
                                            Line {
                                                Layout.alignment: Qt.AlignTop
                                                text: detailRow.modelData.caption + ": "
                                                font.weight: Font.Bold
                                                wrapMode: Text.NoWrap
                                            }
                                            Line {
                                                objectName: "detail:" + detailRow.modelData.caption
                                                Layout.fillWidth: true
                                                text: detailRow.modelData.value
                                                wrapMode: Text.WrapAnywhere
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }

                    AiRunnerTab {
                        runner: st.runner
                    }
                }
            }
        }
    }

    DashboardScaffold {
        anchors.fill: parent
        visible: !root.embedded
        title: "AI Detector"
        currentRoute: "/dashboard/ai-detector"
        body: root.embedded ? null : content
    }
}
