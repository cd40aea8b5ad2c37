import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets

// Remote control on the controlled side, above every page: the consent
// dialog when the peer asks, and while this desktop is being controlled a
// red banner with Stop, plus a small always-on-top Stop window outside the
// application's window (the page may be hidden behind what is controlled).
Item {
    id: root
    default property alias content: body.data

    RemoteControlOverlayState {
        id: overlay
        shown: root.visible
        onConsentDue: consent.open()
    }

    Item {
        id: body
        anchors.fill: parent
    }

    Rectangle {
        id: banner
        objectName: "remoteControlBanner"
        visible: overlay.bannerVisible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 12
        width: Math.min(parent.width - 32, bannerRow.implicitWidth + 28)
        height: 44
        radius: height / 2
        color: Ko.danger
        onWidthChanged: root.placeStopWindow()
        Row {
            id: bannerRow
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            spacing: 10
            MaterialIcon {
                name: "mouse"
                size: 20
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "remoteControlBannerText"
                width: Math.min(implicitWidth, root.width - 32 - 28 - 20 - 20 - stopButton.width)
                text: overlay.bannerText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
            CasoruButton {
                id: stopButton
                objectName: "remoteControlStop"
                label: "Stop"
                size: "sm"
                variant: "secondary"
                anchors.verticalCenter: parent.verticalCenter
                action: function() { overlay.stop() }
            }
        }
    }

    // Outside the application's window, above every other window, for as
    // long as this desktop is controlled; clear of the banner, whose Stop it
    // would otherwise cover while the window sits at the top of the screen.
    function placeStopWindow() {
        if (!overlay.bannerVisible)
            return;
        const corner = banner.mapToGlobal(0, 0);
        const at = overlay.stopWindowPlace(Qt.rect(Screen.virtualX, Screen.virtualY, Screen.width, Screen.height),
                                           Qt.rect(corner.x, corner.y, banner.width, banner.height),
                                           Qt.size(stopWindow.width, stopWindow.height));
        stopWindow.x = Math.round(at.x);
        stopWindow.y = Math.round(at.y);
    }
    Connections {
        target: root.Window.window
        function onXChanged() { root.placeStopWindow() }
        function onYChanged() { root.placeStopWindow() }
        function onWidthChanged() { root.placeStopWindow() }
    }
    Connections {
        target: overlay
        function onChanged() { root.placeStopWindow() }
    }
    Window {
        id: stopWindow
        objectName: "remoteControlStopWindow"
        title: "Remote control"
        visible: overlay.bannerVisible
        flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
        width: 120
        height: 44
        onVisibleChanged: root.placeStopWindow()
        color: Ko.danger
        CasoruButton {
            objectName: "remoteControlStopWindowButton"
            anchors.centerIn: parent
            label: "Stop"
            size: "sm"
            variant: "secondary"
            action: function() { overlay.stop() }
        }
    }

    T.Popup {
        id: consent
        objectName: "remoteControlConsent"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        // Only the two buttons answer; Escape is a Deny.
        closePolicy: T.Popup.CloseOnEscape
        padding: 22
        width: Math.min(440, (parent ? parent.width : 440) - 48)
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        onOpened: overlay.dialogShown()
        onClosed: overlay.answer(false)
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.cardRadius + 4
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        contentItem: Column {
            spacing: 14
            MaterialIcon {
                name: "mouse"
                size: 36
                color: Ko.primary
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                objectName: "remoteControlConsentTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Allow remote control?"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            Text {
                objectName: "remoteControlConsentText"
                width: parent.width
                wrapMode: Text.Wrap
                text: overlay.dialogText
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                CasoruButton {
                    objectName: "remoteControlDeny"
                    label: "Deny"
                    variant: "secondary"
                    action: function() { consent.close() }
                }
                CasoruButton {
                    objectName: "remoteControlAllow"
                    label: "Allow"
                    variant: "primary"
                    action: function() {
                        overlay.answer(true)
                        consent.close()
                    }
                }
            }
        }
    }
}
