pragma ComponentBehavior: Bound
import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features
// "Clear cache": how much each kind of cached data takes, a clear for each
// and for all of them, and the on-device AI models on this computer with a
// delete each. Clearing all and deleting a model ask first.
Rectangle {
    id: root
    property var route
    objectName: "ClearCacheScreen"
    readonly property alias screenState: st
    color: Ko.bg

    ClearCacheScreenState { id: st }

    function confirmClearAll() {
        CasoruDialog.show(root, "Clear all cache?",
                          "This frees up space by removing cached data that re-downloads from the cloud. Your account, sign-in and downloaded AI models are kept, and you stay signed in.",
                          "Clear all", function () { st.clearAll() })
    }
    function confirmDelete(id) {
        CasoruDialog.show(root, st.deleteTitle(id),
                          "This removes the downloaded model from this device to free up space. You can download it again later from the models page.",
                          "Delete", function () { st.deleteModel(id) })
    }

    CasoruAppBar {
        id: bar
        objectName: "appBar"
        anchors.top: parent.top
        width: parent.width
        title: "Clear cache"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    component Caption: Text {
        width: parent ? parent.width : 320
        leftPadding: 4
        topPadding: 8
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        color: Ko.textMuted
    }

    // A panel with a tinted icon box on the left.
    component Panel: Rectangle {
        id: panel
        default property alias content: body.data
        property string icon: ""
        property color tint: Ko.primary
        width: parent ? parent.width : 320
        height: Math.max(72, body.childrenRect.height + 28)
        radius: Ko.s.cardRadius
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth
        Rectangle {
            id: iconBox
            x: 14
            y: 14
            width: 40
            height: 40
            radius: 10
            color: Ko.alpha(panel.tint, 0.14)
            CasoruIcon {
                anchors.centerIn: parent
                source: panel.icon
                size: 22
                color: panel.tint
            }
        }
        Item {
            id: body
            x: iconBox.x + iconBox.width + 14
            y: 14
            width: panel.width - x - 14
            height: childrenRect.height
        }
    }

    component CategoryTile: Panel {
        id: tile
        required property var modelData
        objectName: "cacheTile:" + modelData.kind
        icon: modelData.icon
        Column {
            width: parent.width - clearButton.width - 12
            spacing: 4
            Row {
                width: parent.width
                spacing: 8
                Text {
                    id: tileTitle
                    objectName: "cacheTileTitle"
                    width: Math.min(implicitWidth, parent.width - sizeLabel.implicitWidth - 8)
                    text: tile.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                Text {
                    id: sizeLabel
                    objectName: "cacheTileSize"
                    text: tile.modelData.sizeText
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    color: Ko.primary
                    anchors.baseline: tileTitle.baseline
                }
            }
            Text {
                width: parent.width
                text: tile.modelData.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Ko.bodyFont
                font.pixelSize: 12
                color: Ko.textMuted
            }
        }
        CasoruButton {
            id: clearButton
            objectName: "cacheTileClear"
            anchors.right: parent.right
            y: 4
            size: "sm"
            variant: "ghost"
            label: tile.modelData.empty ? "Empty" : "Clear"
            icon: "assets/icons/ui/delete.svg"
            loading: tile.modelData.busy
            action: tile.modelData.enabled ? function () { st.clearOne(tile.modelData.kind) } : null
        }
    }

    component ModelTile: Panel {
        id: modelTile
        required property var modelData
        objectName: "modelTile:" + modelData.id
        icon: "assets/icons/ui/robot.svg"
        Column {
            width: parent.width - deleteButton.width - 12
            spacing: 4
            Text {
                objectName: "modelName"
                width: parent.width
                text: modelTile.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Ko.text
            }
            Text {
                objectName: "modelSubtitle"
                width: parent.width
                text: modelTile.modelData.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 12
                color: Ko.textMuted
            }
        }
        CasoruButton {
            id: deleteButton
            objectName: "modelDelete"
            anchors.right: parent.right
            y: 4
            size: "sm"
            variant: "danger"
            label: "Delete"
            icon: "assets/icons/ui/delete.svg"
            loading: modelTile.modelData.busy
            action: modelTile.modelData.busy ? null : function () { root.confirmDelete(modelTile.modelData.id) }
        }
    }

    CasoruSpinner {
        objectName: "cacheSpinner"
        anchors.centerIn: list
        visible: st.loading
        size: 28
    }

    Flickable {
        id: list
        objectName: "cacheList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !st.loading
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            // A readable column on a wide window.
            width: Math.min(list.width - 32, 720)
            x: (list.width - width) / 2
            y: 16
            spacing: 12

            Panel {
                objectName: "cacheHeader"
                icon: "assets/icons/ui/cleaning.svg"
                Column {
                    width: parent.width
                    spacing: 4
                    Text {
                        text: "Free up space safely"
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: Ko.text
                    }
                    Text {
                        width: parent.width
                        text: "Removes cached data that re-downloads from the cloud. Your account, sign-in and on-device AI models are never touched \u2014 you stay signed in."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                        color: Ko.textMuted
                    }
                }
            }

            Panel {
                objectName: "allCacheBar"
                icon: "assets/icons/ui/delete.svg"
                tint: Ko.danger
                Column {
                    anchors.verticalCenter: clearAllButton.verticalCenter
                    Text {
                        text: "All cache"
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Ko.text
                    }
                    Text {
                        objectName: "allCacheTotal"
                        text: st.totalText
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                        color: Ko.textMuted
                    }
                }
                CasoruButton {
                    id: clearAllButton
                    objectName: "clearAllButton"
                    anchors.right: parent.right
                    y: 2
                    size: "sm"
                    variant: "danger"
                    label: "Clear all cache"
                    icon: "assets/icons/ui/delete.svg"
                    loading: st.clearingAll
                    action: st.clearingAll ? null : function () { root.confirmClearAll() }
                }
            }

            Caption { text: "CACHED DATA" }
            Repeater {
                model: st.tiles
                delegate: CategoryTile {}
            }

            Caption { text: "ON-DEVICE AI MODELS" }
            Item {
                width: parent.width
                height: 56
                visible: st.modelsPhase === "loading"
                CasoruSpinner {
                    objectName: "modelsSpinner"
                    anchors.centerIn: parent
                    size: 24
                }
            }
            Panel {
                objectName: "modelsHint"
                visible: st.modelsPhase === "hint"
                icon: "assets/icons/ui/memory.svg"
                tint: Ko.textMuted
                Text {
                    objectName: "modelsHintText"
                    width: parent.width
                    text: st.modelsHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    color: Ko.textMuted
                }
            }
            Repeater {
                model: st.modelsPhase === "list" ? st.models : []
                delegate: ModelTile {}
            }
        }
    }
}
