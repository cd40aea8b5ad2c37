import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "WalletTopupSuccessScreen"
    title: "Top-up Complete"
    currentRoute: "/dashboard/wallet/topup/success"
    icon: "assets/icons/ui/wallet.svg"
}
