pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features
// A built-in legal document on a plain page (signed-out users read it too):
// a centred column of at most 680, list items with a hanging indent.
Rectangle {
    id: root
    property string document: "privacy"
    readonly property alias docState: doc
    color: Ko.bg

    LegalDocumentState { id: doc; document: root.document }

    CasoruAppBar {
        id: bar
        objectName: "appBar"
        anchors.top: parent.top
        width: parent.width
        title: doc.title
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Flickable {
        id: scroller
        objectName: "legalScroller"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "legalScrollBar"
            policy: ScrollBar.AlwaysOn
        }

        Column {
            id: column
            objectName: "legalColumn"
            width: Math.min(680, scroller.width - 40)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 0

            Text {
                objectName: "legalHeading"
                width: parent.width
                text: doc.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Ko.headingFont
                font.pixelSize: 28
                font.weight: Font.Bold
                color: Ko.text
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "legalUpdated"
                width: parent.width
                text: "Last updated: " + doc.lastUpdated
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 13
                color: Ko.textMuted
            }
            Item { width: 1; height: 12 }

            Repeater {
                model: doc.sections
                delegate: Column {
                    id: sectionView
                    required property var modelData
                    required property int index
                    objectName: "legalSection" + index
                    width: column.width
                    topPadding: 20
                    Text {
                        objectName: "legalSectionTitle"
                        width: parent.width
                        bottomPadding: 8
                        text: sectionView.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Ko.headingFont
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: Ko.text
                    }
                    Repeater {
                        model: sectionView.modelData.paragraphs
                        delegate: Item {
                            id: paragraph
                            required property var modelData
                            readonly property bool listItem: modelData.listItem
                            objectName: listItem ? "legalListItem" : "legalParagraph"
                            width: sectionView.width
                            // A list reads as one block: a smaller gap after each item.
                            height: body.implicitHeight + (listItem ? 6 : 12)
                            Text {
                                id: bullet
                                objectName: "legalBullet"
                                visible: paragraph.listItem
                                width: paragraph.listItem ? 18 : 0
                                text: "\u2022"
                                textFormat: Text.PlainText
                                font.family: Ko.bodyFont
                                font.pixelSize: 15
                                lineHeight: 1.35
                                color: Ko.text
                            }
                            Text {
                                id: body
                                objectName: "legalText"
                                x: bullet.width
                                width: paragraph.width - x
                                text: paragraph.modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: Ko.bodyFont
                                font.pixelSize: 15
                                lineHeight: 1.35
                                color: Ko.text
                            }
                        }
                    }
                }
            }
        }
    }
}
