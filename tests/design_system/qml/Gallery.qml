import QtQuick
import Casoru.Ui

// Most of the design system's controls on one page, for screenshots.
Rectangle {
    color: Ko.bg
    Column {
        x: 16; y: 16; spacing: 14
        width: parent.width - 32
        CasoruAppBar { title: "Living room"; canGoBack: true; width: parent.width
            CasoruIconButton { icon: "assets/icons/ui/search.svg"; action: function () {} }
            CasoruIconButton { icon: "assets/icons/ui/more_vert.svg"; highlighted: true; action: function () {} }
        }
        Row {
            spacing: 10
            CasoruButton { label: "Save"; action: function () {} }
            CasoruButton { label: "Share"; variant: "secondary"; action: function () {} }
            CasoruButton { label: "Later"; variant: "ghost"; action: function () {} }
            CasoruButton { label: "Delete"; variant: "danger"; size: "sm"; action: function () {} }
            CasoruButton { label: "Busy"; loading: true; action: function () {} }
        }
        Row {
            spacing: 12
            KoDeviceCard { width: 220; live: true; name: "Desk lamp"; subtitle: "Smart plug"
                iconAsset: CasoruDeviceIcons.asset("lamp")
                actions: [{ icon: "assets/icons/ui/power.svg", label: "Power", action: function () {} }] }
            KoDeviceCard { width: 220; name: "Hall sensor"; subtitle: "Temperature"
                iconAsset: CasoruDeviceIcons.asset("sensor") }
            Column {
                spacing: 10
                KoLabel { label: "Your devices" }
                Row { spacing: 8
                    CasoruChip { label: "All"; selected: true }
                    CasoruChip { label: "Alerts"; tone: "alert" }
                    CasoruStatusPill { status: "online"; label: "Online" }
                }
                CasoruSegmented { selected: 2; options: [{ value: 1, label: "Day" }, { value: 2, label: "Week" }, { value: 3, label: "Month" }] }
                Row { spacing: 12
                    CasoruSwitch { value: true; changeAction: function () {} }
                    CasoruRadio { value: 1; groupValue: 1 }
                    CasoruRadio { value: 2; groupValue: 1 }
                    CasoruAvatar { initials: "AB"; size: 36 }
                    CasoruBadge { text: "4" }
                }
            }
        }
        Row {
            spacing: 12
            CasoruTextField { label: "Device name"; hint: "Desk lamp"; helpText: "Shown on the home screen"; width: 260 }
            CasoruSearchField { hint: "Search devices"; width: 240; anchors.bottom: parent.bottom }
        }
        Row {
            spacing: 12
            CasoruBanner { width: 300; title: "Offline"; text: "Changes will sync when you are back online."; tone: "warning" }
            CasoruProgressBar { width: 200; label: "Firmware"; value: 0.62 }
            CasoruSkeleton { width: 120; height: 16 }
        }
        CasoruOtpField { }
    }
}
