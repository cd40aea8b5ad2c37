import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "ProductDetailScreen"
    title: "Product"
    currentRoute: "/dashboard/product"
    icon: "assets/icons/ui/info_outline.svg"
    detail: CompanyRouteArgs.productLabel(root.route ? root.route.arguments : undefined)
}
