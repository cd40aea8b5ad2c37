import QtQuick
import Casoru.Features
// The messages tab's call page: while a call is on screen the call view
// fills it; back (Escape) or the view's minimise hides it and the call goes
// on. The view exists only while the page shows, so a minimised call leaves
// its video to whichever surface takes over.
Rectangle {
    id: page
    property UnifiedMessagesScreenState screen: null
    readonly property bool callShown: screen !== null && screen.callOnScreen

    objectName: "callConsolePage"
    visible: callShown
    color: "black"
    focus: visible
    Keys.onEscapePressed: function (event) {
        event.accepted = page.screen !== null && page.screen.handleBackAttempt();
    }

    MessagesCallViews {
        anchors.fill: parent
        screen: page.screen
        shown: page.callShown
        onMinimizeRequested: page.screen.minimizeCall()
        onHangUpRequested: page.screen.endCall()
    }
}
