pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// Naming a smart plug's sockets: the socket's name, its pin and its icon, one
// socket after the other until the plug is full.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "AddSocketScreen"
    color: Ko.bg

    AddSocketScreenState {
        id: st
    }
    Component.onCompleted: st.arguments = root.route ? root.route.arguments : undefined

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: st.title
        leading: CasoruIconButton {
            objectName: "addSocketBack"
            icon: "assets/icons/ui/arrow_back.svg"
            tooltip: "Back to Dashboard"
            action: function () {
                st.goHome();
            }
        }
        CasoruIconButton {
            objectName: "addSocketHome"
            icon: "assets/icons/ui/home.svg"
            tooltip: "Home"
            action: function () {
                st.goHome();
            }
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: form.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: form
            width: Math.min(parent.width - 32, 560)
            x: (parent.width - width) / 2
            y: 20
            spacing: 14
            Text {
                objectName: "addSocketProgress"
                visible: st.progressText !== ""
                text: st.progressText
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            CasoruTextField {
                objectName: "socketNameField"
                width: parent.width
                label: "Socket Name"
                text: st.socketName
                changeAction: function (t) {
                    st.socketName = t;
                }
            }
            CasoruTextField {
                objectName: "pinField"
                width: parent.width
                label: "Pin Number"
                keyboardType: "number"
                helpText: st.pinHint
                text: st.pinText
                changeAction: function (t) {
                    st.pinText = t;
                }
            }
            Text {
                text: "Icon"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Flow {
                objectName: "iconGrid"
                width: parent.width
                spacing: 10
                Repeater {
                    model: st.iconKeys
                    delegate: Rectangle {
                        id: tile
                        required property string modelData
                        readonly property bool chosen: st.selectedIcon === modelData
                        objectName: "iconTile:" + modelData
                        width: 56
                        height: 56
                        radius: Ko.s.controlRadius
                        color: chosen ? Ko.alpha(Ko.primary, 0.12) : Ko.surface
                        border.width: chosen ? 1.6 : 1
                        border.color: chosen ? Ko.primary : Ko.border
                        CasoruIcon {
                            anchors.centerIn: parent
                            size: 28
                            source: CasoruDeviceIcons.asset(tile.modelData)
                            color: tile.chosen ? Ko.primary : Ko.textMuted
                        }
                        TapHandler {
                            onTapped: st.iconKey = tile.modelData
                        }
                    }
                }
            }
            CasoruButton {
                objectName: "addSocketSubmit"
                width: parent.width
                expand: true
                label: st.buttonLabel
                loading: st.submitting
                action: st.canSubmit ? function () {
                    st.submit();
                } : null
            }
        }
    }
}
