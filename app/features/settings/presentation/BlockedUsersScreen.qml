pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features
// The people the user blocked, each with "Unblock". Pulling the page down
// loads it again, also when it is empty.
Rectangle {
    id: root
    property var route
    objectName: "BlockedUsersScreen"
    readonly property alias screenState: st
    color: Ko.bg

    BlockedUsersScreenState { id: st }

    CasoruAppBar {
        id: bar
        objectName: "appBar"
        anchors.top: parent.top
        width: parent.width
        title: "Blocked users"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    component BlockedRow: Item {
        id: blockedRow
        required property int index
        required property string userId
        required property string label
        required property string subtitle
        required property string initial
        required property string pictureUrl
        required property bool busy
        objectName: "blocked:" + index
        width: parent ? parent.width : 320
        height: Math.max(64, texts.implicitHeight + 24)

        Rectangle {
            id: avatar
            objectName: "blockedAvatar"
            x: 16
            width: 40
            height: 40
            radius: 20
            anchors.verticalCenter: parent.verticalCenter
            color: Ko.alpha(Ko.primary, 0.15)
            Text {
                objectName: "blockedInitial"
                anchors.centerIn: parent
                visible: picture.status !== Image.Ready
                text: blockedRow.initial
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Ko.primary
            }
            Image {
                id: picture
                anchors.fill: parent
                visible: status === Image.Ready
                source: blockedRow.pictureUrl
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                layer.enabled: visible
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: 40; height: 40; radius: 20 }
                }
            }
        }
        Column {
            id: texts
            anchors.left: avatar.right
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "blockedLabel"
                width: parent.width
                text: blockedRow.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Ko.text
            }
            Text {
                objectName: "blockedEmail"
                visible: blockedRow.subtitle !== ""
                width: parent.width
                text: blockedRow.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Ko.bodyFont
                font.pixelSize: 13
                color: Ko.textMuted
            }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(unblockButton.implicitWidth, 20)
            height: Math.max(unblockButton.implicitHeight, 20)
            CasoruSpinner {
                objectName: "blockedBusy"
                anchors.centerIn: parent
                visible: blockedRow.busy
                size: 20
            }
            CasoruButton {
                id: unblockButton
                objectName: "unblockButton"
                anchors.centerIn: parent
                visible: !blockedRow.busy
                label: "Unblock"
                variant: "ghost"
                size: "sm"
                action: function () { st.unblock(blockedRow.userId) }
            }
        }
        // The divider above each row, the first one's under the explanation.
        Rectangle {
            anchors.top: parent.top
            x: 72
            width: parent.width - 72
            height: 1
            color: Ko.border
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        CasoruSpinner {
            objectName: "blockedSpinner"
            anchors.centerIn: parent
            visible: st.loading
        }

        // Empty, or a failed load: still a list, so that it can be pulled.
        Flickable {
            id: emptyPage
            objectName: "blockedEmptyPage"
            anchors.fill: parent
            visible: st.empty
            contentWidth: width
            contentHeight: Math.max(height + 1, emptyColumn.implicitHeight + 80)
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (verticalOvershoot < -64) st.load()
            Column {
                id: emptyColumn
                y: 80
                width: emptyPage.width
                spacing: 16
                CasoruIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "assets/icons/ui/block.svg"
                    size: 56
                    color: Ko.textMuted
                }
                Text {
                    objectName: "blockedEmptyText"
                    width: parent.width - 48
                    x: 24
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: st.emptyText
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    color: Ko.textMuted
                }
            }
        }

        Flickable {
            id: list
            objectName: "blockedList"
            anchors.fill: parent
            visible: !st.loading && !st.empty
            clip: true
            contentWidth: width
            contentHeight: Math.max(height + 1, rows.implicitHeight + 16)
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (verticalOvershoot < -64) st.load()
            Column {
                id: rows
                // A readable column on a wide window.
                width: Math.min(list.width, 720)
                x: (list.width - width) / 2
                y: 8
                Text {
                    objectName: "blockedExplanation"
                    width: parent.width
                    padding: 16
                    wrapMode: Text.Wrap
                    text: "Blocked people can\u2019t message you, call you, or share devices with you, and any devices you shared with each other were removed. Unblock to allow contact again."
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    color: Ko.textMuted
                }
                Repeater {
                    // qmllint: the C++ side hands this model over as a QObject.
                    model: st.rows // qmllint disable type
                    delegate: BlockedRow {}
                }
            }
        }
    }
}
