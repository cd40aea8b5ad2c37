import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The homes the user belongs to, each with the user's role in it. Homes and
// their members cannot be made or changed from this computer yet; those
// actions show disabled.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "HomeFamilyScreen"

    HomeFamilyScreenState {
        id: st
        autoLoad: true
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Home & Family"
        currentRoute: "/dashboard/home-family"
        body: Flickable {
            id: flick
            objectName: "homesList"
            contentHeight: homeColumn.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            clip: true

            Column {
                id: homeColumn
                x: Math.max(16, (flick.width - width) / 2)
                y: 16
                width: Math.min(flick.width - 32, 760)
                spacing: 12

                Text {
                    width: parent.width
                    text: "The homes you belong to, and your role in each."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }

                Row {
                    spacing: 10
                    CasoruButton {
                        objectName: "createHome"
                        label: "Create home"
                        icon: "assets/icons/ui/add.svg"
                        size: "sm"
                        action: null
                    }
                    Text {
                        objectName: "createHomeUnavailable"
                        anchors.verticalCenter: parent.verticalCenter
                        text: st.notAvailableText
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        font.italic: true
                    }
                }

                Text {
                    objectName: "homesError"
                    width: parent.width
                    visible: st.error !== ""
                    text: st.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }

                CasoruSpinner {
                    objectName: "homesSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: st.loading && st.homes.count === 0
                    size: 32
                }

                CasoruEmptyState {
                    objectName: "homesEmpty"
                    width: parent.width
                    visible: !st.loading && st.error === "" && st.homes.count === 0
                    icon: "assets/icons/ui/home.svg"
                    title: "No homes yet"
                    subtitle: "A home you are invited to shows here with your role in it."
                }

                Repeater {
                    model: st.homes
                    delegate: KoSurface {
                        id: card
                        required property string name
                        required property string role
                        required property int index
                        objectName: "home:" + index
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: homeColumn.width // qmllint disable unqualified
                        padding: 14
                        Row {
                            width: card.width - 2 * card.padding
                            spacing: 12
                            Rectangle {
                                width: 42
                                height: 42
                                radius: Ko.s.controlRadius
                                color: Ko.surfaceAlt
                                CasoruIcon {
                                    anchors.centerIn: parent
                                    source: "assets/icons/ui/home.svg"
                                    size: 22
                                    color: Ko.primary
                                }
                            }
                            Column {
                                width: parent.width - 54 - addMember.width - 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 3
                                Text {
                                    objectName: "homeName"
                                    width: parent.width
                                    text: card.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.text
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "homeRole"
                                    width: parent.width
                                    text: card.role
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 12
                                }
                            }
                            Column {
                                id: addMember
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                CasoruButton {
                                    objectName: "addMember"
                                    label: "Add member"
                                    icon: "assets/icons/ui/person_add.svg"
                                    variant: "secondary"
                                    size: "sm"
                                    action: null
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: "Not available yet"
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 11
                                    font.italic: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Connections {
        target: frame.frameState
        function onRefreshFinished() { st.load() }
    }
}
