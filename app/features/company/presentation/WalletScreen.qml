pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The wallet: one card per currency the user holds.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "WalletScreen"

    WalletScreenState { id: st }
    Component.onCompleted: st.load()

    DashboardScaffold {
        anchors.fill: parent
        title: "Wallet"
        currentRoute: "/dashboard/wallet"
        body: Flickable {
            contentWidth: width
            contentHeight: cards.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: cards
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16
                Repeater {
                    model: st.wallets
                    delegate: CasoruWalletCard {
                        required property string code
                        required property string amountText
                        objectName: "walletCard:" + code
                        width: Math.min(cards.width, 420)
                        balance: amountText
                        currency: code
                    }
                }
                Text {
                    objectName: "walletError"
                    visible: st.error !== ""
                    width: parent.width
                    text: st.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                CasoruEmptyState {
                    objectName: "walletEmpty"
                    visible: !st.loading && st.error === "" && st.wallets.count === 0
                    width: parent.width
                    height: implicitHeight
                    title: "No balances yet"
                    icon: "assets/icons/ui/wallet.svg"
                }
            }
            CasoruSpinner {
                objectName: "walletSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 48
                visible: st.loading
            }
        }
    }
}
