import QtQuick
import Qt5Compat.GraphicalEffects
import Casoru.Ui
// A round avatar: the picture at `address` cropped to a circle, or, without
// one (or when it fails to load), the label's initial on a tinted circle, or
// a person icon when there is no initial (AccountHeaderState.avatarInitial).
Item {
    id: root
    property string address: ""
    property string initial: ""
    property real size: 40
    readonly property bool showsPicture: address !== "" && picture.status === Image.Ready

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        objectName: "avatarCircle"
        anchors.fill: parent
        radius: width / 2
        color: Ko.alpha(Ko.primary, 0.15)
        visible: !root.showsPicture
        Text {
            objectName: "avatarInitial"
            anchors.centerIn: parent
            visible: root.initial !== ""
            text: root.initial
            textFormat: Text.PlainText
            color: Ko.primary
            font.family: Ko.bodyFont
            font.pointSize: 0.42 * root.size * 0.75
            font.weight: Font.Bold
        }
        CasoruIcon {
            objectName: "avatarPersonIcon"
            anchors.centerIn: parent
            visible: root.initial === ""
            source: "assets/icons/ui/person.svg"
            size: 0.58 * root.size
            color: Ko.primary
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: false
        source: root.address
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: root.size * 2
        sourceSize.height: root.size * 2
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }
    OpacityMask {
        objectName: "avatarPicture"
        anchors.fill: parent
        visible: root.showsPicture
        source: picture
        maskSource: mask
    }
}
