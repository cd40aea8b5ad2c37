import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// An invitation opened from its link: what it offers, and a way to decline
// it. Accepting cannot be done from this computer yet; it shows disabled.
Item {
    id: root
    property var route
    // The token the route was made with (the segment after "/dashboard/invite/").
    readonly property string token: root.route && root.route.screenArgs && root.route.screenArgs.token !== undefined
                                    ? String(root.route.screenArgs.token) : ""
    readonly property alias screenState: st
    objectName: "InvitationAcceptScreen"

    InvitationAcceptScreenState {
        id: st
        token: root.token
        autoLoad: true
        // qmllint: Navigator is the application's singleton, which this qmllint loses.
        onDeclined: if (Navigator.canPop()) Navigator.pop() // qmllint disable unqualified
    }

    component Line: Text {
        width: parent ? parent.width : 0
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Invitation"
        currentRoute: "/dashboard/invite"
        body: Flickable {
            id: flick
            contentHeight: content.implicitHeight + 32
            clip: true

            Column {
                id: content
                x: Math.max(16, (flick.width - width) / 2)
                y: 24
                width: Math.min(flick.width - 32, 560)
                spacing: 16

                CasoruSpinner {
                    objectName: "invitationSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: st.loading
                    size: 32
                }

                CasoruEmptyState {
                    objectName: "invitationError"
                    width: parent.width
                    visible: !st.loading && st.error !== ""
                    icon: "assets/icons/ui/link_off.svg"
                    title: "Invitation unavailable"
                    subtitle: st.error
                }

                KoSurface {
                    id: card
                    objectName: "invitationCard"
                    width: parent.width
                    visible: !st.loading && st.hasInvitation
                    padding: 20
                    Column {
                        width: card.width - 2 * card.padding
                        spacing: 10
                        Row {
                            spacing: 12
                            Rectangle {
                                width: 48
                                height: 48
                                radius: 24
                                color: Ko.alpha(Ko.primary, 0.15)
                                CasoruIcon {
                                    anchors.centerIn: parent
                                    source: "assets/icons/ui/person_add.svg"
                                    size: 24
                                    color: Ko.primary
                                }
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Text {
                                    text: "You're invited"
                                    textFormat: Text.PlainText
                                    color: Ko.text
                                    font.family: Ko.headingFont
                                    font.pixelSize: 20
                                    font.weight: Font.Bold
                                }
                                Text {
                                    objectName: "invitationDevices"
                                    text: st.devicesText
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                            }
                        }
                        Line {
                            objectName: "invitationAccess"
                            text: st.accessLabel !== "" ? "Access: " + st.accessLabel : ""
                            color: Ko.text
                        }
                        Line {
                            objectName: "invitationCode"
                            text: st.code !== "" ? "Code: " + st.code : ""
                        }
                        Line {
                            objectName: "invitationExpires"
                            text: st.expiresText
                        }
                        Line {
                            objectName: "invitationLink"
                            text: st.deepLink
                            font.pixelSize: 12
                        }
                        Item { width: 1; height: 6 }
                        Row {
                            spacing: 10
                            Column {
                                spacing: 4
                                CasoruButton {
                                    objectName: "acceptInvitation"
                                    label: "Accept"
                                    action: null
                                }
                                Text {
                                    objectName: "acceptUnavailable"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: st.notAvailableText
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                    font.italic: true
                                }
                            }
                            CasoruButton {
                                objectName: "declineInvitation"
                                label: "Decline"
                                variant: "ghost"
                                loading: st.busy
                                action: function () { st.decline() }
                            }
                        }
                    }
                }
            }
        }
    }
}
