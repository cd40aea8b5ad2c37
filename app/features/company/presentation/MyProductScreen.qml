import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "MyProductScreen"
    title: "My Product"
    currentRoute: "/my-product"
    icon: "assets/icons/ui/info_outline.svg"
}
