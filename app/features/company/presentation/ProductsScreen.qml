import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "ProductsScreen"
    title: "Products"
    currentRoute: "/dashboard/products"
    icon: "assets/icons/ui/info_outline.svg"
}
