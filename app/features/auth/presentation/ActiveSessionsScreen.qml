import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// Everywhere this account is signed in, with a way to sign any other
// session out, or all of them at once.
Item {
    id: root
    property var route
    readonly property alias screenState: sessionsState
    objectName: "ActiveSessionsScreen"

    ActiveSessionsScreenState {
        id: sessionsState
        autoLoad: true
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        width: size
        height: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    function confirmSignOut(sessionId) {
        CasoruDialog.show(root, "Sign out", sessionsState.signOutQuestion(sessionId), "Sign out device",
                          function () { sessionsState.signOut(sessionId) })
    }
    function confirmSignOutAll() {
        CasoruDialog.show(root, "Log out all others",
                          "Sign out every other device and session from your account? This device will stay signed in.",
                          "Log out all other devices", function () { sessionsState.signOutAll() })
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Sessions"
        currentRoute: "/dashboard/sessions"
        actions: [
            Item {
                objectName: "signOutAllAction"
                visible: sessionsState.showSignOutAll
                width: sessionsState.busy ? 28 : allLabel.implicitWidth + 20
                height: 36
                CasoruSpinner {
                    anchors.centerIn: parent
                    visible: sessionsState.busy
                    size: 18
                }
                Text {
                    id: allLabel
                    anchors.centerIn: parent
                    visible: !sessionsState.busy
                    text: "Log out all others"
                    textFormat: Text.PlainText
                    color: Ko.primary
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                CasoruTap {
                    enabled: !sessionsState.busy
                    onTapped: root.confirmSignOutAll()
                }
            }
        ]
        body: Item {
            property Flickable flickable: list
            CasoruSpinner {
                objectName: "sessionsSpinner"
                anchors.centerIn: parent
                visible: sessionsState.loading
                size: 32
            }

            ListView {
                id: list
                objectName: "sessionsList"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: Math.min(parent.width, 760)
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !sessionsState.loading
                clip: true
                spacing: 10
                boundsBehavior: Flickable.DragOverBounds
                model: sessionsState.error === "" ? sessionsState.sessions : null
    
                header: Column {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    width: list.width // qmllint disable unqualified
                    padding: 16
                    spacing: 12
                    Text {
                        width: parent.width - 32
                        text: "Everywhere this account is signed in — this app, your hubs and other devices. Sign out anything you don't recognise; it loses access immediately and must sign in again."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "sessionsError"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        visible: sessionsState.error !== "" // qmllint disable unqualified
                        text: sessionsState.error // qmllint disable unqualified
                        textFormat: Text.PlainText
                        color: Ko.danger
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    CasoruButton {
                        objectName: "sessionsRetry"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        visible: sessionsState.error !== "" // qmllint disable unqualified
                        label: "Retry"
                        size: "sm"
                        action: function () { sessionsState.load() }
                    }
                    Text {
                        objectName: "sessionsEmpty"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        visible: sessionsState.error === "" && sessionsState.sessions.count === 0 // qmllint disable unqualified
                        text: "No active sessions found."
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }

                delegate: Item {
                    id: row
                    required property string sessionId
                    required property string title
                    required property string subtitle
                    required property string icon
                    required property bool current
                    required property bool canSignOut
                    required property bool signingOut
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    width: list.width // qmllint disable unqualified
                    height: tile.height
                    KoSurface {
                        id: tile
                        objectName: "sessionTile:" + row.sessionId
                        x: 16
                        width: parent.width - 32
                        padding: 14
                        borderColor: row.current ? Ko.alpha(Ko.primary, 0.45) : Ko.border
                        Row {
                            width: tile.width - 28
                            spacing: 12
                            Rectangle {
                                width: 42; height: 42
                                radius: Ko.s.controlRadius
                                color: Ko.surfaceAlt
                                Glyph {
                                    anchors.centerIn: parent
                                    text: row.icon
                                    color: row.current ? Ko.primary : Ko.textMuted
                                }
                            }
                            Column {
                                width: parent.width - 54 - (signOut.visible ? signOut.width + 12 : 0)
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 3
                                Row {
                                    width: parent.width
                                    spacing: 8
                                    Text {
                                        objectName: "sessionTitle"
                                        width: Math.min(implicitWidth, parent.width - (pill.visible ? pill.width + 8 : 0))
                                        text: row.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: Ko.text
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 15
                                        font.weight: Font.DemiBold
                                    }
                                    Rectangle {
                                        id: pill
                                        objectName: "thisDevicePill"
                                        visible: row.current
                                        width: pillText.implicitWidth + 14
                                        height: 20
                                        radius: 10
                                        color: Ko.alpha(Ko.primary, 0.15)
                                        Text {
                                            id: pillText
                                            anchors.centerIn: parent
                                            text: "This device"
                                            textFormat: Text.PlainText
                                            color: Ko.primary
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 11
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                }
                                Text {
                                    width: parent.width
                                    text: row.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 12
                                }
                            }
                            CasoruButton {
                                id: signOut
                                objectName: "sessionSignOut"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.canSignOut
                                label: "Sign out"
                                variant: "secondary"
                                size: "sm"
                                loading: row.signingOut
                                action: function () { root.confirmSignOut(row.sessionId) }
                            }
                        }
                    }
                }
            }
        }
    }
    Connections {
        target: frame.frameState
        function onRefreshFinished() { sessionsState.load() }
    }
}
