pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features
// What to share in a call: "Entire screen" and "Application window" tiles
// with live pictures, the shared source marked. It follows its state: it
// opens when the state is shown and answers through it.
CallSheet {
    id: sheet
    property ScreenSourcePickerState picker: null
    readonly property color tileBorder: "#3a414a"

    objectName: "screenSourcePicker"
    height: Math.min(implicitHeight, parent ? parent.height * 0.8 : implicitHeight)
    width: Math.min(parent ? parent.width : 760, 760)

    // Dismissed from outside (Escape, a press beside it): no choice.
    onClosed: {
        if (sheet.picker && sheet.picker.shown)
            sheet.picker.dismiss();
    }
    Connections {
        target: sheet.picker
        function onChanged() {
            if (sheet.picker.shown && !sheet.opened)
                sheet.open();
            else if (!sheet.picker.shown && sheet.opened)
                sheet.close();
        }
    }

    Item {
        width: parent.width
        height: 48
        Text {
            objectName: "sourcePickerTitle"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: refresh.left
            text: sheet.picker ? sheet.picker.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: sheet.ink
            font.family: Ko.bodyFont
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        CallSideButton {
            id: refresh
            objectName: "sourcePickerRefresh"
            anchors.right: closeButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/refresh.svg"
            hint: "Refresh"
            onTapped: sheet.picker.reload()
        }
        CallSideButton {
            id: closeButton
            objectName: "sourcePickerClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/close.svg"
            hint: "Close"
            onTapped: sheet.picker.dismiss()
        }
    }

    // While loading.
    Item {
        objectName: "sourcePickerLoading"
        visible: sheet.picker !== null && sheet.picker.loading
        width: parent.width
        height: visible ? 160 : 0
        Rectangle {
            id: spinner
            anchors.centerIn: parent
            width: 36
            height: 36
            radius: 18
            color: "transparent"
            border.width: 4
            border.color: sheet.divider
            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: sheet.accent
                x: spinner.width / 2 - 5
                y: -3
            }
            RotationAnimation on rotation {
                running: spinner.visible
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
            }
        }
    }

    // A failed load, or nothing to share.
    Column {
        objectName: "sourcePickerProblem"
        readonly property bool failed: sheet.picker !== null && !sheet.picker.loading && sheet.picker.error !== ""
        visible: failed || (sheet.picker !== null && sheet.picker.empty)
        width: parent.width
        spacing: 12
        topPadding: 24
        bottomPadding: 12
        CasoruIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            source: parent.failed ? "assets/icons/ui/error_outline.svg" : "assets/icons/ui/desktop_off.svg"
            size: 40
            color: sheet.inkMuted
        }
        Text {
            objectName: "sourcePickerProblemText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: parent.failed ? "Could not list screens.\n" + sheet.picker.error
                                : "No screens or windows available to share."
            color: sheet.ink
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
        Rectangle {
            objectName: "sourcePickerRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            width: retryText.implicitWidth + 32
            height: 36
            radius: 18
            color: sheet.accent
            Text {
                id: retryText
                anchors.centerIn: parent
                text: "Retry"
                color: "#0b1a10"
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            MouseArea {
                anchors.fill: parent
                onClicked: sheet.picker.reload()
            }
        }
    }

    SourceSection {
        objectName: "sourcePickerScreens"
        title: "Entire screen"
        icon: "assets/icons/ui/desktop.svg"
        model: sheet.picker ? sheet.picker.screens : null
    }
    SourceSection {
        objectName: "sourcePickerWindows"
        title: "Application window"
        icon: "assets/icons/ui/app_window.svg"
        model: sheet.picker ? sheet.picker.windows : null
    }

    component SourceSection: Column {
        id: section
        property string title
        property string icon
        property ScreenSourceListModel model: null
        readonly property int columns: Math.max(1, Math.ceil((width + 12) / (220 + 12)))
        readonly property real tileWidth: (width - (columns - 1) * 12) / columns

        visible: sheet.picker !== null && !sheet.picker.loading && sheet.picker.error === "" && model !== null
                 && model.count > 0
        width: parent ? parent.width : 0
        spacing: 10
        topPadding: 8
        bottomPadding: 8
        Row {
            spacing: 8
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: section.icon
                size: 18
                color: sheet.inkMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: section.title
                color: sheet.inkMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
        Flow {
            width: section.width
            spacing: 12
            Repeater {
                model: section.model
                delegate: Rectangle {
                    id: tile
                    required property string sourceId
                    required property string caption
                    required property bool isWindow
                    required property bool isCurrent
                    required property string picture
                    required property bool hasPicture
                    objectName: "sourceTile:" + sourceId
                    width: section.tileWidth
                    height: width * 11 / 16
                    radius: 10
                    color: "#1d2127"
                    border.width: isCurrent ? 3 : 1
                    border.color: isCurrent ? sheet.accent : sheet.tileBorder
                    Item {
                        id: pictureArea
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.bottom: captionRow.top
                        anchors.margins: tile.border.width + 3
                        clip: true
                        Image {
                            objectName: "sourcePicture"
                            anchors.fill: parent
                            visible: tile.hasPicture
                            source: tile.picture
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: false
                            cache: false
                        }
                        CasoruIcon {
                            objectName: "sourcePlaceholder"
                            anchors.centerIn: parent
                            visible: !tile.hasPicture
                            source: tile.isWindow ? "assets/icons/ui/app_window.svg" : "assets/icons/ui/desktop.svg"
                            size: 44
                            color: sheet.inkMuted
                        }
                    }
                    Row {
                        id: captionRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 8
                        height: 20
                        spacing: 6
                        CasoruIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            source: tile.isWindow ? "assets/icons/ui/app_window.svg" : "assets/icons/ui/desktop.svg"
                            size: 14
                            color: sheet.inkMuted
                        }
                        Text {
                            objectName: "sourceCaption"
                            anchors.verticalCenter: parent.verticalCenter
                            width: captionRow.width - 20
                            text: tile.caption
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: sheet.ink
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                    }
                    Rectangle {
                        objectName: "sourceCurrentBadge"
                        visible: tile.isCurrent
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 8
                        width: 22
                        height: 22
                        radius: 11
                        color: sheet.accent
                        CasoruIcon {
                            anchors.centerIn: parent
                            source: "assets/icons/ui/check.svg"
                            size: 14
                            color: "#0b1a10"
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sheet.picker.choose(tile.sourceId)
                    }
                }
            }
        }
    }
}
