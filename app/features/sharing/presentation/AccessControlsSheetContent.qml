import QtQuick
import Casoru.Ui
import Casoru.Features

// The access-controls sheet: for one person, per device, the level and the
// window in which the access holds. Each change is saved at once.
Column {
    id: root
    property var sheet
    property var refs: []
    property string email: ""
    property string userId: ""
    readonly property alias sheetState: st
    objectName: "accessControlsSheet"
    spacing: 12

    AccessControlsSheetState {
        id: st
        refs: root.refs
        email: root.email
        userId: root.userId
    }

    // The picker is made when a bound is chosen and goes when it closes.
    function pickBound(row, start) {
        const picker = pickerComponent.createObject(root)
        picker.picked.connect(function (moment) {
            if (start)
                st.setValidFrom(row, moment)
            else
                st.setExpiresAt(row, moment)
        })
        picker.closed.connect(function () { picker.destroy() })
        picker.pick(start ? st.validFromOf(row) : st.expiresAtOf(row))
    }

    Component {
        id: pickerComponent
        CasoruDateTimePicker {}
    }

    Text {
        objectName: "accessControlsPerson"
        width: parent.width
        text: "For " + st.personLabel
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    Repeater {
        model: st.devices
        delegate: KoSurface {
            id: card
            required property string deviceName
            required property string level
            required property string windowText
            required property bool hasWindow
            required property bool busy
            required property int index
            objectName: "accessDevice:" + index
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            width: root.width // qmllint disable unqualified
            padding: 14
            // Dimmed while its change is being saved.
            opacity: card.busy ? 0.6 : 1
            Column {
                width: card.width - 2 * card.padding
                spacing: 10
                Text {
                    width: parent.width
                    text: card.deviceName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Row {
                    objectName: "accessLevel"
                    readonly property string selected: card.level
                    spacing: 8
                    // A row that is saving ignores further changes until it has answered.
                    CasoruButton {
                        objectName: "accessView"
                        label: "View only"
                        size: "sm"
                        variant: card.level === "view" ? "primary" : "ghost"
                        action: function () { st.setLevel(card.index, "view") }
                    }
                    CasoruButton {
                        objectName: "accessControl"
                        label: "Full control"
                        size: "sm"
                        variant: card.level === "control" ? "primary" : "ghost"
                        action: function () { st.setLevel(card.index, "control") }
                    }
                }
                Text {
                    objectName: "accessWindow"
                    width: parent.width
                    text: "Valid: " + card.windowText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Row {
                    spacing: 8
                    CasoruButton {
                        objectName: "accessStart"
                        label: "Set start"
                        icon: "assets/icons/ui/calendar.svg"
                        variant: "ghost"
                        size: "sm"
                        action: function () { root.pickBound(card.index, true) }
                    }
                    CasoruButton {
                        objectName: "accessEnd"
                        label: "Set end"
                        icon: "assets/icons/ui/schedule.svg"
                        variant: "ghost"
                        size: "sm"
                        action: function () { root.pickBound(card.index, false) }
                    }
                    CasoruButton {
                        objectName: "accessPermanent"
                        visible: card.hasWindow
                        label: "Make permanent"
                        variant: "secondary"
                        size: "sm"
                        action: function () { st.makePermanent(card.index) }
                    }
                }
            }
        }
    }
    Text {
        objectName: "accessNoDevices"
        width: parent.width
        visible: st.devices.count === 0
        text: "No devices are shared with this person."
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
}
