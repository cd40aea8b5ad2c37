import QtQuick
import Casoru.Widgets
import Casoru.Features
// The messages tab's call page: while a call is on screen the call view
// fills it; back (Escape) or the view's minimise hides it and the call goes
// on. The page owns the two renderers; the view exists only while the page
// shows, so a minimised call leaves its video to whichever surface takes over.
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

    CallVideoRenderer {
        id: pageLocalRenderer
        source: CallVideoRenderer.Local
    }
    CallVideoRenderer {
        id: pageRemoteRenderer
        source: CallVideoRenderer.Remote
    }
    // A group call shows the group call view; the rest the one-to-one view.
    Loader {
        anchors.fill: parent
        active: page.callShown && page.screen.callIsGroup
        sourceComponent: Component {
            GroupCallView {
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                localRenderer: pageLocalRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                names: page.screen ? page.screen.callPeopleNames : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                pictures: page.screen ? page.screen.callPeoplePictures : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onMinimizeRequested: page.screen.minimizeCall() // qmllint disable unqualified
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: page.callShown && !page.screen.callIsGroup
        sourceComponent: Component {
            WavechatCallView {
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                localRenderer: pageLocalRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                remoteRenderer: pageRemoteRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                peerName: page.screen ? page.screen.callPeerName : "" // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                peerAvatarUrl: page.screen ? page.screen.callPeerPicture : "" // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onMinimizeRequested: page.screen.minimizeCall() // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onHangUpRequested: page.screen.endCall() // qmllint disable unqualified
            }
        }
    }
}
