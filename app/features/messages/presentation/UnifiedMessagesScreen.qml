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
        // qmllint: createObject answers a plain QObject; the object is the component's dialog.
        onNewConversationRequested: newConversationDialog.createObject(root).open() // qmllint disable type
        onNewCallRequested: newCallDialog.createObject(root).open() // qmllint disable type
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
        visible: !st.callOnScreen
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
                ToolTip.visible: plusHover.hovered
                ToolTip.text: tip
                ToolTip.delay: 500
                TapHandler {
                    onTapped: st.handlePlusPressed()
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
                    // The call history arrives with the calls tab.
                    ListView {
                        objectName: "callsList"
                        anchors.fill: parent
                        visible: st.viewMode === "calls"
                        model: 0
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
    Rectangle {
        objectName: "callConsolePage"
        anchors.fill: parent
        visible: st.callOnScreen
        color: "black"
        focus: visible
        Keys.onEscapePressed: function (event) {
            event.accepted = st.handleBackAttempt();
        }
    }
}
