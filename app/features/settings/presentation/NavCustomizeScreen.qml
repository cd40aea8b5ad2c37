pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// Which shortcuts sit on the bottom bar after Home, and in which order.
Item {
    id: root
    property var route
    objectName: "NavCustomizeScreen"
    readonly property alias screenState: st

    NavCustomizeScreenState { id: st }

    component PinRow: CasoruSettingsRow {
        id: pinRow
        required property int at
        readonly property var item: st.items[at]
        objectName: "navpin_" + item.route
        icon: item.icon
        title: item.title
        subtitle: item.subtitle
        trailing: CasoruSwitch {
            objectName: "navSwitch"
            value: pinRow.item.pinned
            changeAction: function (on) { st.toggle(pinRow.item.route, on) }
        }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Navigation bar"
        currentRoute: "/dashboard/settings"
        body: Flickable {
            clip: true
            contentWidth: width
            contentHeight: list.implicitHeight + 48
            boundsBehavior: Flickable.DragOverBounds
            interactive: !orderList.dragging
            Column {
                id: list
                width: Math.min(parent.width - 32, 720)
                x: (parent.width - width) / 2
                y: 16
                spacing: 20
                SettingsInfoBox {
                    width: parent.width
                    text: "Choose up to 4 shortcuts for the bottom bar (Home is always shown). Items on the bottom bar are hidden from the side menu."
                }
                CasoruSettingsSection {
                    objectName: "navOrderSection"
                    visible: st.order.length >= 2
                    width: parent.width
                    title: "Order (drag to reorder)"
                    NavOrderList {
                        id: orderList
                        rows: st.order
                        onMoved: function (from, to) { st.move(from, to) }
                    }
                }
                CasoruSettingsSection {
                    objectName: "navBarSection"
                    width: parent.width
                    title: st.barTitle
                    CasoruSettingsRow {
                        objectName: "navpin_home"
                        icon: "assets/icons/ui/home.svg"
                        title: "Home"
                        subtitle: "Always the first tab"
                        trailing: CasoruSwitch { objectName: "navSwitch"; value: true }
                    }
                    PinRow { at: 0 }
                    PinRow { at: 1 }
                    PinRow { at: 2 }
                    PinRow { at: 3 }
                    PinRow { at: 4 }
                    PinRow { at: 5 }
                    PinRow { at: 6 }
                    PinRow { at: 7 }
                    PinRow { at: 8 }
                    PinRow { at: 9 }
                }
            }
        }
    }
}
