import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "WalletDetailScreen"
    title: "Wallet Details"
    currentRoute: "/dashboard/wallet/detail"
    icon: "assets/icons/ui/wallet.svg"
}
