pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// Tokens spent through the user's own provider keys, per provider, in a
// card that opens on a tap. Reads once, when the card is made.
Item {
    id: root
    readonly property alias usageState: us
    property bool expanded: false
    objectName: "TokenUsageSection"
    width: parent ? parent.width : 0
    implicitHeight: card.implicitHeight
    height: implicitHeight

    TokenUsageSectionState {
        id: us
        autoLoad: true
    }

    component Line: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    KoSurface {
        id: card
        width: root.width
        padding: 0
        Column {
            width: card.width
            Item {
                id: header
                objectName: "usageHeader"
                width: parent.width
                height: 64
                Rectangle {
                    id: tile
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 8
                    color: Ko.primarySoft
                    CasoruIcon {
                        anchors.centerIn: parent
                        source: "assets/icons/ui/bar_chart.svg"
                        size: 20
                        color: Ko.primary
                    }
                }
                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 14
                    anchors.right: chevron.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Line {
                        width: parent.width
                        text: "Token usage"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Line {
                        objectName: "usageSubtitle"
                        width: parent.width
                        text: us.subtitle
                        color: Ko.textMuted
                        font.pixelSize: 12
                    }
                }
                CasoruIcon {
                    id: chevron
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    source: "assets/icons/ui/expand_more.svg"
                    size: 22
                    color: Ko.textMuted
                    rotation: root.expanded ? 180 : 0
                    Behavior on rotation { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 160 } }
                }
                CasoruTap {
                    onTapped: root.expanded = !root.expanded
                }
                CasoruFocusRing {
                    radius: 8
                    onActivated: root.expanded = !root.expanded
                }
            }
            Column {
                objectName: "usageContent"
                visible: root.expanded
                x: 16
                width: parent.width - 32
                bottomPadding: 16
                spacing: 10
                CasoruSpinner {
                    objectName: "usageSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: us.loading
                    size: 24
                }
                Text {
                    objectName: "usageEmpty"
                    visible: !us.loading && !us.hasItems
                    width: parent.width
                    text: "Usage shows here once you chat with your own API key. CaSORU AI usage is managed separately."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Repeater {
                    model: us.loading ? null : us.items
                    delegate: Item {
                        id: item
                        required property int index
                        required property string provider
                        required property string line
                        objectName: "usageRow:" + index
                        width: parent ? parent.width : 0
                        height: 40
                        CasoruIcon {
                            id: key
                            anchors.verticalCenter: parent.verticalCenter
                            source: "assets/icons/ui/key.svg"
                            size: 18
                            color: Ko.primary
                        }
                        Column {
                            anchors.left: key.right
                            anchors.leftMargin: 12
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            Line {
                                objectName: "usageProvider"
                                width: parent.width
                                text: item.provider
                                font.weight: Font.DemiBold
                            }
                            Line {
                                objectName: "usageLine"
                                width: parent.width
                                text: item.line
                                color: Ko.textMuted
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
        }
    }
}
