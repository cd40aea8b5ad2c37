import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The entry to on-device AI: an explanation and an enable button while the
// switch is off, the local AI home page once it is on.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "EdgeAiScreen"

    EdgeAiScreenState {
        id: st
    }

    component Glyph: Text {
        property real size: 20
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.primary
    }

    component Point: Row {
        property string glyph: ""
        property string text: ""
        width: parent ? parent.width : 300
        spacing: 12
        Glyph {
            id: pointGlyph
            text: parent.glyph
            size: 20
            color: Ko.textMuted
        }
        Text {
            width: parent.width - pointGlyph.width - 12
            text: parent.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    Loader {
        objectName: "edgeAiHome"
        anchors.fill: parent
        active: st.enabled
        sourceComponent: Component {
            LocalAiHomePage {
            }
        }
    }

    Rectangle {
        objectName: "edgeAiPrompt"
        anchors.fill: parent
        visible: !st.enabled
        color: Ko.bg

        CasoruAppBar {
            id: bar
            anchors.top: parent.top
            width: parent.width
            title: "Edge AI (on-device)"
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            canGoBack: Navigator.depth > 1 // qmllint disable unqualified
            onBackRequested: Navigator.pop() // qmllint disable unqualified
        }

        Flickable {
            id: scroller
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentHeight: Math.max(height, card.height + 48)
            clip: true
            ScrollBar.vertical: ScrollBar {
            }

            KoSurface {
                id: card
                objectName: "edgeAiCard"
                width: Math.min(scroller.width - 32, 440)
                x: (scroller.width - width) / 2
                y: Math.max(24, (scroller.height - height) / 2)
                padding: 22

                Column {
                    width: card.width - 2 * card.padding
                    spacing: 16

                    Row {
                        spacing: 12
                        Rectangle {
                            width: 44
                            height: 44
                            radius: Ko.s.pill || Ko.s.roundIcons ? 22 : 12
                            color: Ko.alpha(Ko.primary, 0.14)
                            Glyph {
                                anchors.centerIn: parent
                                text: "smart_toy"
                                size: 26
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Run AI on this device"
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.headingFont
                            font.pixelSize: 18
                            font.weight: Font.Bold
                        }
                    }

                    Text {
                        width: parent.width
                        text: "On-device AI keeps everything private and offline \u2014 chat with a local model, transcribe audio, and more, with no data leaving your phone. It is off by default so the app stays light."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        lineHeight: 1.2
                    }

                    Point {
                        glyph: "download"
                        text: "Models download only when you pick one (a few hundred MB to a few GB each)."
                    }
                    Point {
                        glyph: "memory"
                        text: "Uses extra RAM/CPU while active \u2014 best on newer devices."
                    }
                    Point {
                        glyph: "cloud_off"
                        text: "Works offline. When off, AI features use the cloud instead."
                    }

                    CasoruButton {
                        objectName: "edgeAiEnable"
                        width: parent.width
                        expand: true
                        size: "md"
                        label: "Enable on-device AI"
                        loading: st.enabling
                        action: function () {
                            st.enable();
                        }
                    }

                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "You can turn this off any time in Settings \u25B8 AI."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
