import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The order in which the user's providers are tried when one is offline or
// fails, and whether CaSORU AI answers after the last. Rows are dragged by
// their handle; nothing is written before "Save order".
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "AiFallbackOrderScreen"
    color: Ko.bg

    AiFallbackOrderScreenState {
        id: st
        autoLoad: true
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        onCloseRequested: Navigator.pop() // qmllint disable unqualified
    }

    function openAddSheet() {
        const options = st.openAddSheet()
        CasoruBottomSheet.show(root, options.length > 0 ? "Add a fallback" : "", addSheet, { options: options })
            .then(function (picked) {
                if (picked !== undefined)
                    st.addOption(picked)
            })
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 15
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "AI fallback order"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    CasoruSpinner {
        objectName: "fallbackSpinner"
        anchors.centerIn: parent
        visible: st.loading
        size: 32
    }
    Label {
        objectName: "fallbackError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !st.loading && st.error !== ""
        text: st.error
        color: Ko.textMuted
    }

    Item {
        id: content
        objectName: "fallbackEditor"
        visible: !st.loading && st.error === ""
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)

        Label {
            id: explanation
            x: 16
            y: 12
            width: parent.width - 32
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.pixelSize: 13
            text: "CaSORU tries these top to bottom. If one is offline or fails, it moves to the next. CaSORU AI is the safety net at the end so you always get an answer."
        }

        ListView {
            id: list
            objectName: "fallbackHops"
            anchors.top: explanation.bottom
            anchors.topMargin: 12
            anchors.bottom: footer.top
            anchors.bottomMargin: 8
            x: 16
            width: parent.width - 32
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            model: st.hops
            moveDisplaced: Transition {
                enabled: !CasoruTheme.reduceMotion
                NumberAnimation { property: "y"; duration: 140; easing.type: Easing.OutCubic }
            }
            delegate: Item {
                id: row
                required property int index
                required property int position
                required property string icon
                required property string title
                required property string subtitle
                width: ListView.view ? ListView.view.width : 0
                height: card.height
                KoSurface {
                    id: card
                    objectName: "hopCard:" + row.index
                    width: parent.width
                    padding: 12
                    highlighted: handle.dragging
                    Item {
                        width: card.width - 24
                        height: 44
                        Rectangle {
                            id: badge
                            anchors.verticalCenter: parent.verticalCenter
                            width: 26
                            height: 26
                            radius: 13
                            color: Ko.primarySoft
                            Label {
                                anchors.centerIn: parent
                                objectName: "hopPosition"
                                text: row.position
                                color: Ko.primary
                                font.pixelSize: 12
                                font.weight: Font.Bold
                            }
                        }
                        CasoruIcon {
                            id: glyph
                            anchors.left: badge.right
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            source: row.icon
                            size: 22
                            color: Ko.primary
                        }
                        Column {
                            anchors.left: glyph.right
                            anchors.leftMargin: 12
                            anchors.right: remove.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Label {
                                objectName: "hopTitle"
                                width: parent.width
                                elide: Text.ElideRight
                                font.weight: Font.DemiBold
                                text: row.title
                            }
                            Label {
                                objectName: "hopSubtitle"
                                width: parent.width
                                elide: Text.ElideRight
                                color: Ko.textMuted
                                font.pixelSize: 12
                                text: row.subtitle
                            }
                        }
                        CasoruIconButton {
                            id: remove
                            objectName: "hopRemove"
                            anchors.right: handle.left
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 36
                            height: 36
                            icon: "assets/icons/ui/delete.svg"
                            iconColor: Ko.danger
                            tooltip: "Remove"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            action: function () { st.removeHop(row.index) } // qmllint disable unqualified
                        }
                        CasoruDragHandle {
                            id: handle
                            objectName: "hopHandle"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            list: row.ListView.view
                            index: row.index
                        }
                    }
                }
            }
        }

        Column {
            id: footer
            x: 16
            width: parent.width - 32
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            spacing: 12

            KoSurface {
                objectName: "alwaysLastCard"
                visible: st.alwaysManaged
                width: parent.width
                padding: 12
                Item {
                    width: parent.width
                    height: 36
                    CasoruIcon {
                        id: spark
                        anchors.verticalCenter: parent.verticalCenter
                        x: 38
                        source: "assets/icons/ui/sparkle.svg"
                        size: 22
                        color: Ko.primary
                    }
                    Label {
                        anchors.left: spark.right
                        anchors.leftMargin: 12
                        anchors.right: lock.left
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        font.weight: Font.DemiBold
                        text: "CaSORU AI — always last"
                    }
                    CasoruIcon {
                        id: lock
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/lock_outline.svg"
                        size: 20
                        color: Ko.textMuted
                    }
                }
            }

            Item {
                width: parent.width
                height: Math.max(switchTexts.implicitHeight, managedSwitch.height)
                Column {
                    id: switchTexts
                    anchors.left: parent.left
                    anchors.right: managedSwitch.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        font.weight: Font.DemiBold
                        text: "Always fall back to CaSORU AI"
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: Ko.textMuted
                        font.pixelSize: 12
                        text: "Guarantees an answer even if your providers are offline."
                    }
                }
                CasoruSwitch {
                    id: managedSwitch
                    objectName: "alwaysManagedSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    value: st.alwaysManaged
                    changeAction: function (on) { st.alwaysManaged = on }
                }
            }

            Row {
                width: parent.width
                spacing: 12
                CasoruButton {
                    objectName: "addFallbackButton"
                    width: (parent.width - 12) / 2
                    label: "Add a fallback"
                    variant: "secondary"
                    icon: "assets/icons/ui/add.svg"
                    action: function () { root.openAddSheet() }
                }
                CasoruButton {
                    objectName: "saveOrderButton"
                    width: (parent.width - 12) / 2
                    label: "Save order"
                    icon: "assets/icons/ui/save.svg"
                    loading: st.saving
                    action: function () { st.save() }
                }
            }
        }
    }

    Component {
        id: addSheet
        Column {
            id: sheetBody
            property var sheet
            property var options: []
            objectName: "addFallbackSheet"
            width: parent ? parent.width : 0
            spacing: 4
            Text {
                objectName: "addFallbackEmpty"
                visible: sheetBody.options.length === 0
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
                text: "No more providers to add. Connect a computer or accept a shared provider first."
            }
            Repeater {
                model: sheetBody.options
                delegate: Item {
                    id: option
                    required property var modelData
                    required property int index
                    objectName: "addOption:" + index
                    width: parent ? parent.width : 0
                    height: 56
                    Rectangle {
                        anchors.fill: parent
                        radius: Ko.s.controlRadius
                        color: Ko.alpha(Ko.text, 0.06)
                        visible: optionTap.pressed
                    }
                    CasoruIcon {
                        id: optionIcon
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        source: option.modelData.icon
                        size: 22
                        color: Ko.primary
                    }
                    Column {
                        anchors.left: optionIcon.right
                        anchors.leftMargin: 14
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            objectName: "addOptionTitle"
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            text: option.modelData.title
                        }
                        Text {
                            objectName: "addOptionSubtitle"
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 12
                            text: option.modelData.subtitle
                        }
                    }
                    CasoruTap {
                        id: optionTap
                        // qmllint: the sheet hands itself in as a plain object.
                        onTapped: sheetBody.sheet.finish(option.index) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
