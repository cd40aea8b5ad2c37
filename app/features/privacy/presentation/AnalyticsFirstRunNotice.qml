import QtQuick
import Casoru.Ui
import Casoru.Features
// The first-run invitation to opt in to usage analytics, a dismissible card
// for the settings hub. Hidden, it takes no space. "Learn more" dismisses it
// and then asks the host to open the privacy page (openPrivacy); the host
// opens it only while it is still shown itself.
Item {
    id: root
    objectName: "analyticsFirstRunNotice"

    signal openPrivacy()
    readonly property alias noticeState: st

    visible: st.showing
    implicitWidth: 480
    implicitHeight: st.showing ? card.implicitHeight : 0

    AnalyticsFirstRunNoticeState {
        id: st
        onPrivacyPageRequested: root.openPrivacy()
    }
    Component.onCompleted: st.load()

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    KoSurface {
        id: card
        width: root.width
        visible: root.visible
        padding: 14
        borderColor: Ko.alpha(Ko.primary, 0.55)
        implicitHeight: body.implicitHeight + 2 * padding

        Row {
            id: body
            width: card.width - 2 * card.padding
            spacing: 12

            Glyph {
                id: icon
                text: "insights"
                color: Ko.primary
                size: 24
                width: 28
                height: 28
            }
            Column {
                width: body.width - icon.width - actions.width - 2 * body.spacing
                spacing: 4
                Text {
                    objectName: "analyticsNoticeTitle"
                    width: parent.width
                    text: "Help us improve CaSORU?"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "analyticsNoticeText"
                    width: parent.width
                    text: "Usage analytics are off by default. You can opt in to share anonymous stats — it really helps."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            Column {
                id: actions
                spacing: 2
                Item {
                    objectName: "analyticsNoticeLearnMore"
                    width: learnLabel.implicitWidth + 16
                    height: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: "Learn more"
                    Text {
                        id: learnLabel
                        anchors.centerIn: parent
                        text: "Learn more"
                        textFormat: Text.PlainText
                        color: Ko.primary
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    CasoruTap { onTapped: st.learnMore() }
                }
                Item {
                    objectName: "analyticsNoticeClose"
                    x: actions.width - width
                    width: 32
                    height: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    Glyph {
                        anchors.centerIn: parent
                        text: "close"
                        size: 18
                        color: Ko.textMuted
                    }
                    CasoruTap { onTapped: st.dismiss() }
                }
            }
        }
    }
}
