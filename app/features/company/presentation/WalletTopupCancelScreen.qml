import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "WalletTopupCancelScreen"
    title: "Top-up Cancelled"
    currentRoute: "/dashboard/wallet/topup/cancel"
    icon: "assets/icons/ui/wallet.svg"
}
