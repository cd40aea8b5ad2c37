import QtQuick
import Casoru.Widgets
import Casoru.Features
// The call as the messages screen shows it, on its own call page and over a
// conversation's page alike: a group call in the group call view, the rest
// in the one-to-one view. The screen's call console owns the renderers and
// binds the call's streams to them; a view exists only while `shown`.
Item {
    id: views
    property UnifiedMessagesScreenState screen: null
    property bool shown: false
    // The one-to-one view's peer; the screen's own reading when left empty.
    property string peerName: screen ? screen.callPeerName : ""
    property string peerAvatarUrl: screen ? screen.callPeerPicture : ""
    signal minimizeRequested()
    signal hangUpRequested()

    readonly property CallVideoRenderer localRenderer: screen ? screen.console.localVideo : null
    readonly property CallVideoRenderer remoteRenderer: screen ? screen.console.remoteVideo : null
    readonly property bool group: screen !== null && screen.callIsGroup

    // The views' "Add people": the connections not in the call, to tick.
    function showAddPeople() {
        if (!views.screen)
            return;
        const console = views.screen.console;
        console.refreshPeopleNames();
        // qmllint: createObject answers a plain QObject; the object is the component's sheet.
        const sheet = addPeopleSheet.createObject(views, { candidates: console.addPeopleCandidates() }); // qmllint disable type
        sheet.peoplePicked.connect(ids => console.addPeople(ids)); // qmllint disable type
        sheet.open(); // qmllint disable type
    }
    Component {
        id: addPeopleSheet
        MessagesAddPeopleSheet {}
    }
    Loader {
        anchors.fill: parent
        active: views.shown && views.group
        sourceComponent: Component {
            GroupCallView {
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                localRenderer: views.localRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                renderers: views.screen ? views.screen.console.groupVideos : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                names: views.screen ? views.screen.callPeopleNames : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                pictures: views.screen ? views.screen.callPeoplePictures : ({}) // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onMinimizeRequested: views.minimizeRequested() // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onAddPeopleRequested: views.showAddPeople() // qmllint disable unqualified
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: views.shown && !views.group
        sourceComponent: Component {
            WavechatCallView {
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                localRenderer: views.localRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                remoteRenderer: views.remoteRenderer // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                peerName: views.peerName // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                peerAvatarUrl: views.peerAvatarUrl // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onMinimizeRequested: views.minimizeRequested() // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onHangUpRequested: views.hangUpRequested() // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader builds, which this qmllint cannot follow.
                onAddPeopleRequested: views.showAddPeople() // qmllint disable unqualified
            }
        }
    }
}
