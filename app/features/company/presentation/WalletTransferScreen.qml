import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "WalletTransferScreen"
    title: "Wallet Transfer"
    currentRoute: "/dashboard/wallet/transfer"
    icon: "assets/icons/ui/wallet.svg"
}
