pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features

// The model picker's content: the catalog models of one task that fit this
// computer, each with its actions. Use stores the choice and answers the
// model's id through `chosen`.
Item {
    id: root
    property string task: ""
    property string taskKey: ""
    property string currentId: ""
    property LocalAiContainer container: null
    readonly property alias listState: st
    signal chosen(string modelId)

    objectName: "ModelPickerSheet"

    ModelListState {
        id: st
        container: root.container
        task: root.task
        taskKey: root.taskKey
        currentId: root.currentId
        inlineList: false
        onChosen: function (modelId) { root.chosen(modelId) }
    }

    ModelListStatus {
        anchors.fill: parent
        list: st
    }

    Column {
        id: head
        objectName: "modelPickerHead"
        width: parent.width
        visible: st.status === ModelListState.Ready
        spacing: 12
        bottomPadding: 12
        Row {
            width: parent.width
            spacing: 10
            Text {
                objectName: "modelPickerTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: "Choose a model"
                textFormat: Text.PlainText
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Ko.text
            }
            CasoruChip {
                objectName: "modelPickerPlatform"
                anchors.verticalCenter: parent.verticalCenter
                label: st.platformLabel
                icon: "assets/icons/ui/desktop.svg"
                selected: true
            }
        }
        DeviceMemoryChip {
            width: parent.width
        }
    }

    ListView {
        id: list
        objectName: "modelPickerList"
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: st.status === ModelListState.Ready
        clip: true
        spacing: 10
        model: st
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
        }
        delegate: ModelRow {
            required modelId
            required property bool active
            required property real measuredMb
            width: list.width
            container: root.container
            isActive: active
            measuredRuntimeMb: measuredMb
            onUse: st.choose(modelId)
        }
    }
}
