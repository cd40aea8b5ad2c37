import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Add Camera": this computer's webcams saved as cameras of the account
// ("Local"), the system's own camera through the device form ("CaSORU
// Camera") and a network camera by its address ("IP Camera").
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias renameDialog: renameDialog
    objectName: "AddCameraScreen"

    AddCameraScreenState {
        id: st
    }
    Component.onCompleted: st.route = (root.route && root.route.name !== undefined) ? root.route : null

    component Line: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    CasoruDialogPopup {
        id: renameDialog
        objectName: "renameLocalCamera"
        property string deviceId: ""
        property string initialName: ""
        property string typed: ""
        title: "Rename Local Camera"
        confirmLabel: "Save"
        confirmVariant: "primary"
        function openFor(deviceId) {
            renameDialog.deviceId = deviceId
            renameDialog.initialName = st.savedName(deviceId)
            renameDialog.typed = renameDialog.initialName
            renameDialog.open()
        }
        content: Component {
            CasoruTextField {
                objectName: "renameField"
                width: parent ? parent.width : 360
                label: "Name"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: renameDialog.initialName // qmllint disable unqualified
                changeAction: function (t) {
                    renameDialog.typed = t
                }
            }
        }
        Component.onCompleted: renameDialog.onConfirm = function () {
            st.rename(renameDialog.deviceId, renameDialog.typed)
        }
    }

    Component {
        id: localTab
        Item {
            CasoruSpinner {
                objectName: "localSpinner"
                anchors.centerIn: parent
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: st.loadingLocal // qmllint disable unqualified
                size: 28
            }
            Text {
                objectName: "noLocalCameras"
                anchors.centerIn: parent
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: !st.loadingLocal && st.webcams.length === 0 // qmllint disable unqualified
                text: "No local cameras detected."
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            ListView {
                objectName: "localList"
                anchors.fill: parent
                anchors.topMargin: 16
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: !st.loadingLocal && st.webcams.length > 0 // qmllint disable unqualified
                clip: true
                spacing: 10
                boundsBehavior: Flickable.StopAtBounds
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                model: st.webcams // qmllint disable unqualified
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    height: surface.height
                    KoSurface {
                        id: surface
                        objectName: "localCamera:" + row.index
                        width: Math.min(row.width - 32, 720)
                        x: (row.width - width) / 2
                        padding: 14
                        Item {
                            width: parent.width
                            implicitHeight: Math.max(texts.implicitHeight, buttons.implicitHeight)
                            Column {
                                id: texts
                                anchors.left: parent.left
                                anchors.right: buttons.left
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Line {
                                    objectName: "localCameraName"
                                    width: parent.width
                                    text: row.modelData.name
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                }
                                Line {
                                    objectName: "localCameraState"
                                    width: parent.width
                                    text: row.modelData.saved ? "Saved" : "Not saved"
                                    color: Ko.textMuted
                                    font.pixelSize: 13
                                }
                            }
                            Row {
                                id: buttons
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8
                                CasoruButton {
                                    objectName: "renameLocal"
                                    visible: row.modelData.saved
                                    label: "Rename"
                                    icon: "assets/icons/ui/edit.svg"
                                    variant: "ghost"
                                    size: "sm"
                                    action: function () { renameDialog.openFor(row.modelData.deviceId) }
                                }
                                CasoruButton {
                                    objectName: "deleteLocal"
                                    visible: row.modelData.saved
                                    label: "Delete"
                                    icon: "assets/icons/ui/delete.svg"
                                    variant: "danger"
                                    size: "sm"
                                    action: function () { st.remove(row.modelData.deviceId) }
                                }
                                CasoruButton {
                                    objectName: "saveLocal"
                                    visible: !row.modelData.saved
                                    label: "Save"
                                    icon: "assets/icons/ui/add.svg"
                                    size: "sm"
                                    action: function () { st.save(row.modelData.deviceId) }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: deviceTab
        AddDeviceScreen {
            embedded: true
            initialType: "camera"
            lockType: true
        }
    }

    Component {
        id: ipTab
        Flickable {
            id: scroller
            objectName: "ipCameraForm"
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: form
                width: Math.min(scroller.width - 32, 560)
                x: (scroller.width - width) / 2
                y: 20
                spacing: 16
                CasoruTextField {
                    objectName: "cameraNameField"
                    width: parent.width
                    label: "Name"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.name // qmllint disable unqualified
                    changeAction: function (t) { st.name = t }
                }
                CasoruTextField {
                    objectName: "cameraAddressField"
                    width: parent.width
                    label: "IP / URL"
                    autocorrect: false
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.address // qmllint disable unqualified
                    changeAction: function (t) { st.address = t }
                }
                CasoruTextField {
                    objectName: "cameraUsernameField"
                    width: parent.width
                    label: "Username"
                    autocorrect: false
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.username // qmllint disable unqualified
                    changeAction: function (t) { st.username = t }
                }
                CasoruTextField {
                    objectName: "cameraPasswordField"
                    width: parent.width
                    label: "Password"
                    obscure: true
                    autocorrect: false
                    suggestions: false
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.password // qmllint disable unqualified
                    changeAction: function (t) { st.password = t }
                }
                CasoruDropdown {
                    objectName: "streamTypePicker"
                    width: parent.width
                    label: "Stream Type"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    items: st.streamTypes // qmllint disable unqualified
                    value: st.streamType // qmllint disable unqualified
                    changeAction: function (item) { st.streamType = item }
                }
                CasoruButton {
                    objectName: "addCameraSubmit"
                    width: parent.width
                    expand: true
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    label: st.adding ? "Adding..." : "Add Camera" // qmllint disable unqualified
                    loading: st.adding // qmllint disable unqualified
                    action: st.adding ? null : function () { st.add() } // qmllint disable unqualified
                }
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Add Camera"
        currentRoute: "/dashboard/cameras/addcamera"
        showBack: true
        Component.onCompleted: frame.onBack = function () {
            st.back()
        }
        body: Item {
            T.TabBar {
                id: tabs
                objectName: "addCameraTabs"
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 860)
                implicitHeight: 44
                currentIndex: st.currentTab
                onCurrentIndexChanged: st.currentTab = currentIndex
                contentItem: ListView {
                    model: tabs.contentModel
                    currentIndex: tabs.currentIndex
                    orientation: ListView.Horizontal
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.AutoFlickIfNeeded
                    clip: true
                }
                background: Item {}
                Repeater {
                    model: ["Local", "CaSORU Camera", "IP Camera"]
                    delegate: T.TabButton {
                        id: tabButton
                        required property int index
                        required property string modelData
                        objectName: "tab:" + index
                        implicitHeight: 44
                        // qmllint: the tab bar read by a delegate, which this Qt refuses to a file whose components are not bound.
                        width: tabs.width / 3 // qmllint disable unqualified
                        contentItem: Line {
                            text: tabButton.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: tabButton.checked ? Ko.primary : Ko.textMuted
                            font.weight: tabButton.checked ? Font.DemiBold : Font.Normal
                        }
                        background: Item {
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 2
                                visible: tabButton.checked
                                color: Ko.primary
                            }
                        }
                    }
                }
            }
            Rectangle {
                id: divider
                anchors.top: tabs.bottom
                width: parent.width
                height: 1
                color: Ko.border
            }
            Loader {
                objectName: "addCameraTab"
                anchors.top: divider.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                sourceComponent: st.currentTab === 0 ? localTab : st.currentTab === 1 ? deviceTab : ipTab
            }
        }
    }
}
