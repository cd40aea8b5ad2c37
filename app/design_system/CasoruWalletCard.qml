import QtQuick
import Casoru.Ui
// The wallet's balance card on the brand gradient.
Item {
    id: root
    property string balance: ""
    property string currency: ""
    property string last4: ""
    property string symbol: ""
    readonly property real radius: Ko.s.cardRadius + (Ko.s.design === 4 ? 8 : 0)
    readonly property string amountText: symbol + balance

    width: 320
    height: col.implicitHeight + 44
    CasoruShadow { anchors.fill: parent; shadow: Ko.s.glow ? Ko.glow : Ko.shadowLg; radius: root.radius }
    CasoruGradientRect {
        anchors.fill: parent
        radius: root.radius
        colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
        begin: Qt.point(-1, -1)
        end: Qt.point(1, 1)
    }
    Column {
        id: col
        x: 22
        y: 22
        width: parent.width - 44
        spacing: 0
        Item {
            width: parent.width
            height: Math.max(balanceLabel.implicitHeight, 22)
            Text {
                id: balanceLabel
                text: "Balance"
                font.family: Ko.bodyFont
                font.pixelSize: 13
                color: Ko.alpha(Ko.onPrimary, 0.85)
                anchors.verticalCenter: parent.verticalCenter
            }
            CasoruIcon {
                anchors.right: parent.right
                source: "assets/icons/ui/wallet.svg"
                size: 22
                color: Ko.onPrimary
            }
        }
        Item { width: 1; height: 6 }
        Text {
            objectName: "walletAmount"
            text: root.amountText
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 32
            font.weight: Font.ExtraBold
            color: Ko.onPrimary
        }
        Item { width: 1; height: 26 }
        Item {
            width: parent.width
            height: code.implicitHeight
            Text {
                id: code
                text: root.currency
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Ko.onPrimary
            }
            Text {
                anchors.right: parent.right
                visible: root.last4 !== ""
                text: "\u2022\u2022\u2022\u2022 " + root.last4
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.letterSpacing: 2
                color: Ko.alpha(Ko.onPrimary, 0.9)
            }
        }
    }
}
