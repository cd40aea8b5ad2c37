pragma Singleton
import QtQuick
import Casoru.Ui

// PaymentMethodSheet.showPaymentMethodSheet(context, currency, factor, topUp,
// priceMinor, productName, walletBalanceMinor): asks how to pay for one
// purchase. The promise settles with "wallet", "direct", or undefined when
// the sheet is cancelled or dismissed; "Top up" closes the sheet (settling
// with undefined) and then runs topUp.
QtObject {
    id: api
    property Component content: null

    function showPaymentMethodSheet(context, currency, factor, topUp, priceMinor, productName, walletBalanceMinor) {
        // Made on first use by its file name, as a singleton of this module
        // that names a type of the same module would close a loading circle.
        if (!api.content)
            api.content = Qt.createComponent("PaymentMethodSheetContent.qml")
        const props = { currency: currency, factor: factor, priceMinor: priceMinor,
            productName: productName, walletBalanceMinor: walletBalanceMinor }
        return CasoruBottomSheet.show(context, productName, api.content, props).then(function (answer) {
            if (answer === "topup") {
                if (topUp)
                    topUp()
                return undefined
            }
            return answer === "wallet" || answer === "direct" ? answer : undefined
        })
    }
}
