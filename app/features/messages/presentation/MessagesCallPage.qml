import QtQuick
import Casoru.Widgets
import Casoru.Features
// The messages tab's call page: while a call is on screen the call view
// fills it; back (Escape) or the view's minimise hides it and the call goes
// on. The screen's call console owns the two renderers; the view exists only
// while the page shows, so a minimised call leaves its video to whichever
// surface takes over.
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

    // The console's renderers: it binds the call's streams to them.
    readonly property CallVideoRenderer pageLocalRenderer: screen ? screen.console.localVideo : null
    readonly property CallVideoRenderer pageRemoteRenderer: screen ? screen.console.remoteVideo : null
    // The views' "Add people": the connections not in the call, to tick.
    function showAddPeople() {
        if (!page.screen)
            return;
        const console = page.screen.console;
        console.refreshPeopleNames();
        // qmllint: createObject answers a plain QObject; the object is the component's sheet.
        const sheet = addPeopleSheet.createObject(page, { candidates: console.addPeopleCandidates() }); // qmllint disable type
        sheet.peoplePicked.connect(ids => console.addPeople(ids)); // qmllint disable type
        sheet.open(); // qmllint disable type
    }
    Component {
        id: addPeopleSheet
        MessagesAddPeopleSheet {}
    }
    // A group call shows the group call view; the rest the one-to-one view.
    Loader {
        anchors.fill: parent
        active: page.callShown && page.screen.callIsGroup
        sourceComponent: Component {
            GroupCallView {
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                localRenderer: page.pageLocalRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                renderers: page.screen ? page.screen.console.groupVideos : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                names: page.screen ? page.screen.callPeopleNames : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                pictures: page.screen ? page.screen.callPeoplePictures : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onMinimizeRequested: page.screen.minimizeCall() // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onAddPeopleRequested: page.showAddPeople() // qmllint disable unqualified
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: page.callShown && !page.screen.callIsGroup
        sourceComponent: Component {
            WavechatCallView {
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                localRenderer: page.pageLocalRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                remoteRenderer: page.pageRemoteRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                peerName: page.screen ? page.screen.callPeerName : "" // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                peerAvatarUrl: page.screen ? page.screen.callPeerPicture : "" // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onMinimizeRequested: page.screen.minimizeCall() // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onHangUpRequested: page.screen.endCall() // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onAddPeopleRequested: page.showAddPeople() // qmllint disable unqualified
            }
        }
    }
}
