import QtQuick
import Casoru.Ui
import Casoru.Features

// The payment method sheet's content; PaymentMethodSheet opens it.
Column {
    id: root
    property var sheet
    property string currency: ""
    property real factor: 1
    property real priceMinor: 0
    property string productName: ""
    property real walletBalanceMinor: 0
    readonly property alias sheetState: st
    objectName: "paymentMethodSheet"
    spacing: 12

    PaymentMethodSheetState {
        id: st
        currency: root.currency
        factor: root.factor
        priceMinor: root.priceMinor
        productName: root.productName
        walletBalanceMinor: root.walletBalanceMinor
    }

    function answer(value) {
        if (root.sheet)
            root.sheet.finish(value)
    }

    Text {
        objectName: "paymentPriceLine"
        width: parent.width
        text: st.priceLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
    KoSurface {
        id: walletBox
        width: parent.width
        height: implicitHeight
        Column {
            width: walletBox.width - 2 * walletBox.padding
            spacing: 10
            CasoruButton {
                objectName: "payWithWallet"
                width: parent.width
                label: "Pay with wallet"
                icon: "assets/icons/ui/wallet.svg"
                action: st.canPayWithWallet ? function () { root.answer("wallet") } : null
            }
            Text {
                objectName: "paymentBalanceLine"
                width: parent.width
                text: st.balanceLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: st.canPayWithWallet ? Ko.textMuted : Ko.danger
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            CasoruButton {
                objectName: "paymentTopUp"
                visible: !st.canPayWithWallet
                variant: "secondary"
                label: "Top up"
                action: function () { root.answer("topup") }
            }
        }
    }
    KoSurface {
        id: directBox
        width: parent.width
        height: implicitHeight
        Column {
            width: directBox.width - 2 * directBox.padding
            spacing: 6
            CasoruButton {
                objectName: "payDirect"
                width: parent.width
                variant: "secondary"
                label: "Direct buy"
                action: function () { root.answer("direct") }
            }
            Text {
                width: parent.width
                text: "Card / Apple Pay / Google Pay"
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
        }
    }
    CasoruButton {
        objectName: "paymentCancel"
        width: parent.width
        variant: "ghost"
        label: "Cancel"
        action: function () { root.answer(undefined) }
    }
}
