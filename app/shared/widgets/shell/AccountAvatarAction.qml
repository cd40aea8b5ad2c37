import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Casoru.Ui
import Casoru.Widgets
// The signed-in user's picture or initials; opens the account page.
Item {
    id: root
    objectName: "accountAvatarAction"
    implicitWidth: 40
    implicitHeight: 40
    signal pressed()

    AccountAvatarState { id: avatar }
    property alias avatarState: avatar

    Item {
        anchors.centerIn: parent
        width: 30
        height: 30
        Rectangle {
            id: initialsCircle
            anchors.fill: parent
            radius: width / 2
            color: Ko.alpha(Ko.primary, 0.15)
            visible: avatar.pictureUrl === "" || picture.status === Image.Error
            Text {
                objectName: "avatarInitials"
                anchors.centerIn: parent
                visible: avatar.initials !== ""
                text: avatar.initials
                textFormat: Text.PlainText
                color: Ko.primary
                font.family: Ko.bodyFont
                font.pixelSize: 12
                font.weight: Font.Bold
            }
            MaterialIcon {
                anchors.centerIn: parent
                visible: avatar.initials === ""
                name: "person"
                size: 18
                color: Ko.primary
            }
        }
        Image {
            id: picture
            anchors.fill: parent
            visible: false
            source: avatar.pictureUrl
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: 60
            sourceSize.height: 60
        }
        Rectangle {
            id: circle
            anchors.fill: parent
            radius: width / 2
            visible: false
        }
        // The picture cropped to a circle.
        OpacityMask {
            objectName: "avatarPicture"
            anchors.fill: parent
            visible: avatar.pictureUrl !== "" && picture.status === Image.Ready
            source: picture
            maskSource: circle
        }
    }
    HoverHandler { id: hover }
    CasoruTap { onTapped: root.pressed() }
    CasoruFocusRing { radius: width / 2; onActivated: root.pressed() }
    ToolTip.visible: hover.hovered
    ToolTip.text: "Account"
    ToolTip.delay: 500
}
