import QtQuick
import Casoru.Ui
import Casoru.Features

// May this computer use the location in the background and show
// notifications, and the next step for each.
Column {
    id: root
    objectName: "BackgroundPresenceSection"
    readonly property alias sectionState: st
    width: parent ? parent.width : 360
    spacing: 12

    BackgroundPresenceSectionState {
        id: st
        window: root.Window.window
    }

    function requestLocation() {
        LocationPrepromptSheet.showIfNeeded(root).then(function (yes) {
            if (yes && root.visible)
                st.refresh()
        })
    }
    function requestPush() {
        PushPrepromptSheet.showIfNeeded(root).then(function (yes) {
            if (yes && root.visible)
                st.refresh()
        })
    }

    // A small fully rounded status label, or a compact text button.
    component Trailing: Item {
        id: trailing
        property string pill: ""
        property string button: ""
        signal pressed()
        implicitWidth: pill !== "" ? pillBox.width : buttonText.implicitWidth + 16
        implicitHeight: 32
        width: implicitWidth
        height: implicitHeight
        Rectangle {
            id: pillBox
            objectName: "pill"
            visible: trailing.pill !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: pillText.implicitWidth + 20
            height: 24
            radius: height / 2
            readonly property color tone: trailing.pill === "On" ? Ko.success : Ko.danger
            color: Ko.alpha(tone, 0.14)
            Text {
                id: pillText
                anchors.centerIn: parent
                text: trailing.pill
                textFormat: Text.PlainText
                color: pillBox.tone
                font.family: Ko.bodyFont
                font.pixelSize: 12
                font.weight: Font.Bold
            }
        }
        Item {
            objectName: "button"
            readonly property string text: trailing.button
            visible: trailing.pill === "" && trailing.button !== ""
            anchors.fill: parent
            Text {
                id: buttonText
                anchors.centerIn: parent
                text: trailing.button
                textFormat: Text.PlainText
                color: Ko.primary
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            CasoruTap {
                onTapped: trailing.pressed()
            }
        }
    }

    DegradedLocationBanner {
        visible: st.degraded
        width: root.width
        onFixRequested: st.openAppSettings()
    }

    CasoruSettingsSection {
        width: root.width
        title: "Background presence"
        CasoruSettingsRow {
            objectName: "presenceLocation"
            icon: "assets/icons/location.svg"
            title: "Location (background)"
            subtitle: st.locationText
            trailing: Trailing {
                objectName: "presenceLocationTrailing"
                pill: st.locationPill
                button: st.locationButton
                onPressed: st.locationAction === "settings" ? st.openAppSettings() : root.requestLocation()
            }
        }
        CasoruSettingsRow {
            objectName: "presencePush"
            icon: "assets/icons/ui/notifications_active.svg"
            title: "Push notifications"
            subtitle: st.pushText
            trailing: Trailing {
                objectName: "presencePushTrailing"
                pill: st.pushPill
                button: st.pushButton
                onPressed: st.pushAction === "settings" ? st.openAppSettings() : root.requestPush()
            }
        }
    }
}
