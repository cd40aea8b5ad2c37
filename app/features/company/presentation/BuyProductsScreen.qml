import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "BuyProductsScreen"
    title: "Buy Products"
    currentRoute: "/dashboard/products/buy"
    icon: "assets/icons/ui/info_outline.svg"
}
