import QtQuick
import Casoru.Ui

// The conversation list's placeholder while the first data is awaited:
// eight rows of an avatar circle and two text bars.
Column {
    objectName: "ConversationsLoadingSkeleton"
    clip: true
    Repeater {
        model: 8
        delegate: Item {
            width: parent ? parent.width : 0
            height: 64
            Row {
                x: 16
                y: 10
                spacing: 12
                CasoruSkeleton {
                    width: 44
                    height: 44
                    radius: 22
                }
                Column {
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    CasoruSkeleton {
                        width: 140
                        height: 14
                        radius: 8
                    }
                    CasoruSkeleton {
                        width: 220
                        height: 12
                        radius: 8
                    }
                }
            }
        }
    }
}
