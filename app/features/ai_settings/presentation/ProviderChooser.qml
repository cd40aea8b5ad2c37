pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// "Choose your AI": one tile per catalog entry, in catalog order; a tap
// selects the entry for the form below and saves nothing.
Column {
    id: chooser
    required property AiProviderScreenState st
    objectName: "ProviderChooser"
    width: parent ? parent.width : 0
    spacing: 8

    Repeater {
        model: chooser.st.catalog
        delegate: Rectangle {
            id: tile
            required property var modelData
            required property int index
            readonly property bool chosen: tile.modelData.id === chooser.st.selectedProviderId
            objectName: "providerTile:" + tile.modelData.id
            width: chooser.width
            height: Math.max(56, tileTexts.implicitHeight + 20)
            radius: Ko.s.cardRadius
            color: chosen ? Ko.alpha(Ko.primary, 0.10) : Ko.surface
            border.color: chosen ? Ko.primary : Ko.border
            border.width: chosen ? 1.5 : 1
            CasoruIcon {
                id: tileIcon
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                source: tile.modelData.managed ? "assets/icons/ui/sparkle.svg" : "assets/icons/ui/cloud.svg"
                size: 22
                color: tile.chosen ? Ko.primary : Ko.textMuted
            }
            Column {
                id: tileTexts
                anchors.left: tileIcon.right
                anchors.leftMargin: 14
                anchors.right: check.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "providerTileName"
                    width: parent.width
                    text: tile.modelData.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    visible: tile.modelData.managed
                    width: parent.width
                    text: "Recommended · free, no setup"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
            CasoruIcon {
                id: check
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.chosen
                source: "assets/icons/ui/check.svg"
                size: 20
                color: Ko.primary
            }
            CasoruTap {
                onTapped: chooser.st.selectProvider(tile.modelData.id)
            }
            CasoruFocusRing {
                radius: Ko.s.cardRadius
                onActivated: chooser.st.selectProvider(tile.modelData.id)
            }
        }
    }
}
