pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// The calls view of the messages screen: one row per call, newest first.
// Pulled down 32 px with ten rows or more it shows "Search calls" for the
// rest of the screen's life; pulled on to 90 px it reloads the history. A
// tap or the call button offers a voice or video call back; a right click
// or a long press opens the row's menu, a swipe toward the start deletes it.
Item {
    id: pane
    property UnifiedMessagesScreenState st: null
    readonly property CallsTabModel tab: st ? st.callsTab : null

    objectName: "callsPane"

    Text {
        objectName: "callsEmpty"
        visible: pane.tab !== null && !pane.tab.hasHistory
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16 + (parent.height - 16 - height) / 2
        text: "No call history yet."
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 15
    }

    Item {
        id: searchBox
        objectName: "callsSearchBox"
        width: parent.width
        visible: opacity > 0
        opacity: pane.tab !== null && pane.tab.searchVisible ? 1 : 0
        height: opacity * 56
        Behavior on opacity {
            NumberAnimation {
                duration: 220
                easing.type: Easing.InOutQuad
            }
        }
        CasoruSearchField {
            objectName: "callsSearch"
            x: 12
            y: 8
            width: parent.width - 24
            hint: "Search calls"
            text: pane.tab ? pane.tab.searchQuery : ""
            changeAction: function (text) {
                if (pane.tab)
                    pane.tab.searchQuery = text;
            }
        }
    }

    Text {
        objectName: "callsNoMatch"
        visible: pane.tab !== null && pane.tab.hasHistory && pane.tab.count === 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: searchBox.height + (parent.height - searchBox.height - height) / 2
        text: "No matching calls"
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 15
    }

    ListView {
        id: list
        objectName: "callsList"
        anchors.top: searchBox.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        visible: pane.tab !== null && pane.tab.count > 0
        model: pane.tab
        // Scrolls (and pulls) even when the rows fit.
        boundsBehavior: Flickable.DragOverBounds
        boundsMovement: Flickable.FollowBoundsBehavior
        onVerticalOvershootChanged: {
            if (pane.tab && verticalOvershoot < 0)
                pane.tab.handleOverscroll(-verticalOvershoot);
        }
        delegate: Item {
            id: callRow
            required property int index
            required property string logId
            required property string peerId
            required property string name
            required property string pictureUrl
            required property bool outgoing
            required property bool isVideo
            required property bool answered
            required property string subtitle
            required property string callTip
            readonly property color summaryColor: answered ? Ko.success : Ko.danger

            objectName: "callRow:" + index
            width: ListView.view.width
            height: 64

            // The swipe's background: delete, at the trailing edge.
            Rectangle {
                anchors.fill: parent
                visible: content.x < 0
                color: Ko.danger
                CasoruIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    source: "assets/icons/ui/delete.svg"
                    color: "white"
                }
            }

            Rectangle {
                id: content
                width: parent.width
                height: parent.height
                color: rowHover.hovered ? Ko.alpha(Ko.text, 0.04) : Ko.surface
                Behavior on x {
                    enabled: !swipe.active
                    NumberAnimation {
                        duration: 160
                    }
                }
                HoverHandler {
                    id: rowHover
                }
                DragHandler {
                    id: swipe
                    target: content
                    yAxis.enabled: false
                    xAxis.minimum: -content.width
                    xAxis.maximum: 0
                    onActiveChanged: {
                        if (active)
                            return;
                        if (content.x < -content.width * 0.35)
                            pane.tab.deleteRow(callRow.index);
                        content.x = 0;
                    }
                }
                TapHandler {
                    onTapped: pane.tab.requestCallAt(callRow.index)
                    onLongPressed: {
                        const at = content.mapToItem(null, point.position.x, point.position.y);
                        menu.openFor(callRow.index, at.x, at.y);
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onPressedChanged: {
                        if (pressed) {
                            const at = content.mapToItem(null, point.pressPosition.x, point.pressPosition.y);
                            pane.tab.secondaryPressed(at.x, at.y);
                        }
                    }
                    onTapped: {
                        const at = pane.tab.takeMenuPosition();
                        menu.openFor(callRow.index, at.x, at.y);
                    }
                    onCanceled: pane.tab.secondaryCancelled()
                }

                CasoruAvatar {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    size: 36
                    initials: pane.st ? pane.st.initialOf(callRow.name) : ""
                    picture: pane.st ? pane.st.avatarSource(callRow.pictureUrl) : ""
                    roundPicture: true
                }
                Column {
                    x: 16 + 36 + 14
                    width: parent.width - x - 60
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Row {
                        width: parent.width
                        spacing: 6
                        CasoruIcon {
                            objectName: "callRowDirection"
                            anchors.verticalCenter: parent.verticalCenter
                            size: 16
                            source: callRow.outgoing ? "assets/icons/ui/call_made.svg" : "assets/icons/ui/call_received.svg"
                            color: callRow.summaryColor
                        }
                        Text {
                            objectName: "callRowName"
                            width: parent.width - 22
                            text: callRow.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        objectName: "callRowSubtitle"
                        width: parent.width
                        text: callRow.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
                CasoruIconButton {
                    objectName: "callRowButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    icon: callRow.isVideo ? "assets/icons/ui/videocam.svg" : "assets/icons/call.svg"
                    iconColor: callRow.summaryColor
                    tooltip: callRow.callTip
                    action: function () { pane.tab.requestCallAt(callRow.index) }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: 16 + 36 + 14
                    width: parent.width - x
                    height: 1
                    color: Ko.border
                }
            }
        }
    }

    // One entry: "Delete", in red, where the pointer went down.
    T.Popup {
        id: menu
        objectName: "callRowMenu"
        property int row: -1
        function openFor(rowIndex: int, sceneX: real, sceneY: real) {
            const at = pane.mapFromItem(null, sceneX, sceneY);
            menu.row = rowIndex;
            menu.x = Math.min(at.x, pane.width - implicitWidth);
            menu.y = Math.min(at.y, pane.height - implicitHeight);
            menu.open();
        }
        padding: 4
        implicitWidth: 160
        implicitHeight: 56
        background: Rectangle {
            color: Ko.surface
            radius: 10
            border.color: Ko.border
        }
        contentItem: Item {
            objectName: "callRowDelete"
            implicitHeight: 48
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 18
                    source: "assets/icons/ui/delete.svg"
                    color: Ko.danger
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Delete"
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
            }
            TapHandler {
                onTapped: {
                    const chosen = menu.row;
                    menu.close();
                    if (pane.tab && chosen >= 0)
                        pane.tab.deleteRow(chosen);
                }
            }
        }
    }
}
