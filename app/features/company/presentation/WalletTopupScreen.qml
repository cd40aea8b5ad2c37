import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "WalletTopupScreen"
    title: "Top Up"
    currentRoute: "/dashboard/wallet/topup"
    icon: "assets/icons/ui/wallet.svg"
    detail: CompanyRouteArgs.currency(root.route ? root.route.arguments : undefined)
}
