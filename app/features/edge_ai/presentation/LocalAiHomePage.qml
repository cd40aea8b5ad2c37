pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The local AI hub: nine use cases, each opening its page in a local AI
// container of its own, and the local AI settings.
Rectangle {
    id: root
    objectName: "LocalAiHomePage"
    color: Ko.bg
    readonly property color accent: "#0E4AC0"

    LocalAiUseCases {
        id: cases
    }

    LocalAiScope {
        id: scope
        anchors.fill: parent

        CasoruAppBar {
            id: bar
            objectName: "localAiHubBar"
            anchors.top: parent.top
            width: parent.width
            title: "LocalAI"
            fill: root.accent
            ink: "white"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
            CasoruIconButton {
                objectName: "localAiSettingsButton"
                icon: "assets/icons/ui/settings.svg"
                tooltip: "LocalAI Settings"
                action: function () { cases.openSettings() }
            }
        }

        GridView {
            id: grid
            objectName: "useCaseGrid"
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 12
            readonly property int columns: cases.columnsFor(width)
            clip: true
            cellWidth: width / columns
            cellHeight: cases.cellHeight
            model: cases.items
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
            }
            delegate: Item {
                id: cell
                required property var modelData
                width: grid.cellWidth
                height: grid.cellHeight
                UseCaseCard {
                    anchors.fill: parent
                    anchors.margins: 6
                    def: cell.modelData
                    onTap: cases.open(cell.modelData.task)
                }
            }
        }
    }
}
