import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
// Why a call needs the microphone (and for video the camera), with
// "Not now", "Open settings" and "Grant access". `answer` is "no" unless one
// of the last two closed it.
T.Popup {
    id: dialog
    property bool video: false
    property string answer: "no"   // "no", "yes", "settings"

    // The system's privacy page, once the caller has its answer.
    function openSettings() { actions.openSettings() }
    readonly property CallPermissionGuideActions actions: CallPermissionGuideActions { }

    readonly property var items: {
        const list = [{
            icon: "assets/icons/mic.svg",
            name: "Microphone",
            reason: dialog.video ? "Microphone access is needed to send and receive audio during this video call."
                                 : "Microphone access is needed to send and receive audio during this voice call."
        }]
        if (dialog.video)
            list.push({
                icon: "assets/icons/ui/videocam.svg",
                name: "Camera",
                reason: "Camera access is needed to show your video feed to the caller."
            })
        return list
    }

    objectName: "callPermissionGuide"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 22
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    background: Rectangle {
        color: Ko.surface
        radius: Ko.s.cardRadius + 4
        border.color: Ko.border
        border.width: Ko.s.borderWidth
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: column
        spacing: 0
        Text {
            objectName: "guideTitle"
            width: parent.width
            text: dialog.video ? "Access for video call" : "Access for voice call"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Ko.text
        }
        Item { width: 1; height: 12 }
        Flickable {
            objectName: "guideBody"
            width: parent.width
            // Scrolls only when the window is too low for every row.
            height: Math.min(body.implicitHeight, Math.max(80, (dialog.parent ? dialog.parent.height : 600) - 220))
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: body
                width: parent.width
                spacing: 10
                Text {
                    width: parent.width
                    text: "Grant the required permissions to answer this call."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    color: Ko.textMuted
                }
                Repeater {
                    model: dialog.items
                    delegate: Row {
                        id: row
                        required property var modelData
                        objectName: "guideItem"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: body.width // qmllint disable unqualified
                        spacing: 12
                        CasoruIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 24
                            source: row.modelData.icon
                            color: Ko.primary
                        }
                        Column {
                            width: row.width - 36
                            spacing: 2
                            Text {
                                objectName: "guideItemName"
                                width: parent.width
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: Ko.text
                            }
                            Text {
                                objectName: "guideItemReason"
                                width: parent.width
                                text: row.modelData.reason
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: Ko.bodyFont
                                font.pixelSize: 12
                                color: Ko.textMuted
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 20 }
        Row {
            anchors.right: parent.right
            spacing: 8
            CasoruButton {
                objectName: "guideNotNow"
                label: "Not now"
                variant: "ghost"
                size: "sm"
                action: function () { dialog.close() }
            }
            CasoruButton {
                objectName: "guideOpenSettings"
                label: "Open settings"
                variant: "ghost"
                size: "sm"
                action: function () {
                    dialog.answer = "settings"
                    dialog.close()
                }
            }
            CasoruButton {
                objectName: "guideGrant"
                label: "Grant access"
                variant: "primary"
                size: "sm"
                action: function () {
                    dialog.answer = "yes"
                    dialog.close()
                }
            }
        }
    }
}
