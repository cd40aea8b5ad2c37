import Casoru.Features

CompanyEmptyPage {
    id: root
    property var route
    objectName: "BillingScreen"
    title: "Billing"
    currentRoute: "/dashboard/billing"
    icon: "assets/icons/ui/info_outline.svg"
}
