pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The dashboard's messages tab. While a call is on screen the whole page is
// the call view; at start-up with nothing cached the frame shows the
// connection banner over the list's skeleton; otherwise the frame holds the
// current view ("messages" or "calls") with its switch: a footer bar from
// 900 px on, a floating pill under the banner and the view below that.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property real windowWidth: root.Window.window ? root.Window.width : root.width
    readonly property bool wide: !(windowWidth < 900)

    objectName: "UnifiedMessagesScreen"
    implicitWidth: 1280
    implicitHeight: 720

    UnifiedMessagesScreenState {
        id: st
        window: root.Window.window
        autoStart: true
        shownOnScreen: root.visible
        // qmllint: createObject answers a plain QObject; the object is the component's dialog.
        onNewConversationRequested: newConversationDialog.createObject(root).open() // qmllint disable type
        onNewCallRequested: newCallDialog.createObject(root).open() // qmllint disable type
    }
    Connections {
        target: st.callsTab
        function onCallTypeRequested(peerId: string, name: string) {
            // qmllint: createObject answers a plain QObject; the object is the component's dialog.
            callTypeDialog.createObject(root, {peerId: peerId, name: name}).open() // qmllint disable type
        }
    }
    Component {
        id: callTypeDialog
        CallTypeDialog {
            screen: st
            onClosed: destroy()
        }
    }
    Component {
        id: newConversationDialog
        NewConversationDialog {
            screen: st
            onClosed: destroy()
        }
    }
    Component {
        id: newCallDialog
        NewCallDialog {
            screen: st
            onClosed: destroy()
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        visible: !st.callOnScreen && !st.console.showIncomingPage
        enabled: visible
        title: st.showSkeleton ? "Messages" : st.pageTitle
        currentRoute: "/dashboard/messages"
        showBack: !st.showSkeleton && st.inlineChat
        hideDrawer: !st.showSkeleton && st.inlineChat
        hideBottomNav: st.inCall
        Component.onCompleted: {
            frame.onBack = function () {
                if (st.inlineChat)
                    st.closeActiveChat();
                else if (st.inCall && !Navigator.canPop())
                    st.handleBackAttempt();
                else
                    Navigator.pop();
            };
        }

        actions: [
            Rectangle {
                readonly property string tip: "New conversation"
                objectName: "plusButton"
                visible: !st.showSkeleton && !st.inlineChat
                width: 34
                height: 34
                radius: 17
                color: Ko.primary
                Accessible.role: Accessible.Button
                Accessible.name: tip
                CasoruIcon {
                    anchors.centerIn: parent
                    source: "assets/icons/ui/plus.svg"
                    size: 18
                    color: Ko.onPrimary
                }
                HoverHandler {
                    id: plusHover
                }
                ToolTip.visible: plusHover.hovered || plusKeys.activeFocus
                ToolTip.text: tip
                ToolTip.delay: 500
                TapHandler {
                    onTapped: st.handlePlusPressed()
                }
                CasoruFocusRing {
                    id: plusKeys
                    radius: 17
                    onActivated: st.handlePlusPressed()
                }
            }
        ]

        body: Item {
            objectName: "messagesBody"

            // Start-up with nothing to show yet.
            Item {
                objectName: "messagesLoadingPage"
                anchors.fill: parent
                visible: st.showSkeleton
                KoConnectionBanner {
                    id: loadingBanner
                    reconnecting: false
                }
                ConversationsLoadingSkeleton {
                    anchors.top: loadingBanner.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                }
            }

            Item {
                id: regular
                objectName: "messagesRegularPage"
                anchors.fill: parent
                visible: !st.showSkeleton

                // The open chat's pane, when a chat is open without its page.
                Item {
                    objectName: "inlineChatPane"
                    anchors.fill: parent
                    visible: st.inlineChat
                }

                Item {
                    id: bannerSlot
                    objectName: "messagesBannerSlot"
                    width: parent.width
                    visible: !root.wide && !st.inlineChat
                    height: visible ? narrowBanner.height : 0
                    KoConnectionBanner {
                        id: narrowBanner
                        reconnecting: false
                    }
                }

                Item {
                    id: modeContent
                    anchors.top: bannerSlot.bottom
                    anchors.bottom: root.wide ? footerNav.top : floatingNav.top
                    width: parent.width
                    visible: !st.inlineChat
                    ConversationPane {
                        anchors.fill: parent
                        visible: st.viewMode !== "calls"
                        st: st
                    }
                    CallsListPane {
                        anchors.fill: parent
                        visible: st.viewMode === "calls"
                        st: st
                    }
                }

                MessagesViewModeNav {
                    id: footerNav
                    objectName: "viewModeFooter"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: visible ? implicitHeight : 0
                    visible: root.wide && !st.inlineChat
                    footer: true
                    viewMode: st.viewMode
                    onSelected: function (mode) {
                        st.selectViewMode(mode);
                    }
                }
                MessagesViewModeNav {
                    id: floatingNav
                    objectName: "viewModeFloating"
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: visible ? 8 : 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: visible ? implicitHeight : 0
                    visible: !root.wide && !st.inlineChat
                    footer: false
                    viewMode: st.viewMode
                    onSelected: function (mode) {
                        st.selectViewMode(mode);
                    }
                }
            }
        }
    }

    // A call on screen: the call view fills the window; back minimises it.
    MessagesCallPage {
        anchors.fill: parent
        screen: st
    }

    // A call that rings in, once the app-wide overlay asked for the page.
    MessagesIncomingCallPage {
        anchors.fill: parent
        screen: st
    }

    // A voice note that came while no chat was open. The notice sits on the
    // window itself, so it shows over whichever tab is current, and stays
    // until the user views or dismisses it.
    Rectangle {
        id: voiceNotice
        objectName: "voiceMessageNotice"
        readonly property var events: st.events
        parent: root.Window.window ? root.Window.window.contentItem : root
        z: 1000
        visible: events !== null && events.voiceNoticeVisible
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.bottomMargin: 96
        width: Math.min(420, (parent ? parent.width : 420) - 32)
        height: 64
        radius: 14
        color: Ko.surface
        border.color: Ko.alpha(Ko.textMuted, 0.25)
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 24
                source: "assets/icons/ui/record_voice.svg"
                color: Ko.accent
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: voiceNotice.width - 16 - 24 - 12 - viewButton.width - 32
                Text {
                    objectName: "voiceMessageNoticeName"
                    width: parent.width
                    text: voiceNotice.events ? voiceNotice.events.voiceNoticeName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "voiceMessageNoticeLine"
                    text: voiceNotice.events ? voiceNotice.events.voiceNoticeLine : ""
                    color: Ko.textMuted
                    font.pixelSize: 13
                }
            }
        }
        CasoruButton {
            id: viewButton
            objectName: "voiceMessageNoticeView"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            variant: "ghost"
            size: "sm"
            label: "View"
            // The chat's own page opens over whichever tab is current.
            action: function () { voiceNotice.events.openVoiceNotice() }
        }
    }
}
