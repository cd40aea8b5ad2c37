import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// The cameras tab: every camera of the account live in a grid ("Live View"),
// the detector models ("AI Runners") and the detection settings of every
// camera with the background detection switch ("AI Config"); the title bar
// switches this screen's face recognition on and off. A tile's menu edits or deletes its camera; a tap enlarges it.
Item {
    id: root
    property var route
    objectName: "CamerasScreen"

    CamerasScreenState { id: cams }
    readonly property alias screenState: cams
    readonly property alias previewsState: previews

    AiConfigViewState {
        id: previews
        labels: cams.faceLabels
        userId: cams.userId
    }

    Component.onCompleted: cams.start()

    function confirmDelete(cameraId) {
        CasoruDialog.show(root, "Delete Camera",
                          "This will remove the camera from your account and stop cloud sync. Continue?", "Delete",
                          function () { cams.deleteCamera(cameraId) })
    }
    function edit(cameraId) {
        cams.openEdit(cameraId)
        editDialog.open()
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    // One camera of the grid: its name, the "Local" badge, the menu, and its
    // viewer by the tile's kind.
    component CameraTileCard: KoSurface {
        id: card
        required property string tileKey
        required property int tileKind
        required property string cameraId
        required property string cameraName
        required property bool isLocal
        required property string deviceId
        required property QtObject renderer
        required property var faces
        required property string status
        required property string hostDeviceId
        required property string hostDeviceName
        objectName: "cameraTile:" + cameraId
        padding: 8
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        action: function () { cams.openEnlarged(card.cameraId) } // qmllint disable unqualified

        Item {
            width: card.width - 2 * card.padding
            height: card.height - 2 * card.padding
            Row {
                id: header
                width: parent.width
                height: 32
                spacing: 6
                Text {
                    objectName: "cameraTileName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: header.width - (badge.visible ? badge.width + 6 : 0) - menuButton.width - 6
                    text: card.cameraName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                CasoruBadge {
                    id: badge
                    objectName: "cameraTileLocalBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.isLocal
                    text: "Local"
                    tone: "primary"
                }
                Item {
                    id: menuButton
                    objectName: "cameraTileMenu:" + card.cameraId
                    width: 32
                    height: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: "More"
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: menuHover.hovered ? Ko.alpha(Ko.text, 0.08) : "transparent"
                    }
                    Glyph { anchors.centerIn: parent; text: "more_vert"; size: 20 }
                    HoverHandler { id: menuHover }
                    CasoruTap { onTapped: options.popup(menuButton, 0, menuButton.height) }
                    C.Menu {
                        id: options
                        C.MenuItem {
                            objectName: "menuEdit"
                            text: "Edit configuration"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            onTriggered: root.edit(card.cameraId) // qmllint disable unqualified
                        }
                        C.MenuItem {
                            objectName: "menuDelete"
                            text: "Delete camera"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            onTriggered: root.confirmDelete(card.cameraId) // qmllint disable unqualified
                        }
                    }
                }
            }
            Item {
                id: viewerSlot
                anchors.top: header.bottom
                anchors.topMargin: 4
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                LocalCameraViewer {
                    objectName: "gridViewer"
                    anchors.fill: parent
                    visible: card.tileKind === CamerasScreenState.OwnWebcam
                    cameraId: card.cameraId
                    cameraName: card.cameraName
                    localDeviceId: card.deviceId
                    renderer: card.tileKind === CamerasScreenState.OwnWebcam ? card.renderer : null
                    faces: card.faces
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    showFaces: cams.recognising // qmllint disable unqualified
                }
                // Another computer's webcam: live over its own viewing
                // session, which ends with the tile.
                Loader {
                    objectName: "remoteViewerSlot"
                    anchors.fill: parent
                    active: card.tileKind === CamerasScreenState.RemoteWebcam
                    sourceComponent: Component {
                        RemoteLocalCameraViewer {
                            objectName: "gridRemoteViewer"
                            // qmllint: the card read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                            cameraId: card.cameraId // qmllint disable unqualified
                            // qmllint: the card read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                            cameraName: card.cameraName // qmllint disable unqualified
                            // qmllint: the card read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                            hostDeviceId: card.hostDeviceId // qmllint disable unqualified
                            // qmllint: the card read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                            hostDeviceName: card.hostDeviceName // qmllint disable unqualified
                        }
                    }
                }
                // A network camera: its stream where this computer plays it,
                // else its snapshot frames; one that cannot play is marked.
                Loader {
                    objectName: "networkViewerSlot"
                    anchors.fill: parent
                    active: card.tileKind === CamerasScreenState.NetworkCamera
                    sourceComponent: Component {
                        InlineCameraViewer {
                            objectName: "gridNetworkViewer"
                            // qmllint: the card read by a component its Loader builds, which this Qt refuses to a file whose components are not bound.
                            cameraId: card.cameraId // qmllint disable unqualified
                            // qmllint: an id of this file read in a component that a Loader builds, which this Qt refuses to a bound file.
                            markUnavailable: (id, isLocal) => cams.markCameraUnavailable(id, isLocal) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Cameras"
        currentRoute: "/dashboard/cameras"
        actions: [
            CasoruIconButton {
                objectName: "addCameraAction"
                icon: "assets/icons/ui/add.svg"
                tooltip: "Add Camera"
                action: function () { cams.addCamera() }
            },
            Item {
                objectName: "faceRecognitionAction"
                readonly property string label: cams.recognising ? "Disable Face Recognition" : "Enable Face Recognition"
                visible: cams.hasOwnWebcams
                width: visible ? 40 : 0
                height: 40
                Accessible.role: Accessible.Button
                Accessible.name: label
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: faceHover.hovered ? Ko.alpha(Ko.text, 0.08) : "transparent"
                }
                Glyph {
                    anchors.centerIn: parent
                    text: cams.recognising ? "face_retouching_off" : "face"
                    color: cams.recognising ? Ko.success : Ko.text
                }
                HoverHandler { id: faceHover }
                CasoruTap { onTapped: cams.recognising = !cams.recognising }
                T.ToolTip.visible: faceHover.hovered
                T.ToolTip.text: Accessible.name
                T.ToolTip.delay: 500
            }
        ]
        body: Item {
            CasoruSpinner {
                objectName: "camerasSpinner"
                anchors.centerIn: parent
                size: 28
                visible: opacity > 0
                opacity: cams.showSpinner ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            Item {
                id: tabsArea
                objectName: "camerasTabsArea"
                anchors.fill: parent
                visible: opacity > 0
                opacity: cams.showSpinner ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 200 } }

                T.TabBar {
                    id: tabs
                    objectName: "camerasTabs"
                    anchors.top: parent.top
                    width: parent.width
                    implicitHeight: 44
                    currentIndex: cams.currentTab
                    onCurrentIndexChanged: cams.currentTab = currentIndex
                    contentItem: ListView {
                        model: tabs.contentModel
                        currentIndex: tabs.currentIndex
                        orientation: ListView.Horizontal
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: false
                    }
                    background: Item {}
                    Repeater {
                        model: ["Live View", "AI Runners", "AI Config"]
                        delegate: T.TabButton {
                            id: tabButton
                            required property int index
                            required property string modelData
                            objectName: "camerasTab:" + index
                            implicitHeight: 44
                            // qmllint: the tab bar read by a delegate, which this Qt refuses to a file whose components are not bound.
                            width: tabs.width / 3 // qmllint disable unqualified
                            contentItem: Text {
                                text: tabButton.modelData
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: tabButton.checked ? Ko.primary : Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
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

                // "Live View"
                Item {
                    objectName: "liveViewTab"
                    anchors.top: divider.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    visible: cams.currentTab === 0
                    Text {
                        objectName: "camerasEmpty"
                        anchors.centerIn: parent
                        visible: cams.empty
                        text: "You don't have any cameras."
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                    }
                    GridView {
                        id: grid
                        objectName: "camerasGrid"
                        readonly property int columns: cams.columnsFor(root.width, Ko.s.gridColumnAdjust)
                        anchors.fill: parent
                        anchors.margins: 8
                        visible: !cams.empty
                        clip: true
                        model: cams.tiles
                        cellWidth: width / columns
                        cellHeight: (cellWidth - 8) / 1.3333 + 8
                        reuseItems: false
                        delegate: Item {
                            id: cell
                            required property string tileKey
                            required property int tileKind
                            required property string cameraId
                            required property string cameraName
                            required property bool isLocal
                            required property string deviceId
                            required property QtObject renderer
                            required property var faces
                            required property string status
                            required property string hostDeviceId
                            required property string hostDeviceName
                            // qmllint: the grid read by a delegate, which this Qt refuses to a file whose components are not bound.
                            width: grid.cellWidth // qmllint disable unqualified
                            // qmllint: the grid read by a delegate, which this Qt refuses to a file whose components are not bound.
                            height: grid.cellHeight // qmllint disable unqualified
                            CameraTileCard {
                                x: 4
                                y: 4
                                width: cell.width - 8
                                height: cell.height - 8
                                tileKey: cell.tileKey
                                tileKind: cell.tileKind
                                cameraId: cell.cameraId
                                cameraName: cell.cameraName
                                isLocal: cell.isLocal
                                deviceId: cell.deviceId
                                renderer: cell.renderer
                                faces: cell.faces
                                status: cell.status
                                hostDeviceId: cell.hostDeviceId
                                hostDeviceName: cell.hostDeviceName
                            }
                        }
                    }
                }

                // "AI Runners"
                Loader {
                    anchors.top: divider.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    active: cams.currentTab === 1
                    visible: active
                    sourceComponent: Component {
                        AiRunnersView {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            unavailableCameraIds: cams.unavailableNetworkIds // qmllint disable unqualified
                        }
                    }
                }

                // "AI Config": the detection settings of every camera.
                AiConfigView {
                    objectName: "aiConfigTab"
                    anchors.top: divider.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    visible: cams.currentTab === 2
                    // qmllint: a type of the domain layer's module read through the screen's state, which this qmllint does not resolve.
                    settings: cams.detectionSettings // qmllint disable type
                }
            }
        }
    }

    // One camera enlarged over the tab.
    EnlargedCameraView {
        objectName: "enlargedCamera"
        anchors.fill: parent
        visible: cams.enlargedCameraId !== ""
        camera: cams.enlarged
        faces: cams.faces
        recognising: cams.recognising
        referencePanel: Component {
            ReferenceFacesPanel {
                // qmllint: an id of this file read in a component that a Loader of another file builds.
                selectedLabels: cams.selectedLabels // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader of another file builds.
                references: previews.previews // qmllint disable unqualified
            }
        }
        onCloseRequested: cams.closeEnlarged()
        onDeleteRequested: function (cameraId) { root.confirmDelete(cameraId) }
    }

    // The edit dialog: stays open until the change is saved.
    T.Popup {
        id: editDialog
        objectName: "editCameraDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        padding: 22
        width: Math.min(440, (parent ? parent.width : 440) - 48)
        height: Math.min(editColumn.implicitHeight + topPadding + bottomPadding,
                         (parent ? parent.height : 600) - 48)
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.cardRadius + 4
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        Connections {
            target: cams
            function onEditSaved() { editDialog.close() }
        }
        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Flickable {
            // qmllint enable deferred-property-id
            objectName: "editCameraForm"
            contentHeight: editColumn.implicitHeight
            clip: true
            Column {
                id: editColumn
                width: parent.width
                spacing: 12
                Text {
                    objectName: "editDialogTitle"
                    width: parent.width
                    text: "Edit Camera"
                    textFormat: Text.PlainText
                    font.family: Ko.headingFont
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Ko.text
                }
                CasoruTextField {
                    objectName: "editNameField"
                    width: parent.width
                    label: "Name"
                    text: cams.editName
                    changeAction: function (t) { cams.editName = t }
                }
                CasoruTextField {
                    objectName: "editIpField"
                    width: parent.width
                    visible: cams.editIsIp
                    label: "IP"
                    text: cams.editIp
                    changeAction: function (t) { cams.editIp = t }
                }
                CasoruTextField {
                    objectName: "editUsernameField"
                    width: parent.width
                    visible: cams.editIsIp
                    label: "Username"
                    text: cams.editUsername
                    changeAction: function (t) { cams.editUsername = t }
                }
                CasoruTextField {
                    objectName: "editPasswordField"
                    width: parent.width
                    visible: cams.editIsIp
                    label: "Password"
                    obscure: true
                    text: cams.editPassword
                    changeAction: function (t) { cams.editPassword = t }
                }
                CasoruDropdown {
                    objectName: "editStreamTypePicker"
                    width: parent.width
                    visible: cams.editIsIp
                    label: "Stream Type"
                    items: ["RTSP", "HLS"]
                    value: cams.editStreamType
                    changeAction: function (v) { cams.editStreamType = v || "" }
                }
                Item { width: 1; height: 6 }
                Row {
                    anchors.right: parent.right
                    spacing: 10
                    CasoruButton {
                        objectName: "editCancel"
                        label: "Cancel"
                        variant: "ghost"
                        size: "sm"
                        action: function () { editDialog.close() }
                    }
                    CasoruButton {
                        objectName: "editSave"
                        label: "Save"
                        variant: "primary"
                        size: "sm"
                        loading: cams.busy
                        action: cams.busy ? null : function () { cams.saveEdit() }
                    }
                }
            }
        }
    }
}
