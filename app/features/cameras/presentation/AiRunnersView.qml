pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The "AI Runners" tab: the face and video detector models of the user's
// products, one card each, opening the model's detail screen.
Item {
    id: root
    property var unavailableCameraIds: []
    readonly property alias viewState: st
    objectName: "AiRunnersView"

    AiRunnersViewState {
        id: st
        unavailableCameraIds: root.unavailableCameraIds
    }

    CasoruSpinner {
        objectName: "aiRunnersSpinner"
        anchors.centerIn: parent
        visible: st.loading
        size: 28
    }
    Text {
        objectName: "aiRunnersEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: !st.loading && st.models.length === 0
        text: "No Face or Video AI models available.\nSubscribe to models in the AI Models page."
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
    ListView {
        objectName: "aiRunnersList"
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        visible: !st.loading && st.models.length > 0
        clip: true
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: st.models
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: card.height
            KoSurface {
                id: card
                objectName: "aiModel:" + row.index
                width: Math.min(row.width - 32, 720)
                x: (row.width - width) / 2
                padding: 14
                Item {
                    width: parent.width
                    implicitHeight: Math.max(texts.implicitHeight, 32)
                    CasoruIcon {
                        id: robot
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/robot.svg"
                        size: 28
                        color: Ko.primary
                    }
                    Column {
                        id: texts
                        anchors.left: robot.right
                        anchors.leftMargin: 14
                        anchors.right: chevron.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            objectName: "aiModelName"
                            width: parent.width
                            text: row.modelData.modelName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "aiModelVersion"
                            width: parent.width
                            text: row.modelData.versionText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "aiModelNoRunner"
                            visible: !row.modelData.runsHere
                            width: parent.width
                            text: "Cannot run on this computer (no Linux runner)"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.warning
                            font.family: Ko.bodyFont
                            font.pixelSize: 12
                        }
                    }
                    CasoruIcon {
                        id: chevron
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/chevron_right.svg"
                        size: 22
                        color: Ko.textMuted
                    }
                }
                CasoruTap { onTapped: st.openModelDetail(row.index) }
            }
        }
    }
}
