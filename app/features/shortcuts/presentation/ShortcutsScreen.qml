import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The user's shortcuts: a tap runs one, the handle drags it to a new place,
// the options menu runs, edits or deletes it, and the button makes a new one.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "ShortcutsScreen"

    ShortcutsScreenState {
        id: st
    }

    function tone(name) {
        switch (name) {
        case "success": return Ko.success
        case "warning": return Ko.warning
        case "danger": return Ko.danger
        case "info": return Ko.info
        case "accent": return Ko.accent
        }
        return Ko.primary
    }
    function edit(id) {
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        Navigator.pushScreen("ShortcutEditor", { shortcutId: id }) // qmllint disable unqualified
    }
    function create() {
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        Navigator.pushScreen("ShortcutEditor", {}) // qmllint disable unqualified
    }
    function confirmDelete(id) {
        CasoruDialog.show(root, st.deleteTitle(id), "This removes the shortcut everywhere it appears.", "Delete",
                          function () { st.remove(id) })
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    // One row: the drag handle and the tile it moves.
    component ShortcutRow: Item {
        id: row
        required property var modelData
        required property int index
        readonly property bool big: modelData.accessible
        objectName: "shortcutRow:" + modelData.id
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        width: list.width // qmllint disable unqualified
        height: tile.height
        z: handleArea.drag.active ? 10 : 0

        Item {
            id: tile
            objectName: "shortcutTile:" + row.modelData.id
            width: row.width
            height: row.big ? Math.max(84, bigContent.implicitHeight + 32) : Math.max(72, plainContent.implicitHeight + 28)
            Accessible.role: Accessible.ListItem
            Accessible.name: row.big ? row.modelData.bigLabel : row.modelData.cardLabel

            Rectangle {
                anchors.fill: parent
                radius: Ko.s.cardRadius
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                color: row.big ? root.tone(row.modelData.color) : Ko.surface // qmllint disable unqualified
                border.width: row.big ? 0 : Ko.s.borderWidth
                border.color: Ko.border
                opacity: handleArea.drag.active ? 0.92 : 1
            }

            Item {
                id: handle
                objectName: "shortcutHandle:" + row.modelData.id
                width: 32
                height: parent.height
                Glyph {
                    anchors.centerIn: parent
                    text: "drag_indicator"
                    size: 20
                    color: row.big ? "white" : Ko.textMuted
                }
                MouseArea {
                    id: handleArea
                    anchors.fill: parent
                    cursorShape: Qt.SizeVerCursor
                    drag.target: tile
                    drag.axis: Drag.YAxis
                    onReleased: {
                        const centre = row.y + tile.y + tile.height / 2
                        let target = 0
                        for (let i = 0; i < rows.count; ++i) {
                            const other = rows.itemAt(i)
                            if (i !== row.index && other && other.y + other.height / 2 < centre)
                                ++target
                        }
                        tile.y = 0
                        if (target !== row.index)
                            st.move(row.index, target)
                    }
                }
                HoverHandler { id: handleHover }
                T.ToolTip.visible: handleHover.hovered && !handleArea.pressed
                T.ToolTip.text: "Drag to reorder"
                T.ToolTip.delay: 700
            }

            // The standard tile.
            Item {
                id: plain
                visible: !row.big
                anchors.fill: parent
                anchors.leftMargin: 32
                Item {
                    id: runArea
                    objectName: "shortcutRun:" + row.modelData.id
                    anchors.left: parent.left
                    anchors.right: menuButton.left
                    height: parent.height
                    Accessible.role: Accessible.Button
                    Accessible.name: row.modelData.runLabel
                    Row {
                        id: plainContent
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 14
                        Rectangle {
                            width: 44
                            height: 44
                            radius: Ko.s.roundIcons ? 22 : 12
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            color: Ko.alpha(root.tone(row.modelData.color), 0.16) // qmllint disable unqualified
                            Glyph {
                                anchors.centerIn: parent
                                text: row.modelData.icon
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                color: root.tone(row.modelData.color) // qmllint disable unqualified
                            }
                        }
                        Column {
                            width: parent.width - 58
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Text {
                                objectName: "shortcutName"
                                width: parent.width
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 15
                                font.weight: Font.Bold
                            }
                            Text {
                                objectName: "shortcutSummary"
                                width: parent.width
                                visible: row.modelData.summary !== ""
                                text: row.modelData.summary
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                    }
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    CasoruTap { onTapped: st.run(row.modelData.id) } // qmllint disable unqualified
                }
                Item {
                    id: menuButton
                    objectName: "shortcutOptions:" + row.modelData.id
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    Accessible.role: Accessible.Button
                    Accessible.name: "Options for " + row.modelData.name
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: menuHover.hovered ? Ko.alpha(Ko.text, 0.08) : "transparent"
                    }
                    Glyph { anchors.centerIn: parent; text: "more_vert" }
                    HoverHandler { id: menuHover }
                    CasoruTap { onTapped: options.popup(menuButton, 0, menuButton.height) }
                    T.ToolTip.visible: menuHover.hovered
                    T.ToolTip.text: "Options"
                    T.ToolTip.delay: 500
                    C.Menu {
                        id: options
                        objectName: "shortcutMenu:" + row.modelData.id
                        C.MenuItem {
                            objectName: "menuRun"
                            text: "Run now"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            onTriggered: st.run(row.modelData.id) // qmllint disable unqualified
                        }
                        C.MenuItem {
                            objectName: "menuEdit"
                            text: "Edit"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            onTriggered: root.edit(row.modelData.id) // qmllint disable unqualified
                        }
                        C.MenuItem {
                            objectName: "menuDelete"
                            text: "Delete"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            onTriggered: root.confirmDelete(row.modelData.id) // qmllint disable unqualified
                        }
                    }
                }
            }

            // The large tile of accessibility mode.
            Item {
                visible: row.big
                anchors.fill: parent
                anchors.leftMargin: 32
                Item {
                    objectName: "shortcutBigRun:" + row.modelData.id
                    anchors.left: parent.left
                    anchors.right: moreButton.left
                    height: parent.height
                    Accessible.role: Accessible.Button
                    Accessible.name: row.modelData.bigLabel
                    Row {
                        id: bigContent
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 16
                        Glyph {
                            text: row.modelData.icon
                            size: 40
                            color: "white"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            width: parent.width - 56
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: "white"
                            font.family: Ko.headingFont
                            font.pixelSize: 22
                            font.weight: Font.ExtraBold
                        }
                    }
                    TapHandler {
                        gesturePolicy: TapHandler.WithinBounds
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onTapped: st.run(row.modelData.id) // qmllint disable unqualified
                        onLongPressed: root.edit(row.modelData.id) // qmllint disable unqualified
                    }
                }
                Item {
                    id: moreButton
                    objectName: "shortcutMore:" + row.modelData.id
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    height: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: "Edit " + row.modelData.name
                    Glyph { anchors.centerIn: parent; text: "more_horiz"; color: "white"; size: 26 }
                    HoverHandler { id: moreHover }
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    CasoruTap { onTapped: root.edit(row.modelData.id) } // qmllint disable unqualified
                    T.ToolTip.visible: moreHover.hovered
                    T.ToolTip.text: "Edit " + row.modelData.name
                    T.ToolTip.delay: 500
                }
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Shortcuts"
        currentRoute: "/dashboard/shortcuts"
        floatingActionButton: Item {
            objectName: "newShortcut"
            width: fabRow.implicitWidth + 40
            height: 52
            Accessible.role: Accessible.Button
            Accessible.name: "Create a new shortcut"
            Rectangle {
                anchors.fill: parent
                radius: Ko.s.pill || Ko.s.roundIcons ? 26 : Ko.s.cardRadius
                color: fabTap.pressed ? Ko.primaryStrong : Ko.primary
            }
            Row {
                id: fabRow
                anchors.centerIn: parent
                spacing: 8
                Glyph { text: "add"; size: 22; color: Ko.onPrimary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "New shortcut"
                    textFormat: Text.PlainText
                    color: Ko.onPrimary
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            CasoruTap { id: fabTap; onTapped: root.create() }
        }
        body: Item {
            property Flickable flickable: scroller
            CasoruSpinner {
                objectName: "shortcutsSpinner"
                anchors.centerIn: parent
                visible: st.loading
                size: 32
            }
            Column {
                objectName: "shortcutsEmpty"
                visible: !st.loading && st.rows.length === 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 12
                Glyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "bolt"
                    size: 64
                    color: Ko.primary
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "No shortcuts yet"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 22
                    font.weight: Font.Bold
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Create a shortcut to turn a device off, send a message, or talk to CaSORU AI \u2014 then run it from here with one click."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
            }
            Flickable {
                id: scroller
                objectName: "shortcutsList"
                anchors.fill: parent
                visible: !st.loading && st.rows.length > 0
                clip: true
                contentWidth: width
                contentHeight: list.implicitHeight + 120
                boundsBehavior: Flickable.DragOverBounds
                interactive: contentHeight > height
                Column {
                    id: list
                    width: Math.min(scroller.width - 32, 760)
                    x: (scroller.width - width) / 2
                    y: 16
                    spacing: 10
                    Repeater {
                        id: rows
                        model: st.rows
                        delegate: ShortcutRow { }
                    }
                }
            }
        }
    }
}
