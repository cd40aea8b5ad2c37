import QtQuick
import Casoru.Ui
// The page bar: back button (when the page can go back) or the given leading
// control, the title, then the actions.
Item {
    id: root
    property string title: ""
    // A leading control; none shows a back button when `canGoBack`.
    property Item leading: null
    property bool canGoBack: false
    // The content the bar floats over; glass designs blur it under the bar.
    property Item backdrop: null
    // A bar in a colour of its own (a feature's accent) with its own ink;
    // transparent keeps the design's.
    property color fill: "transparent"
    property color ink: "transparent"
    readonly property color drawnInk: ink.a > 0 ? ink : Ko.text
    default property alias actions: actionRow.data

    signal backRequested()

    implicitHeight: 58
    height: 58
    width: parent ? parent.width : 360

    // Only glass designs make the blur at all.
    Loader {
        anchors.fill: parent
        active: Ko.s.glass
        sourceComponent: Component {
            CasoruBackdropBlur {
                objectName: "appBarBackdrop"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                backdrop: root.backdrop // qmllint disable unqualified
                sigma: Ko.s.blurSigma
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: root.fill.a > 0 ? root.fill : Ko.s.glass ? Ko.glass : Ko.surface
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Ko.s.glow ? 1.5 : Ko.s.borderWidth
        color: Ko.s.glow ? Ko.alpha(Ko.primary, 0.55) : Ko.border
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Item {
            id: leadingSlot
            objectName: "leadingSlot"
            width: children.length > 0 ? children[0].width : 0
            height: children.length > 0 ? children[0].height : 0
            visible: children.length > 0
            anchors.verticalCenter: parent.verticalCenter
            Component.onCompleted: if (root.leading) root.leading.parent = leadingSlot
        }
        CasoruIconButton {
            objectName: "backButton"
            visible: !root.leading && root.canGoBack
            icon: "assets/icons/ui/arrow_back.svg"
            tooltip: "Back"
            anchors.verticalCenter: parent.verticalCenter
            action: function () { root.backRequested() }
        }
        Text {
            objectName: "appBarTitle"
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            width: Math.min(implicitWidth, root.width - 24 - actionRow.width - 60)
            font.family: Ko.headingFont
            font.pixelSize: 18
            font.weight: Font.Bold
            color: root.drawnInk
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
    }
}
