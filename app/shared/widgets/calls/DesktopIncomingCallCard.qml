import QtQuick
import Casoru.Ui
// The card in the lower right corner of the window while a call rings: the
// brand line, the caller with a ring that breathes with the overlay's pulse,
// what kind of call it is, and "Decline" / "Accept". It has no timer and no
// close control of its own: it lives as long as the overlay shows it.
Item {
    id: root
    objectName: "desktopIncomingCallCard"
    property string callerName: ""
    property string pictureUrl: ""
    property bool video: false
    // 0..1, run by the overlay.
    property real pulse: 0
    signal accepted()
    signal declined()

    readonly property string shownName: callerName.trim() === "" ? "Unknown caller" : callerName.trim()
    readonly property string callIcon: video ? "assets/icons/camera.svg" : "assets/icons/call.svg"
    // 0 → 1 once, as the card first appears.
    property real entrance: 0

    implicitWidth: 360
    implicitHeight: frame.implicitHeight
    width: 360
    height: implicitHeight
    opacity: Math.max(0, Math.min(1, entrance))
    transform: Translate { y: (1 - root.entrance) * -16 }

    NumberAnimation {
        id: enter
        target: root
        property: "entrance"
        from: 0
        to: 1
        duration: CasoruTheme.reduceMotion ? 0 : 320
        easing.type: Easing.OutCubic
    }
    // Each time the overlay shows it, for every call that rings.
    onVisibleChanged: if (visible) enter.restart()
    Component.onCompleted: if (visible) enter.start()

    CasoruShadow {
        anchors.fill: frame
        shadow: Ko.shadowMd
        radius: frame.radius
    }
    Rectangle {
        id: frame
        width: parent.width
        implicitHeight: body.implicitHeight + 32
        height: implicitHeight
        radius: Ko.s.cardRadius
        color: Ko.surface
        border.color: Ko.border
        border.width: Ko.s.borderWidth

        Column {
            id: body
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14

            Row {
                spacing: 8
                CasoruGradientRect {
                    width: 22
                    height: 22
                    radius: 6
                    colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                    begin: Qt.point(-1, -1)
                    end: Qt.point(1, 1)
                    CasoruIcon {
                        anchors.centerIn: parent
                        source: "assets/icons/call.svg"
                        size: 14
                        color: "white"
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "CaSORU"
                    textFormat: Text.PlainText
                    font.family: Ko.headingFont
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: Ko.textMuted
                }
            }

            Row {
                width: parent.width
                spacing: 14
                Item {
                    width: 60
                    height: 60
                    Rectangle {
                        objectName: "callerRing"
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: 3
                        border.color: Ko.alpha(Ko.success, 0.3 + 0.45 * root.pulse)
                    }
                    CasoruAvatar {
                        objectName: "callerAvatar"
                        anchors.centerIn: parent
                        size: 50
                        picture: root.pictureUrl
                        initials: {
                            const words = root.callerName.trim().split(/\s+/).filter(w => w.length > 0)
                            return words.slice(0, 2).map(w => w.charAt(0).toUpperCase()).join("")
                        }
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 74
                    spacing: 4
                    Text {
                        objectName: "callerName"
                        width: parent.width
                        text: root.shownName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Ko.headingFont
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        color: Ko.text
                    }
                    Row {
                        width: parent.width
                        spacing: 6
                        CasoruIcon {
                            objectName: "callTypeIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            source: root.callIcon
                            size: 16
                            color: Ko.textMuted
                        }
                        Text {
                            objectName: "callType"
                            width: parent.width - 22
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Incoming " + (root.video ? "video" : "voice") + " call"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                            color: Ko.textMuted
                        }
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 10
                DesktopCallCardButton {
                    objectName: "declineButton"
                    width: (parent.width - 10) / 2
                    label: "Decline"
                    icon: "assets/icons/call-end.svg"
                    fill: Ko.danger
                    ink: Ko.onDanger
                    onActivated: root.declined()
                }
                DesktopCallCardButton {
                    objectName: "acceptButton"
                    width: (parent.width - 10) / 2
                    label: "Accept"
                    icon: root.callIcon
                    fill: Ko.success
                    ink: "white"
                    onActivated: root.accepted()
                }
            }
        }
    }
}
