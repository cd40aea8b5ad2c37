import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "WalletCurrencyScreen"
    title: "Wallet"
    currentRoute: "/dashboard/wallet"
    icon: "assets/icons/ui/wallet.svg"
    detail: CompanyRouteArgs.currency(root.route ? root.route.arguments : undefined)
}
