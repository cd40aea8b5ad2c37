import QtQuick
import Casoru.Ui
import Casoru.Features

// The socket editor: a bottom sheet with the socket's name, its icon chosen
// from groups with a search, and Delete / Save. Opens while the settings
// state says so; closing it any other way ends the edit without a change.
Item {
    id: root
    required property DeviceSettingsState settings
    // qmllint: the toolkit types a Loader's item as a QObject.
    readonly property SocketEditSheetState sheetState: settings.sheet // qmllint disable type
    property bool shown: false
    visible: false

    Connections {
        target: root.settings
        function onChanged() {
            if (root.settings.sheetOpen && !root.shown) {
                root.shown = true
                CasoruBottomSheet.show(root, "Edit socket", content).then(function () {
                    root.shown = false
                    root.settings.closeSocketEditor()
                })
            }
        }
    }

    Component {
        id: content
        Column {
            id: body
            property var sheet
            objectName: "socketEditSheet"
            width: parent ? parent.width : 560
            spacing: 12
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            readonly property SocketEditSheetState es: root.sheetState // qmllint disable unqualified

            Connections {
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                target: root.settings // qmllint disable unqualified
                function onChanged() {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    if (!root.settings.sheetOpen && body.sheet) // qmllint disable unqualified
                        body.sheet.finish(true)
                }
            }
            CasoruTextField {
                objectName: "socketNameField"
                width: parent.width
                label: "Socket name"
                text: body.es.name
                errorText: body.es.nameError
                changeAction: function (t) { body.es.name = t }
                submitAction: function () { body.es.save() }
            }
            Text {
                text: "Icon"
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            CasoruSearchField {
                objectName: "iconSearch"
                width: parent.width
                hint: "Search icons"
                changeAction: function (t) { body.es.search = t }
            }
            Flickable {
                width: parent.width
                height: Math.min(groups.implicitHeight, 340)
                contentHeight: groups.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: groups
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: body.es.groups
                        delegate: Column {
                            id: columnEntry
                            required property var modelData
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            width: groups.width // qmllint disable unqualified
                            spacing: 6
                            Text {
                                objectName: "iconGroup:" + columnEntry.modelData.title
                                text: columnEntry.modelData.title
                                textFormat: Text.PlainText
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                font.letterSpacing: 0.8
                            }
                            Flow {
                                width: parent.width
                                spacing: 8
                                Repeater {
                                    model: columnEntry.modelData.choices
                                    delegate: Item {
                                        id: cell
                                        required property var modelData
                                        objectName: "iconChoice:" + modelData.key
                                        width: 84
                                        height: 84
                                        Rectangle {
                                            id: square
                                            width: 56
                                            height: 56
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            radius: Ko.s.controlRadius
                                            color: cell.modelData.selected ? Ko.alpha(Ko.accent, 0.14) : Ko.surfaceAlt
                                            border.color: cell.modelData.selected ? Ko.accent : Ko.border
                                            border.width: cell.modelData.selected ? 2 : Ko.s.borderWidth
                                            CasoruIcon {
                                                anchors.centerIn: parent
                                                size: 26
                                                source: cell.modelData.asset
                                                color: cell.modelData.selected ? Ko.accent : Ko.textMuted
                                            }
                                            Text {
                                                visible: cell.modelData.selected
                                                anchors.right: parent.right
                                                anchors.top: parent.top
                                                anchors.margins: 2
                                                text: "check_circle"
                                                textFormat: Text.PlainText
                                                font.family: "Material Icons"
                                                font.pixelSize: 16
                                                color: Ko.accent
                                            }
                                        }
                                        Text {
                                            objectName: "iconLabel"
                                            anchors.top: square.bottom
                                            anchors.topMargin: 4
                                            width: parent.width
                                            horizontalAlignment: Text.AlignHCenter
                                            text: cell.modelData.label
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: cell.modelData.selected ? Ko.accent : Ko.textMuted
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 12
                                            font.weight: cell.modelData.selected ? Font.Bold : Font.Normal
                                        }
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        CasoruTap { onTapped: body.es.choose(cell.modelData.key) } // qmllint disable unqualified
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "noIconMatch"
                        visible: body.es.noMatchText !== ""
                        text: body.es.noMatchText
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 10
                CasoruButton {
                    objectName: "socketDelete"
                    width: (parent.width - parent.spacing) / 3
                    label: "Delete"
                    variant: "danger"
                    icon: "assets/icons/ui/delete.svg"
                    action: function () { body.es.requestDelete() }
                }
                CasoruButton {
                    objectName: "socketSave"
                    width: (parent.width - parent.spacing) * 2 / 3
                    label: "Save"
                    variant: "primary"
                    action: function () { body.es.save() }
                }
            }
        }
    }
}
