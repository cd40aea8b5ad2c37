import QtQuick
import QtQuick.Templates as T
T.DialogButtonBox {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            (control.count === 1 ? implicitContentWidth * 2 : implicitContentWidth) + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    spacing: 10
    padding: 22
    topPadding: 0
    alignment: count === 1 ? Qt.AlignRight : undefined
    delegate: Button { flat: true }
    contentItem: ListView {
        implicitWidth: contentWidth
        model: control.contentModel
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        snapMode: ListView.SnapToItem
        // A row of buttons has no current one: a highlight following it
        // would animate on every layout and keep the window drawing.
        currentIndex: -1
        highlightFollowsCurrentItem: false
    }
    background: Item { }
}
