pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Casoru.Features
// The big stickers floating up a call screen, over everything and never
// taking input: each grows in, sways as it rises from 22 % to 72 % of the
// height and fades out over its last 30 %, for 2.6 s. The state holds the
// live list; a finished reaction leaves it at once, its animation with it.
Item {
    id: overlay
    property CallReactionOverlayController controller: null
    readonly property alias overlayState: st

    objectName: "callReactionOverlay"
    enabled: false

    CallReactionOverlayState {
        id: st
        controller: overlay.controller
        shown: overlay.visible
    }

    Repeater {
        model: st
        delegate: Item {
            id: reaction
            required property string sticker
            required property real xFraction
            required property string key
            property real t
            readonly property real s: st.scaleAt(t)
            readonly property real fontSize: st.fontSizeAt(t)

            objectName: key
            x: st.leftAt(t, overlay.width, xFraction)
            y: overlay.height - st.bottomAt(t, overlay.height) - height
            width: glyph.implicitWidth
            height: glyph.implicitHeight
            opacity: st.opacityAt(t)

            NumberAnimation on t {
                from: 0
                to: 1
                duration: 2600
                running: true
            }
            Text {
                id: glyph
                anchors.centerIn: parent
                text: reaction.sticker
                textFormat: Text.PlainText
                font.pixelSize: reaction.fontSize
                // The colour emoji font draws stickers the way they look everywhere.
                font.family: "Noto Color Emoji"
                color: "#ffffff"
                scale: reaction.s
                // The shadow is an effect on the drawn sticker: a text style
                // asks the font engine for a one-channel picture of a colour
                // glyph, which overruns its buffer.
                layer.enabled: true
                layer.effect: DropShadow {
                    verticalOffset: 2
                    radius: 8
                    samples: 17
                    color: "#66000000"
                }
            }
        }
    }
}
