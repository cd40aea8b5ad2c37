pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Casoru.Ui
// A round avatar: the picture when it loads, otherwise the initials (or a
// person icon) on the brand gradient.
Item {
    id: root
    property string initials: ""
    property url picture: ""
    property real size: 44
    // The picture arrives cut to a circle already (the messages screen's
    // avatars): drawn as it is, without the mask effect.
    property bool roundPicture: false
    readonly property bool showingPicture: String(picture) !== "" && image.status === Image.Ready

    width: size
    height: size
    CasoruGradientRect {
        objectName: "avatarFallback"
        anchors.fill: parent
        visible: !root.showingPicture
        radius: width / 2
        colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
        begin: Qt.point(-1, 0)
        end: Qt.point(1, 0)
        Text {
            objectName: "avatarInitials"
            anchors.centerIn: parent
            visible: root.initials !== ""
            text: root.initials
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: Math.max(1, Math.round(root.size * 0.36))
            font.weight: Font.Bold
            color: Ko.onPrimary
        }
        CasoruIcon {
            objectName: "avatarPerson"
            anchors.centerIn: parent
            visible: root.initials === ""
            source: "assets/icons/ui/person.svg"
            size: root.size * 0.55
            color: Ko.onPrimary
        }
    }
    Image {
        id: image
        anchors.fill: parent
        visible: root.showingPicture
        source: root.picture
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // Cut to the circle.
        layer.enabled: visible && !root.roundPicture
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: root.size; height: root.size; radius: root.size / 2 }
        }
    }
}
