pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Features

// The model list a local AI page shows while no model is chosen: installed
// models first, measured figures where there are some. Use stores the choice
// for the task and hands the entry to the page through `selected`.
Item {
    id: root
    property string task: ""
    property string taskKey: ""
    property LocalAiContainer container: null
    readonly property alias listState: st
    // The chosen entry as a map of its fields.
    signal selected(var entry)

    objectName: "InlineModelList"

    ModelListState {
        id: st
        container: root.container
        task: root.task
        taskKey: root.taskKey
        inlineList: true
        onChosen: function (modelId, entry) { root.selected(entry) }
    }

    ModelListStatus {
        anchors.fill: parent
        list: st
    }

    Column {
        id: head
        x: 16
        width: parent.width - 32
        visible: st.status === ModelListState.Ready
        spacing: 12
        topPadding: 12
        bottomPadding: 12
        DeviceMemoryChip {
            width: parent.width
        }
        Text {
            objectName: "inlineModelTitle"
            text: "Choose a model"
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 16
            font.weight: Font.Bold
            color: Ko.text
        }
    }

    ListView {
        id: list
        objectName: "inlineModelList"
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: st.status === ModelListState.Ready
        clip: true
        spacing: 10
        bottomMargin: 16
        model: st
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
        }
        delegate: ModelRow {
            required modelId
            required property real measuredMb
            width: list.width
            container: root.container
            isActive: false
            measuredRuntimeMb: measuredMb
            onUse: st.choose(modelId)
        }
    }
}
